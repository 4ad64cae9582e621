#include "engine/inst_func.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "core/format/errors.h"
#include "core/format_text.h"
#include "core/progman.h"
#include "core/text.h"
#include "core/wininit.h"
#include "engine/setup_state.h"
#include "engine/unique_path.h"
#include "win/dde.h"
#include "win/dde_handles.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/registry.h"
#include "win/system_calls.h"
#include "win/system_dirs.h"
#include "win/wide_text.h"
#include "win/win_file.h"
#include "win/windows_version.h"

namespace qz {
namespace {

// The interface identifiers, written out so the program needs no import
// library for them.
const CLSID kClsidShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Owns one COM interface reference.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_ != nullptr) {
      p_->Release();
    }
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  void** Receive() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  WinFile file(path, WinFile::Mode::kReadShareRead);
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t n = file.Read(&text[done], text.size() - done);
    if (n == 0) {
      break;
    }
    done += n;
  }
  text.resize(done);
  return text;
}

TComInitialization::TComInitialization() {
  if (FAILED(CoInitialize(nullptr))) {
    throw Exception("联合初始化失败");
  }
}

TComInitialization::~TComInitialization() {
  CoUninitialize();
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  WinFile file(path, WinFile::Mode::kCreate);
  file.Write(text.data(), text.size());
  file.Close();
}

namespace {

// The WININIT.INI line that moves `source` to `dest` (or deletes it when
// `dest` is empty), in the short names WININIT.EXE reads; queueing a move
// and taking it back must name it alike.
std::string WininitMoveLineOf(const std::string& source, const std::string& dest) {
  return WininitMoveLine(dest.empty() ? std::string() : ShortPathOf(dest), ShortPathOf(source));
}

// Rewrites WININIT.INI (`path`) with `edit` of its old text (none when
// there is no file).  The old file is first moved to `makeBackupName()` and
// read from there, the new file is written with `writer`, then the old copy
// is deleted; when reading or writing fails, the half-written file is
// removed and the old copy put back under its name, so the moves other
// programs queued are not lost, and the error passes on.  Returns the
// system's error code when the old copy could not be deleted, else
// NO_ERROR.
DWORD RewriteWininit(const std::string& path, const std::function<std::string()>& makeBackupName,
                     const TWholeFileWriter& writer,
                     const std::function<std::string(const std::optional<std::string>&)>& edit) {
  std::optional<std::string> backup;
  if (PathPresent(path)) {
    backup = makeBackupName();
    if (!SysMoveFile(path, *backup)) {
      ThrowInOutError(GetLastError());
    }
  }
  try {
    std::optional<std::string> oldText;
    if (backup) {
      oldText = ReadWholeFile(*backup);
    }
    writer(path, edit(oldText));
  } catch (...) {
    // Put things back as they were: the partial new file goes, the old copy
    // returns under its name.  Failures here cannot be helped; the original
    // error is the one to report.
    SysDeleteFile(path);
    if (backup) {
      SysMoveFile(*backup, path);
    }
    throw;
  }
  if (backup && !SysDeleteFile(*backup)) {
    return GetLastError();
  }
  return NO_ERROR;
}

}  // namespace

void QueueRestartMove(const std::string& source, const std::string& dest, const std::string& winDir,
                      const std::function<std::string()>& makeBackupName,
                      const TWholeFileWriter& writer) {
  if (RunningOnNT()) {
    if (!SysMoveFileAtRestart(source, dest)) {
      throw Exception(FormatText("MoveFileEx 失败; 代码 %d.", {GetLastError()}));
    }
    return;
  }
  const std::string line = WininitMoveLineOf(source, dest);
  // The move is queued; a copy that cannot be deleted only leaves a stray
  // file behind and is not worth failing the installation for.
  RewriteWininit(
      EnsureTrailingBackslash(winDir) + "WININIT.INI", makeBackupName, writer,
      [&line](const std::optional<std::string>& oldText) { return AddWininitMove(oldText, line); });
}

void CancelRestartMove(const std::string& source, const std::string& dest) {
  // NT's session manager passes over a move whose source is gone; the 95
  // family's WININIT.EXE is not known to, so its line goes.
  if (RunningOnNT() || !PathPresent(source)) {
    return;
  }
  // Where setup's run queued it (QueueRestartMove above).
  const std::string winDir = Setup().WinDir.empty() ? WindowsDirPath() : Setup().WinDir;
  const std::string path = EnsureTrailingBackslash(winDir) + "WININIT.INI";
  if (!PathPresent(path)) {
    return;
  }
  const std::string line = WininitMoveLineOf(source, dest);
  const std::string oldText = ReadWholeFile(path);
  if (RemoveWininitMove(oldText, line) == oldText) {
    return;  // not queued here, or the text is as it would be written
  }
  // The move is taken back; a copy that cannot be deleted is a stray file
  // the rollback leaves, so it counts as the rollback's failure.
  const DWORD code = RewriteWininit(
      path, [&winDir] { return MakeUniquePath(winDir, ".tmp"); }, WriteWholeFile,
      [&line](const std::optional<std::string>& text) {
        return RemoveWininitMove(text.value_or(std::string()), line);
      });
  if (code != NO_ERROR) {
    ThrowInOutError(code);
  }
}

