#include "engine/guarded_call.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "win/proc_address.h"

// Why a structured-exception frame of our own.  C++ `catch (...)` does not
// see a fault under mingw: the i686 build handles C++ exceptions with its own
// unwinder, and the x86_64 build's personality routine lets foreign
// exceptions pass.  The compiler has no __try/__except either, and
// AddVectoredExceptionHandler came only with Windows XP.  Running the call
// in a child process of our own would survive any fault too, but the
// library would then register in another process than the one that
// installs it (its own COM initialisation, current directory and loaded
// modules), both programs would need a second entry mode, and a crashing
// child shows the system's fault box on Windows 95.  So the call gets a
// frame in the form each processor's exception dispatch has always used:
//
// - i686 (Windows 95 and NT 3.51 on): an EXCEPTION_REGISTRATION record on
//   the stack, linked into the chain at fs:[0].  Its handler unwinds the
//   library's frames with RtlUnwind, as a compiler's __except does, then
//   continues on our stack at the end of the call.  RtlUnwind is looked up
//   at run time; without it the library's frames are dropped from the chain
//   unannounced, which is all a faulting library can expect.
// - x86_64: the trampoline's unwind data name a language handler; the
//   handler unwinds to the end of the call with RtlUnwindEx, the way the
//   C compilers' __except handler does.
//
// In both cases every structured exception ends the call, also one raised
// as non-continuable (as C++ exceptions of other compilers are), since the
// handler never asks to continue where the exception happened.

namespace qz {
namespace {

// What the trampoline and the handler share, at fixed offsets the assembly
// below relies on.
struct GuardRecord {
  std::uint32_t Completed;  // 0: the handler took the call over
  std::int32_t Code;        // the entry's HRESULT
  std::uint32_t Exception;  // the exception code
};
static_assert(offsetof(GuardRecord, Completed) == 0 && offsetof(GuardRecord, Code) == 4 &&
                  offsetof(GuardRecord, Exception) == 8,
              "offsets used by the assembly");

}  // namespace
}  // namespace qz

#if defined(__x86_64__)

// qz_guarded_call(entry, record): calls entry(); on return stores its
// result and marks the record completed.  The 56 bytes keep the stack
// 16-byte aligned at the call and hold the callee's 32-byte home area and,
// at 32, the record pointer, where the handler finds it from the frame.
__asm__(
    "  .text\n"
    "  .p2align 4\n"
    "qz_guarded_call:\n"
    "  .seh_proc qz_guarded_call\n"
    "  .seh_handler qz_guard_handler, @except\n"
    "  subq $56, %rsp\n"
    "  .seh_stackalloc 56\n"
    "  .seh_endprologue\n"
    "  movq %rdx, 32(%rsp)\n"
    "  callq *%rcx\n"
    "  movq 32(%rsp), %rdx\n"
    "  movl %eax, 4(%rdx)\n"
    "  movl $1, (%rdx)\n"
    "qz_guarded_call_resume:\n"
    "  addq $56, %rsp\n"
    "  ret\n"
    "  .seh_endproc\n");

extern "C" {
void QzGuardedCall(qz::TLibraryEntry entry, qz::GuardRecord* record) __asm__("qz_guarded_call");
extern char QzGuardedCallResume[] __asm__("qz_guarded_call_resume");
EXCEPTION_DISPOSITION QzGuardHandler(EXCEPTION_RECORD* exception, void* frame, CONTEXT* context,
                                     DISPATCHER_CONTEXT* dispatch) __asm__("qz_guard_handler");
}

// Named only by the assembly's unwind data: kept whatever the compiler sees
// of its use (link-time optimisation would drop it).
[[gnu::used]] EXCEPTION_DISPOSITION QzGuardHandler(EXCEPTION_RECORD* exception, void* frame,
                                                   CONTEXT*, DISPATCHER_CONTEXT* dispatch) {
  if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
    return ExceptionContinueSearch;
  }
  qz::GuardRecord* record = *reinterpret_cast<qz::GuardRecord**>(static_cast<char*>(frame) + 32);
  record->Exception = exception->ExceptionCode;
  // Runs the library's unwind handlers and continues at the end of the
  // call with our frame's registers; it does not return.
  RtlUnwindEx(frame, QzGuardedCallResume, exception, nullptr, dispatch->ContextRecord,
              dispatch->HistoryTable);
  return ExceptionContinueSearch;
}

