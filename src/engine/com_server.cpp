#include "engine/com_server.h"

#include "core/format_text.h"
#include "core/silent_abort.h"
#include "win/handles.h"

namespace qz {
namespace {

using ServerEntry = HRESULT(STDAPICALLTYPE*)();

ServerEntry FindEntry(HMODULE module, const char* name) {
  // GetProcAddress gives a generic function pointer; the export's real
  // signature is the documented STDAPI one.
  return reinterpret_cast<ServerEntry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

TComServerResult CallDllRegisterServer(const std::string& fileName) {
  TComServerResult result;
  try {
    ModuleHandle library(LoadLibraryA(fileName.c_str()));
    if (!library) {
      return result;
    }
    result.State = csLoaded;
    ServerEntry entry = FindEntry(library.Get(), "DllRegisterServer");
    if (entry == nullptr) {
      return result;
    }
    result.State = csCalled;
    result.Code = entry();
    if (SUCCEEDED(result.Code)) {
      result.State = csRegistered;
    }
  } catch (...) {
    // An exception of the library's own code that reaches us counts as a
    // failed registration at the state reached so far.
  }
  return result;
}

std::string ComServerFailureText(const std::string& fileName, const TComServerResult& result) {
  std::string reason;
  switch (result.State) {
    case csNotLoaded:
      reason = "载入库失败";
      break;
    case csLoaded:
      reason = "Dll注册服务出口找不到";
      break;
    default:
      reason = FormatText("Dll注册服务返回 %d", {static_cast<long>(result.Code)});
      break;
  }
  return FormatText("%s\r\n不能注册 DLL/OCX. (%s)", {fileName, reason}) + "\r\n\r\n" +
         "单击\"重试\"再尝试, \"忽略\"无论如何继续下去(不推荐), 或\"中止\"取消安装.";
}

void RegisterComServer(const std::string& fileName, const TErrorQuestionFn& ask) {
  for (;;) {
    const TComServerResult result = CallDllRegisterServer(fileName);
    if (result.State == csRegistered) {
      return;
    }
    switch (ask(ComServerFailureText(fileName, result), MB_ABORTRETRYIGNORE | MB_DEFBUTTON1)) {
      case IDRETRY:
        continue;
      case IDIGNORE:
        return;
      default:
        throw SilentAbort();
    }
  }
}

bool UnregisterComServer(const std::string& fileName) {
  try {
    ModuleHandle library(LoadLibraryA(fileName.c_str()));
    if (!library) {
      return false;
    }
    ServerEntry entry = FindEntry(library.Get(), "DllUnregisterServer");
    return entry != nullptr && SUCCEEDED(entry());
  } catch (...) {
    return false;
  }
}

}  // namespace qz