void QueueRestartMove(const std::string& source, const std::string& dest) {
  TSetupState& s = Setup();
  s.RestartNeeded = true;
  const std::string winDir = s.WinDir;
  QueueRestartMove(source, dest, winDir, [&winDir] { return MakeUniquePath(winDir, ".tmp"); });
}

void MakeShellLink(const std::string& linkFile, const std::string& description,
                   const std::string& target, const std::string& arguments,
                   const std::string& workDir, const std::string& iconFile, int iconIndex) {
  ComRef<IShellLinkA> link;
  if (FAILED(CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkA,
                              link.Receive())) ||
      link.Get() == nullptr) {
    throw Exception("不能建立 IShellLink 对象");
  }
  link->SetPath(target.c_str());
  link->SetArguments(arguments.c_str());
  if (!workDir.empty()) {
    link->SetWorkingDirectory(workDir.c_str());
  }
  if (!iconFile.empty()) {
    link->SetIconLocation(iconFile.c_str(), iconIndex);
  }
  link->SetDescription(description.c_str());
  ComRef<IPersistFile> file;
  if (FAILED(link->QueryInterface(kIidPersistFile, file.Receive())) || file.Get() == nullptr) {
    throw Exception("不能取得 IPersistFile 接口");
  }
  // A link that was not saved is no icon: the step must not record it as
  // made.
  const HRESULT saved = SysSaveLink(file.Get(), WideFromAnsi(linkFile));
  if (FAILED(saved)) {
    throw Exception(FormatText("不能保存快捷方式\"%s\" (代码: %d)",
                               {linkFile, static_cast<std::int32_t>(saved)}));
  }
}

std::optional<std::string> ReadShellLinkArguments(const std::string& linkFile) {
  ComRef<IShellLinkA> link;
  if (FAILED(CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkA,
                              link.Receive())) ||
      link.Get() == nullptr) {
    return std::nullopt;
  }
  ComRef<IPersistFile> file;
  if (FAILED(link->QueryInterface(kIidPersistFile, file.Receive())) || file.Get() == nullptr ||
      FAILED(file->Load(WideFromAnsi(linkFile).c_str(), STGM_READ))) {
    return std::nullopt;
  }
  char arguments[2048] = {};
  if (FAILED(link->GetArguments(arguments, sizeof arguments))) {
    return std::nullopt;
  }
  return std::string(arguments);
}

std::optional<std::string> ProgmanItemCommandLine(const std::string& group,
                                                  const std::string& item) {
  try {
    TDDE dde;
    ScopedDdeString service(dde, kProgmanService);
    ScopedDdeConversation conversation(dde, service.Get(), service.Get());
    ScopedDdeString groupHandle(dde, group);
    ScopedDdeData reply(dde, conversation.Get(), groupHandle.Get(), kProgmanReplyFormat);
    if (const std::optional<TProgmanItemLine> line = FindProgmanItem(reply.Text(), item)) {
      return line->commandLine;
    }
  } catch (const Exception&) {
  }
  return std::nullopt;
}

HKEY OpenSharedDllsKey() {
  HKEY key = nullptr;
  if (SysRegCreateKey(HKEY_LOCAL_MACHINE, kSharedDllsKey, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    throw Exception(FormatText("打开注册表键 %s 出错", {kSharedDllsKey}));
  }
  return key;
}

std::optional<TSharedCount> ReadSharedCount(HKEY key, const std::string& fileName, bool& present) {
  DWORD type = 0;
  DWORD size = 0;
  present =
      RegQueryValueExA(key, fileName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (!present) {
    return std::nullopt;
  }
  if (type == REG_SZ) {
    std::string text;
    if (!ReadRegString(key, fileName, text)) {
      return std::nullopt;
    }
    return ParseSharedCount(csString, text);
  }
  if (type != REG_BINARY && type != REG_DWORD) {
    return std::nullopt;
  }
  // A count is at most 4 bytes; a longer value is no count and need not be
  // read at all.
  if (size > 4) {
    return std::nullopt;
  }
  unsigned char data[4] = {};
  DWORD got = sizeof data;
  if (RegQueryValueExA(key, fileName.c_str(), nullptr, &type, data, &got) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return ParseSharedCount(type, std::string_view(reinterpret_cast<const char*>(data), got));
}

void RaiseSharedCount(const std::string& fileName, bool alreadyExisted) {
  RegKey key(OpenSharedDllsKey());
  bool present = false;
  const TSharedCount count =
      RaisedSharedCount(ReadSharedCount(key.Get(), fileName, present), alreadyExisted);
  const std::string data = SharedCountData(count);
  SysRegSetValue(key.Get(), fileName.c_str(), count.Store, data.data(),
                 static_cast<DWORD>(data.size()));
}

}  // namespace qz
