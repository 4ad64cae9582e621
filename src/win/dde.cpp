#include "win/dde.h"

#include <string>

#include "core/format/errors.h"
#include "win/fault_point.h"

namespace qz {
namespace {

// A client-only instance without advise loops receives nothing it has to
// act on, so every callback is answered with 0.
HDDEDATA CALLBACK DdeClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

[[noreturn]] void RaiseWithCode(const char* text, UINT code) {
  throw Exception(text + std::to_string(code) + ")");
}

}  // namespace

TDDE::TDDE(DdeInitializeFn initialize) {
  const UINT code = initialize(&instanceId_, DdeClientCallback, APPCMD_CLIENTONLY, 0);
  if (code != DMLERR_NO_ERROR) {
    // No instance exists, so the destructor (which does not run after a
    // throwing constructor anyway) must never call DdeUninitialize.
    instanceId_ = 0;
    RaiseWithCode("DDE: 不能初始化 DDE (代码: ", code);
  }
}

void TDDE::Destroy() {
  if (instanceId_ != 0) {
    DdeUninitialize(instanceId_);
    instanceId_ = 0;
  }
}

HSZ TDDE::MakeStringHandle(const std::string& text) {
  // Code page 0 is the ANSI code page: names in GBK pass unchanged.
  HSZ handle = DdeCreateStringHandleA(instanceId_, text.c_str(), 0);
  if (handle == nullptr) {
    throw Exception("DDE: 不能建立字符串句柄");
  }
  return handle;
}

void TDDE::FreeStringHandle(HSZ& handle) {
  DdeFreeStringHandle(instanceId_, handle);
  handle = nullptr;
}

HCONV TDDE::Connect(HSZ service, HSZ topic) {
  HCONV conversation = DdeConnect(instanceId_, service, topic, nullptr);
  if (conversation == nullptr) {
    RaiseWithCode("DDE: 不能建立 DDE 连接 (代码: ", DdeGetLastError(instanceId_));
  }
  return conversation;
}

void TDDE::Disconnect(HCONV& conversation) {
  DdeDisconnect(conversation);
  conversation = nullptr;
}

bool TDDE::Execute(HCONV conversation, const std::string& command, bool allowFail) {
  // The outcome is read from the instance's last error, so an error left
  // over from an earlier call (a failed free, say) must not be taken for
  // this transaction's: reading the last error resets it.
  DdeGetLastError(instanceId_);
  // DDEML copies the data; the copy only gives it the non-const pointer it
  // asks for.
  std::string data = command;
  UINT err = static_cast<UINT>(QZ_FAULT_POINT(kDdeCommand, command));  // a DMLERR_ code
  if (err == DMLERR_NO_ERROR) {
    DdeClientTransaction(reinterpret_cast<LPBYTE>(data.data()), static_cast<DWORD>(data.size() + 1),
                         conversation, nullptr, 0, XTYP_EXECUTE, kDdeTimeout, nullptr);
    err = DdeGetLastError(instanceId_);
  }
  if (err == DMLERR_NO_ERROR) {
    return true;
  }
  if (err == DMLERR_NOTPROCESSED) {
    if (allowFail) {
      return false;
    }
    throw Exception("DDE: 命令不能成功");
  }
  RaiseWithCode("DDE: 执行处理事务期间出错 (代码: ", err);
}

void TDDE::Request(HCONV conversation, HSZ item, UINT format, HDDEDATA& dataHandle,
                   const BYTE*& data, DWORD& dataSize) {
  data = nullptr;
  dataSize = 0;
  dataHandle = DdeClientTransaction(nullptr, 0, conversation, item, format, XTYP_REQUEST,
                                    kDdeTimeout, nullptr);
  if (dataHandle == nullptr) {
    RaiseWithCode("DDE: 请求处理事务期间出错 (代码: ", DdeGetLastError(instanceId_));
  }
  data = DdeAccessData(dataHandle, &dataSize);
  if (data == nullptr) {
    dataSize = 0;
    RaiseWithCode("DDE: 访问数据出错 (代码: ", DdeGetLastError(instanceId_));
  }
}

void TDDE::ReleaseData(HDDEDATA dataHandle) {
  DdeUnaccessData(dataHandle);
}

}  // namespace qz
