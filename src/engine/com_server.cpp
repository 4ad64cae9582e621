#include "engine/com_server.h"

#include <type_traits>

#include "core/format_text.h"
#include "core/silent_abort.h"
#include "engine/guarded_call.h"
#include "win/handles.h"
#include "win/safe_dll.h"

namespace qz {
namespace {

// GetProcAddress gives a generic function pointer, so the compiler cannot
// check the calling convention of the call: make sure ours is the one of a
// documented argument-less library export (__stdcall on i686).
static_assert(std::is_same_v<TLibraryEntry, decltype(&DllCanUnloadNow)>,
              "library entries are STDAPI functions");

TLibraryEntry FindEntry(HMODULE module, const char* name) {
  return reinterpret_cast<TLibraryEntry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

TComServerResult CallDllRegisterServer(const std::string& fileName) {
  TComServerResult result;
  ModuleHandle library(LoadLibraryWithItsFolder(fileName));
  if (!library) {
    return result;
  }
  result.State = csLoaded;
  TLibraryEntry entry = FindEntry(library.Get(), "DllRegisterServer");
  if (entry == nullptr) {
    return result;
  }
  result.State = csCalled;
  // A fault in the library's code is a failed registration at this state,
  // with the code still 0.
  const TGuardedResult call = CallGuarded(entry);
  if (call.Completed) {
    result.Code = call.Code;
    if (SUCCEEDED(result.Code)) {
      result.State = csRegistered;
    }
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
  ModuleHandle library(LoadLibraryWithItsFolder(fileName));
  if (!library) {
    return false;
  }
  TLibraryEntry entry = FindEntry(library.Get(), "DllUnregisterServer");
  if (entry == nullptr) {
    return false;
  }
  const TGuardedResult call = CallGuarded(entry);
  return call.Completed && SUCCEEDED(call.Code);
}

}  // namespace qz
