// TDDE: a thin client over the DDE Management Library (DDEML), used to talk
// to Program Manager on Windows before version 4.
//
// One object serves one conversation: it is created, used and destroyed.
// Every failure raises qz::Exception with its message (and the DDEML error
// code where there is one); callers decide whether to show or swallow it.
// String, conversation and data handles are plain DDEML handles held by the
// caller; the methods that free one set the caller's variable to 0, so
// closing steps that test the variable first can run twice.  The RAII guards
// of win/dde_handles.h wrap them for code that prefers scopes.
#pragma once

#include <windows.h>

#include <ddeml.h>

#include <string>

namespace qz {

// Time-out of every transaction, in milliseconds.
inline constexpr DWORD kDdeTimeout = 7500;

class TDDE {
 public:
  // The signature of DdeInitializeA.  Tests pass a replacement to provoke a
  // failed start, which the real call does not offer on demand.
  using DdeInitializeFn = UINT(WINAPI*)(LPDWORD, PFNCALLBACK, DWORD, DWORD);

  // Create: starts a client-only DDEML instance.  On failure raises
  // "DDE: 不能初始化 DDE (代码: %d)"; no instance is left behind.
  TDDE() : TDDE(DdeInitializeA) {}
  explicit TDDE(DdeInitializeFn initialize);
  ~TDDE() { Destroy(); }
  TDDE(const TDDE&) = delete;
  TDDE& operator=(const TDDE&) = delete;

  // Ends the instance (and with it every conversation and handle it still
  // holds).  Does nothing when already done.
  void Destroy();

  DWORD InstanceId() const { return instanceId_; }

  // A string handle in the ANSI code page; raises "DDE: 不能建立字符串句柄".
  HSZ MakeStringHandle(const std::string& text);
  // Frees `handle` (failure ignored) and sets it to 0.
  void FreeStringHandle(HSZ& handle);

  // Raises "DDE: 不能建立 DDE 连接 (代码: %d)" when no server answers.
  HCONV Connect(HSZ service, HSZ topic);
  // Ends `conversation` (failure ignored) and sets it to 0.
  void Disconnect(HCONV& conversation);

  // Sends `command` (with its terminating zero) as an execute transaction.
  // True when the server carried it out; false when it refused and
  // `allowFail` is set.  A refusal otherwise raises "DDE: 命令不能成功", any
  // other failure (time-out, lost conversation) "DDE: 执行处理事务期间出错
  // (代码: %d)".
  bool Execute(HCONV conversation, const std::string& command, bool allowFail);

  // Requests `item` synchronously and opens the returned data for reading.
  // `dataHandle` is set as soon as data arrived, also when opening them
  // fails; call ReleaseData after reading.  The data handle itself belongs
  // to the instance and goes with Destroy.  Raises "DDE: 请求处理事务期间出错
  // (代码: %d)" or "DDE: 访问数据出错 (代码: %d)".
  void Request(HCONV conversation, HSZ item, UINT format, HDDEDATA& dataHandle, const BYTE*& data,
               DWORD& dataSize);
  // Ends the reading access opened by Request.
  void ReleaseData(HDDEDATA dataHandle);

 private:
  DWORD instanceId_ = 0;
};

}  // namespace qz
