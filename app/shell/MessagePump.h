#pragma once
// The message pump of long operations.
#include <windows.h>

namespace z4 {

// Dispatches up to `limit` waiting messages of the calling thread; a message
// for a window that no longer exists is dropped. 0 when the quit message
// came (it is posted again, so that the thread's message loop still ends),
// else the number of messages dispatched plus one.
// (wndlib::DispatchWaitingMessages, through the thread's window chain.)
int PumpThreadMessages(int limit = 10);

}  // namespace z4
