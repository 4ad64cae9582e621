// Shared pieces of the installation tests: a scratch directory, the
// message-box recorder, the installation context double, registry and file
// helpers.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_protection.h"
#include "core/format/records.h"
#include "core/silent_abort.h"
#include "engine/install_context.h"
#include "engine/setup_state.h"
#include "forms/application.h"
#include "forms/display_message.h"
#include "win/dir_tree.h"
#include "win/file_security.h"
#include "win/handles.h"
#include "win/system_dirs.h"

namespace qz {
namespace test {

// The Windows version the prefix poses as (win95, nt40, ...).
inline std::string WinVer() {
  const char* v = std::getenv("QZ_WINVER");
  return v ? v : "";
}

inline bool Win95Family() {
  return (GetVersion() & 0x80000000u) != 0;
}

// A fresh directory under the temporary directory, removed with everything
// in it afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) : path_(TempDirPath() + "qzinst-" + name) {
    DeleteDirTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~ScratchDir() { DeleteDirTree(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

inline std::string WindowsDir() {
  char buffer[MAX_PATH] = {};
  GetWindowsDirectoryA(buffer, MAX_PATH);
  return buffer;
}

// A file beside the test program (the test libraries are built there).
inline std::string BesideMe(const char* name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string dir = path;
  return dir.substr(0, dir.find_last_of('\\') + 1) + name;
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.Valid()) << path;
  DWORD written = 0;
  ASSERT_TRUE(
      WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

// The whole file, or "<missing>".
inline std::string ReadFileText(const std::string& path) {
  FileHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) {
    return "<missing>";
  }
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

inline bool FileThere(const std::string& path) {
  const DWORD attrs = GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

inline bool DirThere(const std::string& path) {
  const DWORD attrs = GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Reads a link back through IShellLinkA.
struct LinkFields {
  std::string path, arguments, workDir, iconFile, description;
  int iconIndex = -1;
};

inline LinkFields ReadLink(const std::string& linkFile) {
  LinkFields fields;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    ADD_FAILURE() << "no shell link object";
    return fields;
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, linkFile.c_str(), -1, wide, MAX_PATH);
    EXPECT_EQ(file->Load(wide, STGM_READ), S_OK) << linkFile;
    char buffer[MAX_PATH] = {};
    link->GetPath(buffer, MAX_PATH, nullptr, 0);
    fields.path = buffer;
    link->GetArguments(buffer, MAX_PATH);
    fields.arguments = buffer;
    buffer[0] = 0;
    link->GetWorkingDirectory(buffer, MAX_PATH);
    fields.workDir = buffer;
    buffer[0] = 0;
    link->GetIconLocation(buffer, MAX_PATH, &fields.iconIndex);
    fields.iconFile = buffer;
    buffer[0] = 0;
    link->GetDescription(buffer, MAX_PATH);
    fields.description = buffer;
    file->Release();
  }
  link->Release();
  return fields;
}

// A registry value as type and bytes; type REG_NONE and "<missing>" when absent.
struct RegValue {
  DWORD type = REG_NONE;
  std::string data = "<missing>";
  bool operator==(const RegValue& o) const { return type == o.type && data == o.data; }
};

inline RegValue QueryValue(HKEY root, const std::string& subKey, const std::string& name) {
  RegValue value;
  RegKey key;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
    return value;
  }
  DWORD size = 0;
  DWORD type = 0;
  if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return value;
  }
  std::string data(size, '\0');
  if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]),
                       &size) != ERROR_SUCCESS) {
    return value;
  }
  data.resize(size);
  return RegValue{type, data};
}

inline bool KeyThere(HKEY root, const std::string& subKey) {
  RegKey key;
  return RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Receive()) == ERROR_SUCCESS;
}

inline void SetValue(HKEY root, const std::string& subKey, const std::string& name, DWORD type,
                     const std::string& data) {
  RegKey key;
  ASSERT_EQ(RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            key.Receive(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExA(key.Get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size())),
      ERROR_SUCCESS);
}

inline std::string Sz(const std::string& text) {
  return text + std::string(1, '\0');
}

inline std::string Dword(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), 4);
}

