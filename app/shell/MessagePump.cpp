/*
 * Passes the limit on and returns the class library's result unchanged.
 */
#include "app/shell/MessagePump.h"

#include "classlib/window/MessageLoop.h"

namespace z4 {

int PumpThreadMessages(int limit) {
  return wndlib::DispatchWaitingMessages(limit);
}

}  // namespace z4
