// A self-registering library for the tests: DllRegisterServer and
// DllUnregisterServer leave a trace under HKCU\Software\QzTest\ComTrace, a
// value named by the library's own path whose data say which export ran
// last.  Built three times: with QZ_TESTDLL_FAIL both exports still leave
// their trace but return E_FAIL; with QZ_TESTDLL_FAULT they leave their
// trace and then write through a null pointer, as a broken library does.
// With QZ_TESTDLL_DEP the library imports from qztestdep.dll, which lies
// beside it.  The exports are named by comtrace.def, undecorated as in
// every real library (the i686 compiler would otherwise export
// DllRegisterServer@0).
#include <windows.h>

#if defined(QZ_TESTDLL_DEP)
extern "C" __declspec(dllimport) int QzTestDepValue();
#endif

namespace {

HMODULE g_module = nullptr;

HRESULT Trace(const char* what) {
#if defined(QZ_TESTDLL_DEP)
  if (QzTestDepValue() != 1) {
    return E_UNEXPECTED;
  }
#endif
  char path[MAX_PATH] = {};
  GetModuleFileNameA(g_module, path, MAX_PATH);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QzTest\\ComTrace", 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return E_UNEXPECTED;
  }
  RegSetValueExA(key, path, 0, REG_SZ, reinterpret_cast<const BYTE*>(what),
                 static_cast<DWORD>(lstrlenA(what) + 1));
  RegCloseKey(key);
#if defined(QZ_TESTDLL_FAULT)
  // Volatile, so that the compiler keeps the store and does not replace it
  // by a trap of its own.
  static int* volatile nowhere = nullptr;
  *nowhere = 1;
  return S_OK;
#elif defined(QZ_TESTDLL_FAIL)
  return E_FAIL;
#else
  return S_OK;
#endif
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID);
HRESULT STDAPICALLTYPE DllRegisterServer();
HRESULT STDAPICALLTYPE DllUnregisterServer();

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
  return Trace("registered");
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return Trace("unregistered");
}

}  // extern "C"