// Answers the boxes of the application's message-box service from a queue
// and keeps what they showed.  A box that finds no answer queued fails the
// test and gets Abort (or OK for a plain OK box).
class BoxRecorder {
 public:
  struct Box {
    std::string text, caption;
    UINT flags;
    HWND owner = nullptr;
  };
  BoxRecorder() {
    Application::Get().SetMessageBoxService(
        [this](HWND owner, const std::string& text, const std::string& caption, UINT flags) {
          boxes.push_back(Box{text, caption, flags, owner});
          if (onBox) {
            onBox();
          }
          if (answers.empty()) {
            if ((flags & MB_TYPEMASK) == MB_OK) {
              return IDOK;
            }
            ADD_FAILURE() << "unexpected box: " << text;
            return IDABORT;
          }
          const int answer = answers.front();
          answers.pop_front();
          return answer;
        });
  }
  ~BoxRecorder() { Application::Get().SetMessageBoxService(nullptr); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  std::vector<Box> boxes;
  std::deque<int> answers;
  std::function<void()> onBox;  // runs while each box is up
};

// The installation window's part in the steps, without a window.
class TestContext : public TInstallContext {
 public:
  TUndoChanges& UndoLog() override { return log; }
  void AddProgress(std::uint32_t units) override { progress += units; }
  std::uint32_t Progress() override { return static_cast<std::uint32_t>(progress); }
  void SetProgress(std::uint32_t value) override { progress = value; }
  void CheckForCancel() override {
    ++cancelChecks;
    if (cancelled) {
      throw SilentAbort();
    }
  }
  int ShowMessage(CText text, CText caption, TMessageKind kind, UINT flags) override {
    return DisplayMessage(text, caption, kind, flags);
  }
  int ShowPlainMessage(const std::string& text, const std::string& caption, UINT flags) override {
    return Application::Get().MessageBox(text, caption, flags);
  }
  void ShowException(const std::string& text) override {
    Application::Get().ShowException(std::runtime_error(text));
  }
  void SetStatusText(CText text) override {
    statusTexts.push_back(text.str());
    if (onStatus) {
      onStatus(text.str());
    }
  }
  void SetFilenameText(CText path) override { filenames.push_back(path.str()); }
  // Answers the disk prompt through `askForDisk`; without one the user
  // cancels.  Every prompt is kept as "disk file dir".
  bool AskForDisk(int disk, const std::string& fileName, std::string& dir) override {
    diskPrompts.push_back(std::to_string(disk) + " " + fileName + " " + dir);
    return askForDisk ? askForDisk(disk, fileName, dir) : false;
  }
  void Log(std::string_view text) override { logged.emplace_back(text); }

  TUndoChanges log{"QzTest", false};
  std::uint64_t progress = 0;
  int cancelChecks = 0;
  bool cancelled = false;
  std::vector<std::string> statusTexts;
  // Called with each status text as it is shown.
  std::function<void(const std::string&)> onStatus;
  std::vector<std::string> filenames;
  std::vector<std::string> diskPrompts;
  std::function<bool(int, const std::string&, std::string&)> askForDisk;
  std::vector<std::string> logged;  // the entries of the run log
};

// Keeps the process-wide setup state of a test to itself: saved when the
// scope begins, put back when it ends.
class SetupStateScope {
 public:
  SetupStateScope() : saved_(Setup()) {}
  ~SetupStateScope() { Setup() = saved_; }
  SetupStateScope(const SetupStateScope&) = delete;
  SetupStateScope& operator=(const SetupStateScope&) = delete;

 private:
  TSetupState saved_;
};

inline std::string Hex(const std::string& data) {
  std::string out;
  char byte[4];
  for (unsigned char c : data) {
    std::snprintf(byte, sizeof byte, "%02x", c);
    out += byte;
  }
  return out;
}

// A value of an open key as enumerated: its name, type and data.
struct EnumeratedValue {
  std::string name;
  DWORD type;
  std::string data;
};

// The values of an open key, in the system's order.
inline std::vector<EnumeratedValue> KeyValues(HKEY key) {
  std::vector<EnumeratedValue> values;
  for (DWORD i = 0;; ++i) {
    char name[1024];
    DWORD nameSize = sizeof name;
    std::string data(65536, '\0');
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                      &dataSize) != ERROR_SUCCESS) {
      break;
    }
    data.resize(dataSize);
    values.push_back(EnumeratedValue{std::string(name, nameSize), type, data});
  }
  return values;
}

// The names of the subkeys of an open key, in the system's order.
inline std::vector<std::string> SubKeyNames(HKEY key) {
  std::vector<std::string> subKeys;
  for (DWORD i = 0;; ++i) {
    char name[1024];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subKeys.emplace_back(name, nameSize);
  }
  return subKeys;
}

