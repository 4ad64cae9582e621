// qzprogman.exe: a Program Manager for tests.  Serves the DDE service and
// topic "PROGMAN" with DDEML, keeps groups and items in memory and answers
// the execute commands and the two requests the setup program uses.
//
//   qzprogman.exe [--state FILE] [--log FILE] [--ready EVENT] [--silent]
//
//   --state FILE   write the groups and items to FILE after every change
//   --log FILE     log every transaction to FILE (default: standard output)
//   --ready EVENT  set the named event once the service is registered
//   --silent       never answer execute transactions (they stay blocked),
//                  so clients run into their time-out; requests are served
//
// It ends on [ExitProgman()], when its window is closed, or on WM_QUIT
// posted to its main thread.
#include <windows.h>

#include <dde.h>
#include <ddeml.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/progman.h"
#include "core/text.h"
#include "progman_model.h"

namespace {

constexpr char kWindowClass[] = "QzProgmanTest";

struct Server {
  DWORD instance = 0;
  HSZ service = nullptr;
  qz::TProgmanModel model;
  std::string statePath;
  std::FILE* log = stdout;
  bool silent = false;
};

Server* g_server = nullptr;  // the DDEML callback has no context argument

void Log(const std::string& line) {
  std::fputs((line + "\n").c_str(), g_server->log);
  std::fflush(g_server->log);
}

void SaveState() {
  if (g_server->statePath.empty()) {
    return;
  }
  // Written in full before the transaction is answered, so a client that
  // got its acknowledgement reads the new state.
  if (std::FILE* f = std::fopen(g_server->statePath.c_str(), "wb")) {
    const std::string text = g_server->model.Dump();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

HDDEDATA OnExecute(HDDEDATA data) {
  std::string text;
  const DWORD size = DdeGetData(data, nullptr, 0, 0);
  if (size > 0) {
    text.resize(size);
    DdeGetData(data, reinterpret_cast<LPBYTE>(text.data()), size, 0);
    text = std::string(qz::ProgmanReplyText(text.data(), text.size()));
  }
  if (g_server->silent) {
    // CBR_BLOCK parks the transaction in the conversation's queue; nothing
    // ever unblocks it, so the client's time-out runs out.
    Log("EXECUTE " + text + " -> blocked");
    return CBR_BLOCK;
  }
  const bool ok = g_server->model.Execute(text);
  SaveState();
  Log("EXECUTE " + text + (ok ? " -> acknowledged" : " -> refused"));
  if (g_server->model.ExitRequested()) {
    PostQuitMessage(0);
  }
  return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(ok ? DDE_FACK : DDE_FNOTPROCESSED));
}

// The reply to a request, or nothing when it is refused.
std::optional<std::string> ReplyTo(UINT format, const std::string& item) {
  if (format != CF_TEXT) {
    return std::nullopt;
  }
  if (lstrcmpiA(item.c_str(), qz::kProgmanGroupsItem) == 0) {
    return g_server->model.GroupsReply();
  }
  return g_server->model.GroupReply(item);
}

// Wine's DDEML (8.0) answers a request with WM_DDE_DATA and then also a
// positive WM_DDE_ACK, which the DDE protocol does not send.  A client takes
// that stray acknowledgement as the answer to its next transaction on the
// conversation: a second request fails with DMLERR_NOTPROCESSED and an
// execute may report the outcome of the one before.  So the server answers
// WM_DDE_REQUEST itself, before DDEML sees it, the way the protocol says:
// WM_DDE_DATA with the data, or a negative WM_DDE_ACK.  (Wine's own Program
// Manager in explorer has the same stray acknowledgement.)
void AnswerRequest(HWND server, HWND client, UINT format, ATOM itemAtom) {
  char name[256] = {};
  GlobalGetAtomNameA(itemAtom, name, sizeof name);
  const std::string item = name;
  const std::optional<std::string> reply = ReplyTo(format, item);
  Log("REQUEST " + item + (reply ? " -> served" : " -> refused"));
  if (reply) {
    const std::size_t offset = offsetof(DDEDATA, Value);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, offset + reply->size() + 1);
    auto* data = memory != nullptr ? static_cast<DDEDATA*>(GlobalLock(memory)) : nullptr;
    if (data != nullptr) {
      data->fResponse = 1;  // the answer to a request
      data->fRelease = 1;   // the client frees the memory
      data->fAckReq = 0;
      data->cfFormat = CF_TEXT;
      std::memcpy(reinterpret_cast<BYTE*>(data) + offset, reply->c_str(), reply->size() + 1);
      GlobalUnlock(memory);
      if (PostMessageA(client, WM_DDE_DATA, reinterpret_cast<WPARAM>(server),
                       PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(memory), itemAtom))) {
        return;
      }
    }
    if (memory != nullptr) {
      GlobalFree(memory);
    }
  }
  // DDEACK with fAck = 0: the client sees DMLERR_NOTPROCESSED.
  PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(server),
               PackDDElParam(WM_DDE_ACK, 0, itemAtom));
}