#elif defined(__i386__)

// qz_guarded_call(entry, record, rtlUnwind), cdecl.  The frame below the
// saved registers is the registration record the system walks:
//   ebp-24  previous registration    ebp-20  handler
//   ebp-16  our ebp, for the handler's way back
// The handler is reached by the system's dispatch with (exception record,
// registration, context, dispatcher context); it answers "continue search"
// (1) while unwinding, and otherwise takes the call over: it notes the
// exception code, has RtlUnwind call the unwind handlers of the frames below
// ours (RtlUnwind keeps only esp and the stack for its caller), and goes on
// at the end of the call on our stack, with the direction flag cleared as
// the calling convention expects.
__asm__(
    "  .text\n"
    "  .p2align 4\n"
    "qz_guarded_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebp\n"
    "  pushl $qz_guard_handler\n"
    "  pushl %fs:0\n"
    "  movl %esp, %fs:0\n"
    "  call *8(%ebp)\n"
    "  movl 12(%ebp), %edx\n"
    "  movl %eax, 4(%edx)\n"
    "  movl $1, (%edx)\n"
    "qz_guarded_call_resume:\n"
    "  movl -24(%ebp), %ecx\n"
    "  movl %ecx, %fs:0\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n"
    "\n"
    "  .p2align 4\n"
    "qz_guard_handler:\n"
    "  movl 4(%esp), %eax\n"  // the exception record
    "  testl $6, 4(%eax)\n"   // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
    "  jnz 1f\n"
    "  movl 8(%esp), %edx\n"   // our registration
    "  movl 8(%edx), %ecx\n"   // our ebp
    "  movl 12(%ecx), %ecx\n"  // the guard record
    "  movl (%eax), %eax\n"    // ExceptionCode
    "  movl %eax, 8(%ecx)\n"
    "  movl 8(%edx), %ecx\n"
    "  movl 16(%ecx), %ecx\n"  // RtlUnwind, or none
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl $0\n"       // ReturnValue
    "  pushl 8(%esp)\n"  // ExceptionRecord (one push made)
    "  pushl $2f\n"      // TargetIp
    "  pushl %edx\n"     // TargetFrame
    "  call *%ecx\n"
    "2:\n"
    "  movl 8(%esp), %edx\n"
    "  movl %edx, %esp\n"
    "  movl 8(%edx), %ebp\n"
    "  cld\n"
    "  jmp qz_guarded_call_resume\n"
    "1:\n"
    "  movl $1, %eax\n"
    "  ret\n");

extern "C" {
// __stdcall: the handler above relies on RtlUnwind taking its arguments off
// the stack.
using QzRtlUnwindFn = void(WINAPI*)(void*, void*, EXCEPTION_RECORD*, void*);
static_assert(std::is_same_v<QzRtlUnwindFn, decltype(&RtlUnwind)>, "RtlUnwind is NTAPI");
void QzGuardedCall(qz::TLibraryEntry entry, qz::GuardRecord* record,
                   QzRtlUnwindFn rtlUnwind) __asm__("qz_guarded_call");
}

#else
#error "no structured-exception frame for this processor"
#endif

namespace qz {

TGuardedResult CallGuarded(TLibraryEntry entry) {
  GuardRecord record{0, 0, 0};
#if defined(__x86_64__)
  QzGuardedCall(entry, &record);
#else
  // Exported by KERNEL32 of every Windows 95 and NT, looked up all the same
  // so the program never fails to load for want of it.
  QzGuardedCall(entry, &record, ProcAddress<QzRtlUnwindFn>("kernel32.dll", "RtlUnwind"));
#endif
  TGuardedResult result;
  result.Completed = record.Completed != 0;
  result.Code = static_cast<HRESULT>(record.Code);
  result.Exception = record.Exception;
  return result;
}

}  // namespace qz
