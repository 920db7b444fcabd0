#pragma once
// A structured exception frame around a thread procedure. mingw's compilers
// have no __try/__except, so the frame is a small assembler function with a
// handler of its own: on i686 a registration record on the fs:[0] chain, on
// x86_64 the function's unwind data names the handler.
//
// A fault that escapes the procedure (an access violation, a division by
// zero, an illegal instruction: any exception of error severity that is not
// a C++ exception) unwinds the procedure's frames back to this frame, which
// then returns 0xFFFFFFFF and stores the exception code. Exceptions that the
// procedure handles itself never reach the frame; breakpoints, debugger
// texts and C++ exceptions are passed on untouched. A C++ exception must not
// cross the frame on i686 (no unwind tables), so callers catch those inside.
#include <windows.h>

using FaultFrameProc = UINT(__cdecl*)(LPVOID);

// proc(parameter), or 0xFFFFFFFF with *exceptionCode set when a structured
// exception ended it; *exceptionCode is left unchanged otherwise.
extern "C" UINT z4_call_in_fault_frame(FaultFrameProc proc, LPVOID parameter, DWORD* exceptionCode);

// True for the exceptions the frame ends a procedure for.
bool IsFaultException(DWORD code);