// Takes WM_DDE_REQUEST off the thread's queue before DDEML's server window
// gets it (see AnswerRequest).
LRESULT CALLBACK RequestHook(int code, WPARAM removal, LPARAM lParam) {
  if (code == HC_ACTION && removal == PM_REMOVE) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message == WM_DDE_REQUEST) {
      // lParam: format in the low word, item atom in the high word.
      const auto packed = static_cast<DWORD>(msg->lParam);
      AnswerRequest(msg->hwnd, reinterpret_cast<HWND>(msg->wParam), LOWORD(packed),
                    static_cast<ATOM>(HIWORD(packed)));
      msg->message = WM_NULL;
    }
  }
  return CallNextHookEx(nullptr, code, removal, lParam);
}

HDDEDATA CALLBACK ServerCallback(UINT type, UINT, HCONV, HSZ hsz1, HSZ, HDDEDATA data, ULONG_PTR,
                                 ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:  // hsz1 = topic, hsz2 = service
      return reinterpret_cast<HDDEDATA>(
          static_cast<ULONG_PTR>(DdeCmpStringHandles(hsz1, g_server->service) == 0 ? TRUE : FALSE));
    case XTYP_CONNECT_CONFIRM:
      Log("CONNECT");
      return nullptr;
    case XTYP_DISCONNECT:
      Log("DISCONNECT");
      return nullptr;
    case XTYP_EXECUTE:
      return OnExecute(data);
    default:
      return nullptr;
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int Run() {
  Server server;
  g_server = &server;
  std::string readyEvent;
  const std::string commandLine = GetCommandLineA();
  std::size_t pos = 0;
  qz::ScanNextParam(commandLine, pos);  // the program itself
  for (std::string arg = qz::ScanNextParam(commandLine, pos); !arg.empty();
       arg = qz::ScanNextParam(commandLine, pos)) {
    if (arg == "--state") {
      server.statePath = qz::ScanNextParam(commandLine, pos);
    } else if (arg == "--log") {
      const std::string path = qz::ScanNextParam(commandLine, pos);
      server.log = std::fopen(path.c_str(), "ab");
      if (server.log == nullptr) {
        return 2;
      }
    } else if (arg == "--ready") {
      readyEvent = qz::ScanNextParam(commandLine, pos);
    } else if (arg == "--silent") {
      server.silent = true;
    } else {
      std::fprintf(stderr, "qzprogman: unknown argument '%s'\n", arg.c_str());
      return 2;
    }
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);
  HWND window = CreateWindowA(kWindowClass, "Program Manager", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                              nullptr, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) {
    return 1;
  }

  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, RequestHook, nullptr, GetCurrentThreadId());
  int rc = 1;
  if (hook != nullptr &&
      DdeInitializeA(&server.instance, ServerCallback,
                     APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS |
                         CBF_FAIL_POKES | CBF_FAIL_REQUESTS | CBF_FAIL_ADVISES,
                     0) == DMLERR_NO_ERROR) {
    server.service = DdeCreateStringHandleA(server.instance, qz::kProgmanService, CP_WINANSI);
    if (server.service != nullptr && DdeNameService(server.instance, server.service, nullptr,
                                                    DNS_REGISTER | DNS_FILTERON) != nullptr) {
      SaveState();
      Log("READY");
      if (!readyEvent.empty()) {
        if (HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str())) {
          SetEvent(event);
          CloseHandle(event);
        }
      }
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      DdeNameService(server.instance, server.service, nullptr, DNS_UNREGISTER);
      rc = 0;
    }
    if (server.service != nullptr) {
      DdeFreeStringHandle(server.instance, server.service);
    }
    DdeUninitialize(server.instance);
  }
  if (hook != nullptr) {
    UnhookWindowsHookEx(hook);
  }
  DestroyWindow(window);
  Log("EXIT");
  if (server.log != stdout) {
    std::fclose(server.log);
  }
  return rc;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return Run();
}
