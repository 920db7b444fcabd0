#include "foundation/threads/FaultFrame.h"

// The frame's handler and the place in the frame function where a fault
// lands (with the exception code in the return register).
extern "C" EXCEPTION_DISPOSITION z4_fault_frame_handler(EXCEPTION_RECORD* record, void* frame,
                                                        CONTEXT* context, void* dispatcher);
extern "C" char z4_fault_frame_landing[];

#if defined(__x86_64__)
// rcx proc, rdx parameter, r8 exceptionCode. The code pointer waits in the
// caller's home area at 16(%rbp), which the unwinding leaves in place.
asm(R"(
  .text
  .globl z4_call_in_fault_frame
  .globl z4_fault_frame_landing
  .def z4_call_in_fault_frame; .scl 2; .type 32; .endef
  .seh_proc z4_call_in_fault_frame
z4_call_in_fault_frame:
  pushq %rbp
  .seh_pushreg %rbp
  movq %rsp, %rbp
  .seh_setframe %rbp, 0
  subq $32, %rsp
  .seh_stackalloc 32
  .seh_endprologue
  .seh_handler z4_fault_frame_handler, @except
  movq %r8, 16(%rbp)
  movq %rcx, %rax
  movq %rdx, %rcx
  call *%rax
  nop
z4_fault_frame_done:
  addq $32, %rsp
  popq %rbp
  ret
z4_fault_frame_landing:
  movq 16(%rbp), %rcx
  movl %eax, (%rcx)
  movl $0xFFFFFFFF, %eax
  jmp z4_fault_frame_done
  .seh_endproc
)");
#elif defined(__i386__)
// cdecl: 8(%ebp) proc, 12(%ebp) parameter, 16(%ebp) exceptionCode. Below
// the saved %ebp the caller's %ebx, %esi and %edi, which a fault leaves as
// the faulting code had them, then the registration record (next, handler).
asm(R"(
  .text
  .globl _z4_call_in_fault_frame
  .globl _z4_fault_frame_landing
  .def _z4_call_in_fault_frame; .scl 2; .type 32; .endef
_z4_call_in_fault_frame:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  pushl $_z4_fault_frame_handler
  pushl %fs:0
  movl %esp, %fs:0
  pushl 12(%ebp)
  call *8(%ebp)
  addl $4, %esp
_z4_fault_frame_done:
  movl (%esp), %ecx
  movl %ecx, %fs:0
  addl $8, %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
_z4_fault_frame_landing:
  movl 16(%ebp), %ecx
  movl %eax, (%ecx)
  movl $0xFFFFFFFF, %eax
  jmp _z4_fault_frame_done
)");
#else
#error "a fault frame for this processor is missing"
#endif

bool IsFaultException(DWORD code) {
  // Error severity (bits 31-30 set) and a system code (customer bit 29
  // clear): C++ exceptions of either compiler and debugger events are not.
  return (code & 0xE0000000u) == 0xC0000000u;
}

extern "C" EXCEPTION_DISPOSITION z4_fault_frame_handler(EXCEPTION_RECORD* record, void* frame,
                                                        CONTEXT* context, void* dispatcher) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (!IsFaultException(record->ExceptionCode)) return ExceptionContinueSearch;
#if defined(__x86_64__)
  // Unwinds the frames inside the procedure and resumes at the landing in
  // this frame, with the code in %rax; it does not return.
  RtlUnwindEx(frame, z4_fault_frame_landing, record,
              reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(record->ExceptionCode)), context,
              static_cast<DISPATCHER_CONTEXT*>(dispatcher)->HistoryTable);
  return ExceptionContinueSearch;
#else
  (void)dispatcher;
  // Unwinds the frames registered inside the procedure (the chain then
  // starts at this frame's record) and resumes at the landing with the
  // frame's own stack: %esp at the record, %ebp above it and the three
  // saved registers.
  RtlUnwind(frame, z4_fault_frame_landing, record, nullptr);
  const DWORD at = reinterpret_cast<DWORD>(frame);
  context->Esp = at;
  context->Ebp = at + 20;
  context->Eip = reinterpret_cast<DWORD>(z4_fault_frame_landing);
  context->Eax = record->ExceptionCode;
  return ExceptionContinueExecution;
#endif
}
