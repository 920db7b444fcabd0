#pragma once
// Handle slots of objects that own threads: a slot is emptied by an atomic
// exchange, after which the one who took the handle owns it.
#include <windows.h>

// A handle is valid when it is neither NULL nor INVALID_HANDLE_VALUE.
inline bool IsValidHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// Takes the handle out of the slot, leaving the empty value.
HANDLE TakeHandleSlot(HANDLE* slot, HANDLE emptyValue);

// Closes the handle in the slot (when valid) and stores the empty value.
void CloseHandleSlot(HANDLE* slot, HANDLE emptyValue);