// A key with its values and subkeys, in a stable order, as text.
inline void DumpKey(HKEY root, const std::string& path, std::string& out) {
  RegKey key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
    out += "[" + path + "] absent\n";
    return;
  }
  out += "[" + path + "]\n";
  std::vector<std::string> values;
  for (const EnumeratedValue& v : KeyValues(key.Get())) {
    values.push_back(v.name + "=" + std::to_string(v.type) + ":" + Hex(v.data));
  }
  std::sort(values.begin(), values.end());
  for (const std::string& v : values) {
    out += v + "\n";
  }
  std::vector<std::string> subKeys = SubKeyNames(key.Get());
  std::sort(subKeys.begin(), subKeys.end());
  for (const std::string& sub : subKeys) {
    DumpKey(root, path + "\\" + sub, out);
  }
}

// A directory tree with the contents of its files, as text.
inline void DumpTree(const std::string& dir, std::string& out) {
  WIN32_FIND_DATAA data;
  FindHandle search(FindFirstFileA((dir + "\\*").c_str(), &data));
  std::vector<std::pair<std::string, bool>> entries;
  if (search) {
    do {
      const std::string name = data.cFileName;
      if (name != "." && name != "..") {
        entries.emplace_back(name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
      }
    } while (FindNextFileA(search.Get(), &data));
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, isDir] : entries) {
    const std::string path = dir + "\\" + name;
    if (isDir) {
      out += "D " + path + "\n";
      DumpTree(path, out);
    } else {
      out += "F " + path + " " + Hex(ReadFileText(path)) + "\n";
    }
  }
}

// The records of a log as "kind param text|text|..." lines, for comparing.
inline std::vector<std::string> Describe(const TUndoChanges& log) {
  std::vector<std::string> lines;
  for (const TUndoRecord& r : log.Records()) {
    std::string line = std::to_string(r.Kind) + " " + std::to_string(r.Param);
    const std::vector<std::string> texts = r.Texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      line += (i == 0 ? " " : "|") + texts[i];
    }
    lines.push_back(line);
  }
  return lines;
}

// `lines` with the random part of every fresh name ("qz-" + five
// characters + ".tmp": the saved copy of a replaced file, a file waiting
// for the restart) shown as "qz-?????.tmp".
inline std::vector<std::string> MaskFreshNames(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    for (std::size_t at = line.find("\\qz-"); at != std::string::npos;
         at = line.find("\\qz-", at + 1)) {
      if (line.compare(at + 9, 4, ".tmp") == 0) {
        line.replace(at + 4, 5, "?????");
      }
    }
  }
  return lines;
}

// Fills `log` to the last record the uninstall log can hold.
inline void FillUndoLog(TUndoChanges& log) {
  while (log.Records().size() < kMaxUndoRecords) {
    log.AddRawRecord(ukRemoveDirectory, "", 0, 0);
  }
}

// The value of an INI entry (WIN.INI when `file` is empty), "<missing>"
// when there is none.
inline std::string IniValue(const std::string& file, const char* section, const char* key) {
  char buffer[256];
  if (file.empty()) {
    GetProfileStringA(section, key, "<missing>", buffer, sizeof buffer);
  } else {
    GetPrivateProfileStringA(section, key, "<missing>", buffer, sizeof buffer, file.c_str());
  }
  return buffer;
}

inline TIniItem Ini(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value, std::uint8_t flags) {
  TIniItem item{};
  item.IniFile.Assign(file);
  item.Section.Assign(section);
  item.KeyName.Assign(key);
  item.KeyValue.Assign(value);
  item.IniFlags = flags;
  return item;
}

inline constexpr std::uint32_t kHKCU = 0x80000001;

inline TRegItem Reg(std::uint32_t root, const std::string& subKey, const std::string& name,
                    TValueKind kind, std::uint8_t flags) {
  TRegItem item{};
  item.RootKey = root;
  item.SubKey.Assign(subKey);
  item.ValueName.Assign(name);
  item.ValueKind = kind;
  item.RegFlags = flags;
  return item;
}

inline TRegItem RegString(const std::string& subKey, const std::string& name,
                          const std::string& value, std::uint8_t flags,
                          TValueKind kind = vkString) {
  TRegItem item = Reg(kHKCU, subKey, name, kind, flags);
  item.SetValueString(value);
  return item;
}

// Gives the file `path` the DACL of the security descriptor `sddl` (Wine
// applies a DACL set afterwards to the Unix permissions whole, one given at
// creation through the umask).  Nothing on the Windows 95 family, which has
// no security (Wine refuses the conversion there).
inline void SetDacl(const std::string& path, const char* sddl) {
  if (Win95Family()) {
    return;
  }
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr));
  const BOOL set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd);
  LocalFree(sd);
  ASSERT_TRUE(set) << path;
}

inline bool OthersMayChangeFile(const std::string& path) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(file.Valid()) << path;
  return OthersMayChange(ReadFileSecurityFacts(file.Get(), path));
}

}  // namespace test
}  // namespace qz
