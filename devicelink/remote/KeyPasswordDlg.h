#pragma once
// The dialog that asks for a machine's password: a prompt (control 1011),
// a password edit (1001, shows '*', at most 256 characters), "Unlock" and
// "Cancel", no caption.
#include <winsock2.h>
#include <windows.h>

constexpr int kKeyPasswordPromptId = 1011;
constexpr int kKeyPasswordEditId = 1001;

// Runs the dialog modally. An empty or null prompt shows the dialog's own
// text. IDOK with the entry in entry (entrySize characters with the NUL),
// else IDCANCEL.
INT_PTR ShowKeyPasswordDialog(HWND owner, const wchar_t* prompt, wchar_t* entry, int entrySize);
