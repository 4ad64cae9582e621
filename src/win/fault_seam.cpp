/*
 * Keeps one process-wide record: how often each kind of system operation was asked for, and a
 * single armed failure. A test arms the failure, the layer's calls pass through Take, which counts
 * them and answers the chosen error or 0, and the test then reads what happened. Arming replaces
 * the earlier failure but leaves the counts alone, so an `nth` meant to count from 1 needs a Reset
 * first.
 */
#include "win/fault_seam.h"

#ifndef QZ_FAULT_SEAM
#error "the fault seam is built into the test library qzwin_faults only"
#endif

#include <array>

namespace qz {
namespace fault_seam {
namespace {

struct TSeamState {
  std::array<unsigned, static_cast<std::size_t>(TSystemOp::kCount)> calls{};
  // kCount is no real operation, so nothing matches while disarmed.
  TSystemOp armedOp = TSystemOp::kCount;
  unsigned armedCall = 0;  // 0: the first call about armedSubject
  std::string armedSubject;
  DWORD armedError = 0;
  bool fired = false;
  std::string firedSubject;
};

TSeamState& State() {
  static TSeamState state;
  return state;
}

}  // namespace

const char* OpName(TSystemOp op) {
  static const char* const kNames[] = {
      "fault-seam:file-create", "fault-seam:file-write",  "fault-seam:move",
      "fault-seam:delete",      "fault-seam:set-time",    "fault-seam:set-attributes",
      "fault-seam:dir-create",  "fault-seam:dir-remove",  "fault-seam:reg-create",
      "fault-seam:reg-set",     "fault-seam:reg-delete",  "fault-seam:ini-write",
      "fault-seam:link-save",   "fault-seam:dde-command",
  };
  // Checks the number of names only; their order must follow TSystemOp by hand.
  static_assert(sizeof kNames / sizeof kNames[0] == static_cast<std::size_t>(TSystemOp::kCount));
  return kNames[static_cast<std::size_t>(op)];
}

void Reset() {
  State() = TSeamState{};
}

void Arm(TSystemOp op, unsigned nth, DWORD error) {
  TSeamState& s = State();
  s.armedOp = op;
  s.armedCall = nth;
  s.armedSubject.clear();
  s.armedError = error;
  s.fired = false;
  s.firedSubject.clear();
}

void ArmFor(TSystemOp op, const std::string& subject, DWORD error) {
  Arm(op, 0, error);
  // Set after Arm, which clears the subject.
  State().armedSubject = subject;
}

unsigned Calls(TSystemOp op) {
  return State().calls[static_cast<std::size_t>(op)];
}

bool Fired() {
  return State().fired;
}

const std::string& FiredSubject() {
  return State().firedSubject;
}

DWORD Take(TSystemOp op, const std::string& subject) {
  TSeamState& s = State();
  const unsigned call = ++s.calls[static_cast<std::size_t>(op)];
  // With `nth` 3 and two calls already counted, the next one fails; with three counted, that
  // number has passed. A subject has no number to pass, so `fired` limits it to one failure.
  const bool armed = s.armedCall != 0 ? call == s.armedCall : !s.fired && subject == s.armedSubject;
  if (op == s.armedOp && armed) {
    s.fired = true;
    s.firedSubject = subject;
    return s.armedError;
  }
  return 0;
}

}  // namespace fault_seam
}  // namespace qz
