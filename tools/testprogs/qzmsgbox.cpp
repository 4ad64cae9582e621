// qzmsgbox: a small GUI program for the robot's end-to-end tests.
//
//   qzmsgbox.exe [--caption TEXT] [--text TEXT] [--buttons yesno|okcancel|ok]
//       Shows a message box (by default the question "是否继续安装?" captioned
//       "安装", Yes and No) and exits with its answer: 6 Yes, 7 No, 1 OK,
//       2 Cancel.
//   qzmsgbox.exe --spawn [ARGS...]
//       Starts another qzmsgbox with ARGS and exits with 0 at once, leaving
//       the window to a process the robot did not start itself.
//   qzmsgbox.exe --controls FILE
//       Shows a window "控件测试" with an edit, a check box, three radio
//       buttons, a combo box and a list box.  OK writes their states to FILE
//       (code page 936, one "name=value" line each) and exits with 1; Cancel
//       or closing the window exits with 2 and writes nothing.
//
// The Chinese literals are UTF-8 here and GBK in the program.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

enum : int {
  kIdName = 101,
  kIdDesktopIcon = 102,
  kIdTypical = 103,
  kIdMinimal = 104,
  kIdCustom = 105,
  kIdLanguage = 106,
  kIdComponents = 107,
};

const char* const kLanguages[] = {"简体中文", "English", "日本語"};
const char* const kComponents[] = {"主程序", "帮助文件", "示例"};

std::string g_outputPath;

std::string TextOf(HWND control) {
  char buffer[512] = {};
  GetWindowTextA(control, buffer, sizeof buffer);
  return buffer;
}

std::string ListSelection(HWND list, bool combo) {
  const LRESULT index = SendMessageA(list, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  if (index < 0) {
    return "";
  }
  char buffer[512] = {};
  SendMessageA(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

bool WriteStates(HWND window) {
  std::FILE* f = std::fopen(g_outputPath.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const auto checked = [&](int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; };
  const char* setup = checked(kIdTypical)   ? "typical"
                      : checked(kIdMinimal) ? "minimal"
                      : checked(kIdCustom)  ? "custom"
                                            : "none";
  std::fprintf(f, "name=%s\n", TextOf(GetDlgItem(window, kIdName)).c_str());
  std::fprintf(f, "desktop-icon=%s\n", checked(kIdDesktopIcon) ? "yes" : "no");
  std::fprintf(f, "setup=%s\n", setup);
  std::fprintf(f, "language=%s\n", ListSelection(GetDlgItem(window, kIdLanguage), true).c_str());
  std::fprintf(f, "component=%s\n",
               ListSelection(GetDlgItem(window, kIdComponents), false).c_str());
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
           int id, DWORD exStyle = 0) {
  HWND child = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleA(nullptr), nullptr);
  SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  return child;
}

void CreateControls(HWND w) {
  Child(w, "STATIC", "姓名(&N):", 0, 10, 12, 80, 20, -1);
  Child(w, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, 95, 10, 190, 22, kIdName, WS_EX_CLIENTEDGE);
  Child(w, "BUTTON", "创建桌面图标(&D)", WS_TABSTOP | BS_AUTOCHECKBOX, 10, 40, 275, 20,
        kIdDesktopIcon);
  Child(w, "BUTTON", "典型安装(&T)", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 10, 65, 275, 20,
        kIdTypical);
  Child(w, "BUTTON", "最小安装(&M)", BS_AUTORADIOBUTTON, 10, 87, 275, 20, kIdMinimal);
  Child(w, "BUTTON", "自定义安装(&C)", BS_AUTORADIOBUTTON, 10, 109, 275, 20, kIdCustom);
  CheckRadioButton(w, kIdTypical, kIdCustom, kIdTypical);
  HWND combo = Child(w, "COMBOBOX", "", WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, 10,
                     135, 275, 120, kIdLanguage);
  for (const char* item : kLanguages) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  HWND list = Child(w, "LISTBOX", "", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 10, 165, 275, 60,
                    kIdComponents, WS_EX_CLIENTEDGE);
  for (const char* item : kComponents) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  Child(w, "BUTTON", "确定", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 110, 235, 80, 26, IDOK);
  Child(w, "BUTTON", "取消", WS_TABSTOP, 205, 235, 80, 26, IDCANCEL);
}

LRESULT CALLBACK ControlsProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      CreateControls(w);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        PostQuitMessage(WriteStates(w) ? 1 : 3);
        DestroyWindow(w);
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        PostQuitMessage(2);
        DestroyWindow(w);
        return 0;
      }
      break;
    case WM_CLOSE:
      PostQuitMessage(2);
      DestroyWindow(w);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(w, msg, wParam, lParam);
}

int RunControls() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ControlsProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "QzControlsTest";
  if (!RegisterClassA(&wc)) {
    return 4;
  }
  RECT r = {0, 0, 295, 270};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRect(&r, style, FALSE);
  HWND w = CreateWindowExA(WS_EX_DLGMODALFRAME, wc.lpszClassName, "控件测试", style, CW_USEDEFAULT,
                           CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (w == nullptr) {
    return 4;
  }
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  MSG m;
  int result = 2;
  while (true) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got == 0) {
      result = static_cast<int>(m.wParam);
      break;
    }
    if (got < 0) {
      break;
    }
    if (!IsWindow(w) || !IsDialogMessageA(w, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  return result;
}

// Starts this program again with the arguments from `first` on.
int Spawn(int first) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string commandLine = std::string("\"") + self + "\"";
  for (int i = first; i < __argc; ++i) {
    commandLine += std::string(" \"") + __argv[i] + "\"";
  }
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return 4;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string caption = "安装";
  std::string text = "是否继续安装?";
  UINT buttons = MB_YESNO | MB_ICONQUESTION;
  if (__argc > 1 && std::string(__argv[1]) == "--spawn") {
    return Spawn(2);
  }
  for (int i = 1; i + 1 < __argc; i += 2) {
    const std::string option = __argv[i];
    const std::string value = __argv[i + 1];
    if (option == "--controls") {
      g_outputPath = value;
      return RunControls();
    }
    if (option == "--caption") {
      caption = value;
    } else if (option == "--text") {
      text = value;
    } else if (option == "--buttons") {
      buttons = value == "okcancel" ? MB_OKCANCEL : value == "ok" ? MB_OK : MB_YESNO;
    } else {
      return 100;  // unknown option
    }
  }
  return MessageBoxA(nullptr, text.c_str(), caption.c_str(), buttons);
}
