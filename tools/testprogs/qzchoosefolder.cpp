// qzchoosefolder: shows the folder dialog of the disk prompt and reports the
// result, for the end-to-end tests.
//
//   qzchoosefolder.exe [START] [--out FILE]
//       Calls ChooseFolder with START (default: the current directory) and
//       writes "OK <path>" or "CANCEL <path>" (the path as it is afterwards,
//       code page 936) to FILE, or to standard output.  Exits with 1 for OK,
//       2 for Cancel.
#include <windows.h>

#include <cstdio>
#include <string>

#include "forms/application.h"
#include "setup/sel_dir.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string path;
  std::string out;
  for (int i = 1; i < __argc; ++i) {
    const std::string arg = __argv[i];
    if (arg == "--out" && i + 1 < __argc) {
      out = __argv[++i];
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    char current[MAX_PATH];
    path = GetCurrentDirectoryA(MAX_PATH, current) != 0 ? current : "";
  }
  qz::Application::Get().SetTitle("qzchoosefolder");
  bool chosen = false;
  try {
    chosen = qz::ChooseFolder(path, qz::Application::Get().Handle());
  } catch (const std::exception& e) {
    qz::Application::Get().ShowException(e);
    return 3;
  }
  const std::string line = std::string(chosen ? "OK " : "CANCEL ") + path + "\n";
  FILE* file = out.empty() ? stdout : std::fopen(out.c_str(), "wb");
  if (file != nullptr) {
    std::fputs(line.c_str(), file);
    if (file != stdout) {
      std::fclose(file);
    }
  }
  return chosen ? 1 : 2;
}
