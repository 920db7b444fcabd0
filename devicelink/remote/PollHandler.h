#pragma once
// The Protocol 2 poll handler as a remote COM port uses it: protocol
// logging keeps the messages of one port of a server in it, and the
// surveillance of a port in logging mode (type 6) reads them by polling.
// Protocol logging provides the handlers; while none is provided, the
// remote port's logging operations end with error 9 ("The Instruction is
// not supported") instead of reporting an idle machine.
#include <cstdint>

#include "devicelink/protocol/PollMessages.h"

class IPro2PollHandler {
 public:
  virtual ~IPro2PollHandler() = default;
  // Bit 0 queue alarm flags, bit 1 every event, bit 2 each seam's
  // measurement values.
  virtual void SetWatchOptions(uint8_t options) = 0;
  virtual bool HasMessages() = 0;
  // The oldest message, left queued (valid until it is removed); null when
  // there is none.
  virtual const PRO2POLLMSG* GetFirstMessage() = 0;
  // Drops the oldest message and, for kind 27, its measurement record.
  virtual void RemoveFirstMessage() = 0;
  // The measurement record of a queued kind 27 message (the handler keeps
  // it until the message is removed); null for any other message.
  virtual const MeasureRecord* MeasureRecordOf(const PRO2POLLMSG& message) = 0;
  // The device name, narrow, terminated, at most 31 characters.
  virtual bool GetDeviceName(char out[32]) = 0;
  // A copy of the samples collected so far (NewMeasureRecord; the caller
  // frees it with FreeMeasureRecord), or null when there are none.
  virtual MeasureRecord* BuildMeasureRecord() = 0;
};

// Where the handlers come from. `add` makes a handler for a COM port of a
// server (IPv4 0 = the local server, as the remote port has it) and
// attaches it to the log worker of that source, or gives null; `remove`
// detaches it and deletes it. The log workers may end a handler on their
// own (their source gone): `isValid`, when given, tells whether a handler
// still lives, and the port lets go of one that does not.
struct Pro2PollHandlerProvider {
  IPro2PollHandler* (*add)(uint32_t ipv4, uint16_t port, uint32_t com, uint8_t options) = nullptr;
  void (*remove)(IPro2PollHandler* handler) = nullptr;
  bool (*isValid)(IPro2PollHandler* handler) = nullptr;
};

// Installs the provider (a copy is kept); null removes it.
void SetPro2PollHandlerProvider(const Pro2PollHandlerProvider* provider);
// The installed provider, or false when there is none.
bool GetPro2PollHandlerProvider(Pro2PollHandlerProvider& out);
