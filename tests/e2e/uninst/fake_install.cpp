// Makes an installation the way setup's installation run does, with the
// engine's own steps, and saves its uninstall log; the end-to-end tests of
// the uninstaller start from it.
//   qzfakeinstall APPDIR PRODUCT [--shared FILE] [--command-out FILE]
// APPDIR is created with its missing parents; the product gets a
// subdirectory, two files, the uninstall data file, its uninstall entry
// (Windows 4 and later), a registry key under HKEY_LOCAL_MACHINE and a value
// under HKEY_CURRENT_USER, an INI value, and with --shared a shared file
// whose count is raised (Windows 4 and later).  --command-out writes the
// uninstaller's command line (as the uninstall icon would carry it).
// Exit code 0, or 1 with the error on stderr.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/format/undo_log.h"
#include "core/text.h"
#include "engine/inst_func.h"
#include "engine/uninstall_reg.h"
#include "win/handles.h"
#include "win/path_attributes.h"
#include "win/system_dirs.h"
#include "win/windows_version.h"

namespace {

using namespace qz;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    throw std::runtime_error(what + " failed, code " + std::to_string(GetLastError()));
  }
}

void WriteText(const std::string& path, const std::string& text) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  Check(file.Valid(), "creating " + path);
  DWORD written = 0;
  Check(WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr),
        "writing " + path);
}

// Creates `dir` and its missing parents, parents first, each with its record.
void MakeDirs(const std::string& dir, TUndoChanges& log) {
  const std::string path = StripTrailingBackslash(dir);
  if (DirectoryPresent(path)) {
    return;
  }
  const std::size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos && slash > 2) {
    MakeDirs(path.substr(0, slash), log);
  }
  Check(CreateDirectoryA(path.c_str(), nullptr), "creating " + path);
  log.AddRecord(ukRemoveDirectory, {path}, 0);
}

void SetString(HKEY root, const std::string& subKey, const std::string& name,
               const std::string& value) {
  RegKey key;
  Check(RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Receive(),
                        nullptr) == ERROR_SUCCESS,
        "creating key " + subKey);
  Check(RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS,
        "writing " + subKey);
}

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: qzfakeinstall APPDIR PRODUCT [--shared FILE] [--command-out FILE]\n",
               stderr);
    return 1;
  }
  const std::string appDir = StripTrailingBackslash(argv[1]);
  const std::string product = argv[2];
  std::string shared, commandOut;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    (option == "--shared" ? shared : commandOut) = argv[i + 1];
  }
  const std::string winDir = WindowsDirPath();

  TUndoChanges log(product, HasAdminRights());
  MakeDirs(appDir, log);
  const TUninstallFiles files = ReserveUninstallFiles(appDir, log);
  RegisterUninstaller(product, false, winDir, files, log);
  MakeDirs(appDir + "\\Docs", log);
  for (const char* name : {"\\PROG.EXE", "\\Docs\\README.TXT"}) {
    WriteText(appDir + name, product + name);
    log.AddRecord(ukRemoveFile, {appDir + name, ""}, 0);
  }
  if (!shared.empty()) {
    const bool existed = PathPresent(shared);
    if (!existed) {
      WriteText(shared, "shared");
    }
    if (WindowsMajorVersion() >= 4) {
      RaiseSharedCount(shared, existed);
      log.AddRecord(ukRemoveFile, {shared, ""}, ufSharedCount);
    } else if (!existed) {
      log.AddRecord(ukRemoveFile, {shared, ""}, 0);
    }
  }
  const std::string key = "Software\\QzSample\\" + product;
  SetString(HKEY_LOCAL_MACHINE, key, "Path", appDir);
  log.AddRecord(ukRemoveRegKeyTree, {key}, 0x80000002);
  SetString(HKEY_CURRENT_USER, "Software\\QzSample", product, appDir);
  log.AddRecord(ukRemoveRegValue, {"Software\\QzSample", product}, 0x80000001);
  const std::string ini = EnsureTrailingBackslash(winDir) + "QZSAMPLE.INI";
  Check(WritePrivateProfileStringA("Products", product.c_str(), appDir.c_str(), ini.c_str()) != 0,
        "writing " + ini);
  log.AddRecord(ukRemoveIniValue, {ini, "Products", product}, 0);
  log.SaveToFile(files.LogFile);

  if (!commandOut.empty()) {
    WriteText(commandOut, UninstallString(winDir, files));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qzfakeinstall: %s\n", e.what());
    return 1;
  }
}
