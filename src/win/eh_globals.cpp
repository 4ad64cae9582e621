// The C++ library's record of the exceptions being handled, for programs
// that throw and catch on one thread (SETUP.EXE and DEDARU32.EXE: the
// system calls back into them only on the thread that called it).
//
// The library's own record is per thread, kept in emulated thread-local
// storage, which brings the unwinder's emutls and the thread library's keys
// into the program.  Linked into the programs in every Windows build, so
// the end-to-end tiers run the programs' exceptions through it.  The layout
// is the library's; only the library reads and writes the record.
namespace __cxxabiv1 {

struct __cxa_eh_globals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept;
extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept;

namespace {
__cxa_eh_globals ehGlobals;
}  // namespace

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept {
  return &ehGlobals;
}

extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept {
  return &ehGlobals;
}

}  // namespace __cxxabiv1
