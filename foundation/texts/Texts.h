#pragma once
// Texts by string id (the language library first, then the program file),
// message boxes by string id under the caption "Z4Tool", system texts and the
// process-wide read-only flag.
#include "classlib/core/ClassLib.h"

// LoadStringW from the resource module, else from the program file; the
// number of characters, 0 (and an empty buffer) when neither has the id.
int LoadResStringBuf(UINT id, WCHAR* buffer, int size);
// The whole text of any length; empty when the id is missing.
CString LoadResString(UINT id);
// The text of the id for use as a printf format: a translation only when it
// takes the same conversions as the program's own text, else that text.
CString LoadResFormat(UINT id);
// The text of the id used as the format of the arguments (empty when the id
// has no text). The id is a parameter of its own rather than the va_list's
// first element: a variadic caller can pass its list on without reaching
// behind its last named parameter.
void FormatResStringV(CString& out, UINT id, va_list args);
void FormatResString(CString& out, UINT id, ...);

// MessageBoxW with the caption "Z4Tool". A NULL owner becomes the calling
// thread's main window as the class library reports it (on a worker thread
// the application's), when there is one: the window layer plugs that lookup
// in (UseClassLibraryMainWindow); until then the thread's active window.
int Z4MessageBox(HWND owner, LPCWSTR text, UINT flags);
using MainWindowSource = HWND (*)();
void SetMainWindowSource(MainWindowSource source);
int ResMessageBox(HWND owner, UINT id, UINT flags);
// The id's text formatted with the arguments, "\n\n" and the text of the
// thread's last error (read first), with one OK button.
void LastErrorMessageBox(HWND owner, UINT id, ...);

// "%d(0x%08X): %s": the code in decimal and hexadecimal and the system's text.
CString GetErrorText(DWORD code);
CString GetLastErrorText();
// Dotted decimal of an IPv4 address in network byte order; "localhost" for
// 127.0.0.1 and for 0xFFFFFFFF.
CString IpToText(DWORD ipv4);

// The Windows user's name; "Z4Tool user" when none can be found. size in
// characters on entry (a NULL buffer sets it to 0).
void GetLocalUserNameW(WCHAR* buffer, DWORD* size);
void GetLocalComputerNameW(WCHAR* buffer, DWORD* size);
// The same names in the thread's ANSI code page, truncated to the buffer.
void GetLocalUserNameA(char* buffer, DWORD* size);
void GetLocalComputerNameA(char* buffer, DWORD* size);

void SetReadOnlyMode(BOOL readOnly);
BOOL IsReadOnlyMode();
