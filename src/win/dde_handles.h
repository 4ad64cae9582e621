// Scope guards for the handles of a TDDE conversation.  Each one frees its
// handle through the TDDE method that owns the rule (and sets the variable
// to 0), on every path out of the scope, exceptions included.  Declare them
// after the TDDE object so they end before it.
#pragma once

#include <windows.h>

#include <ddeml.h>

#include <string>
#include <string_view>

#include "core/progman.h"
#include "win/dde.h"

namespace qz {

// A string handle made by MakeStringHandle.
class ScopedDdeString {
 public:
  ScopedDdeString(TDDE& dde, const std::string& text)
      : dde_(dde), handle_(dde.MakeStringHandle(text)) {}
  ~ScopedDdeString() { Close(); }
  ScopedDdeString(const ScopedDdeString&) = delete;
  ScopedDdeString& operator=(const ScopedDdeString&) = delete;

  HSZ Get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr) {
      dde_.FreeStringHandle(handle_);
    }
  }
  HSZ Detach() {
    HSZ h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  TDDE& dde_;
  HSZ handle_;
};

// A conversation opened by Connect.
class ScopedDdeConversation {
 public:
  ScopedDdeConversation(TDDE& dde, HSZ service, HSZ topic)
      : dde_(dde), conversation_(dde.Connect(service, topic)) {}
  ~ScopedDdeConversation() { Close(); }
  ScopedDdeConversation(const ScopedDdeConversation&) = delete;
  ScopedDdeConversation& operator=(const ScopedDdeConversation&) = delete;

  HCONV Get() const { return conversation_; }
  void Close() {
    if (conversation_ != nullptr) {
      dde_.Disconnect(conversation_);
    }
  }
  HCONV Detach() {
    HCONV c = conversation_;
    conversation_ = nullptr;
    return c;
  }

 private:
  TDDE& dde_;
  HCONV conversation_;
};

// The data of one Request, open for reading until the scope ends.  The data
// handle is freed with it (also when opening the data failed): Destroy would
// release it too, but a conversation that serves many requests (the undo
// playback) need not collect them.
class ScopedDdeData {
 public:
  ScopedDdeData(TDDE& dde, HCONV conversation, HSZ item, UINT format) : dde_(dde) {
    try {
      dde.Request(conversation, item, format, handle_, data_, size_);
    } catch (...) {
      Close();
      throw;
    }
  }
  ~ScopedDdeData() { Close(); }
  ScopedDdeData(const ScopedDdeData&) = delete;
  ScopedDdeData& operator=(const ScopedDdeData&) = delete;

  const BYTE* Data() const { return data_; }
  DWORD Size() const { return size_; }
  // The data as CF_TEXT: up to the first zero byte, never past the size.
  std::string_view Text() const { return ProgmanReplyText(data_, size_); }
  void Close() {
    if (data_ != nullptr) {
      dde_.ReleaseData(handle_);
    }
    if (handle_ != nullptr) {
      DdeFreeDataHandle(handle_);
    }
    data_ = nullptr;
    size_ = 0;
    handle_ = nullptr;
  }

 private:
  TDDE& dde_;
  HDDEDATA handle_ = nullptr;
  const BYTE* data_ = nullptr;
  DWORD size_ = 0;
};

}  // namespace qz
