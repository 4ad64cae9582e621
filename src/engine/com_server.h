// Self-registering libraries (DLL, OCX): their exports DllRegisterServer and
// DllUnregisterServer.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qz {

// How far one registration got.
enum TComServerState {
  csNotLoaded = 0,   // the library did not load
  csLoaded = 1,      // it has no DllRegisterServer export
  csCalled = 2,      // the export returned a failure code
  csRegistered = 3,  // the export succeeded
};

struct TComServerResult {
  TComServerState State = csNotLoaded;
  HRESULT Code = S_OK;  // the export's result, when it was called
};

// Loads `fileName`, calls its DllRegisterServer and unloads it again.  A
// fault in the library's code ends the call as a failure (csCalled, code 0).
TComServerResult CallDllRegisterServer(const std::string& fileName);

// The question after a failed registration: "%s\r\n不能注册 DLL/OCX. (%s)"
// with the reason of `result`, and the Retry/Ignore/Abort hint.
std::string ComServerFailureText(const std::string& fileName, const TComServerResult& result);

// Asks the user: shows `text` as an error box with the MB_* buttons in
// `buttons` and returns the button pressed.
using TErrorQuestionFn = std::function<int(const std::string& text, UINT buttons)>;

// Registers `fileName`, asking with Abort, Retry and Ignore (Abort the
// default) while it fails: Retry tries again, Ignore goes on without the
// registration, Abort raises the silent abort.
void RegisterComServer(const std::string& fileName, const TErrorQuestionFn& ask);

// Loads `fileName`, calls its DllUnregisterServer and unloads it again; true
// when the library loaded, has the export and the export returned a success
// code; a fault in the library's code is a failure.  Never raises.
bool UnregisterComServer(const std::string& fileName);

}  // namespace qz
