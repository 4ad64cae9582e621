// The silent abort: a failure whose message has already been shown, or that
// the user chose (Abort, a confirmed cancel).  It unwinds like any failure,
// but every handler passes it on and no box reports it.  It is deliberately
// not a qz::Exception, so `catch (const qz::Exception&)` never swallows it.
#pragma once

#include <exception>

namespace qz {

class SilentAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace qz
