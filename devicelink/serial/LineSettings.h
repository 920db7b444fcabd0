#pragma once
// Line settings of each port type. Plain code: the serial object applies
// them to the device control block.
#include <cstdint>

struct Z4LineSettings {
  uint32_t baud;
  bool ctsFlow;        // CTS output flow control
  bool dtrEnable;      // DTR on while open (else disabled)
  bool rtsHandshake;   // RTS handshake (else disabled)
  uint32_t readInterval;
  uint32_t readTotalConstant;
  uint32_t writeTotalConstant;
  bool setupQueues;    // driver queues of 1024 bytes each
};

// FALSE for a type outside 1..7: the port keeps its current settings.
bool LineSettingsFor(uint32_t portType, Z4LineSettings& out);
// Both total-timeout multipliers: (baud + 9999) / baud ms per byte.
inline uint32_t TimeoutMultiplier(uint32_t baud) { return (baud + 9999) / baud; }
