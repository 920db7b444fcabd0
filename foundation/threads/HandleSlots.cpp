/*
 * Empties handle slots by atomic exchange, so two threads closing one slot cannot both get its
 * handle.
 */
#include "foundation/threads/HandleSlots.h"

HANDLE TakeHandleSlot(HANDLE* slot, HANDLE emptyValue) {
  if (!slot) return emptyValue;
  return static_cast<HANDLE>(InterlockedExchangePointer(slot, emptyValue));
}

void CloseHandleSlot(HANDLE* slot, HANDLE emptyValue) {
  HANDLE h = TakeHandleSlot(slot, emptyValue);
  if (IsValidHandle(h)) CloseHandle(h);
}
