#pragma once
// The receiver of the log messages of a port in Protocol 2 logging mode (the
// server's port worker). Z4_COM calls it on its delivery thread, one message
// at a time; the message stays the caller's.
//
// The delivery thread is waited for when logging stops: never call
// Z4_COM::StopPro2Log while holding a lock that SendPro2LogMessage takes
// (release it first), or the stop waits for a thread that waits for you.
#include <windows.h>

#include <cstddef>
#include <cstdint>

class CPro2LogOwner {
 public:
  // Sends the message to every listener. FALSE when no listener is left:
  // the port then leaves logging mode by itself.
  virtual BOOL SendPro2LogMessage(const uint8_t* message, size_t length) = 0;

 protected:
  ~CPro2LogOwner() = default;
};
