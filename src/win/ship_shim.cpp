// What the static libraries (libgcc, libstdc++, the mingw-w64 runtime) need
// beyond what CRTDLL.DLL and the oldest KERNEL32 offer.  Linked into the
// shipped programs only (cmake/QzShipping.cmake).
//
// The libraries call system functions through their import pointers
// (__imp__Name@n); defining such a pointer here keeps the import out of the
// program and sends the calls to the stand-ins below, which use the system's
// function where the running Windows has it.
#include <windows.h>

#include <cstdlib>

#include "win/proc_address.h"

namespace {

using CreateSemaphoreWFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);
using IsDBCSLeadByteExFn = BOOL(WINAPI*)(UINT, BYTE);

// The thread model's mutexes make unnamed semaphores; Windows 95 has no
// wide-character CreateSemaphore to be sure of.
HANDLE WINAPI CreateSemaphoreWithWideName(LPSECURITY_ATTRIBUTES attributes, LONG initial,
                                          LONG maximum, LPCWSTR name) {
  if (name == nullptr) {
    return CreateSemaphoreA(attributes, initial, maximum, nullptr);
  }
  if (const auto wide = qz::ProcAddress<CreateSemaphoreWFn>("kernel32.dll", "CreateSemaphoreW")) {
    return wide(attributes, initial, maximum, name);
  }
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return nullptr;
}

// The runtime's multibyte conversions (under its formatted output) ask about
// lead bytes of a code page; without IsDBCSLeadByteEx only the ANSI code
// page can be answered.
BOOL WINAPI LeadByteOfCodePage(UINT codePage, BYTE byte) {
  if (const auto ex = qz::ProcAddress<IsDBCSLeadByteExFn>("kernel32.dll", "IsDBCSLeadByteEx")) {
    return ex(codePage, byte);
  }
  return (codePage == CP_ACP || codePage == GetACP()) && IsDBCSLeadByte(byte);
}

// std::random_device, which libstdc++ keeps in one object with parts of the
// string class, names rand_s (a C runtime of Windows XP) and the POSIX
// descriptor functions, which CRTDLL exports with an underscore.  The
// programs never create a random device.
int __cdecl NoRandS(unsigned* value) {
  *value = 0;
  return 22;  // EINVAL, the error of a failed rand_s
}

}  // namespace

extern "C" {

CreateSemaphoreWFn qzImpCreateSemaphoreW __asm__("__imp__CreateSemaphoreW@16") =
    CreateSemaphoreWithWideName;
IsDBCSLeadByteExFn qzImpIsDBCSLeadByteEx __asm__("__imp__IsDBCSLeadByteEx@8") = LeadByteOfCodePage;
int(__cdecl* qzImpRandS)(unsigned*) __asm__("__imp__rand_s") = NoRandS;

int __cdecl _read(int fd, void* buffer, unsigned count);
int __cdecl _close(int fd);
int __cdecl read(int fd, void* buffer, unsigned count);
int __cdecl close(int fd);

int __cdecl read(int fd, void* buffer, unsigned count) {
  return _read(fd, buffer, count);
}

int __cdecl close(int fd) {
  return _close(fd);
}

}  // extern "C"

// The C++ library's default terminate handler writes the exception's
// demangled type to stderr, which a windowed program does not have; with it
// comes the demangler and the C library's formatted output.  Ending the
// program is all that is left to do.
namespace __gnu_cxx {
void __verbose_terminate_handler();
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
