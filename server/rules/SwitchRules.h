#pragma once
// Which packets the switch passes where, how long their bodies may be, and
// how it numbers its local clients. Plain code: no Windows header.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/protocol/Packet.h"

// Packets only a process of the server itself may make: they are never taken
// from a TCP link or a client pipe and never handed to the server object.
bool IsServerOnlyPacketId(uint16_t id);

// The logging switches that any local client may send (not only the one
// holding the log configuration).
bool IsLogSwitchRequest(uint16_t id);

// The access right that a local client must hold for a request to take
// effect: 0x08 to claim the log configuration, 0x10 for the logging
// switches; 0 for every other request.
uint32_t RightForClientRequest(uint16_t id);
// Turns a request refused for want of that right into its answer: the
// claim unchanged (no owner id), a switch with its u32 result 0. False when
// the request has no answer to give (a switch too short for its result).
bool MakeRefusedRequest(PACKET_HEADER& h, std::vector<uint8_t>& body);

// The requests that could make the service create folders or files, or
// connect to addresses, with its own account: logging or a job switched on,
// a job's servers, COM ports, folder and file names, separate seams, its PLC
// settings and PLC test. Only an administrator's take effect.
bool NeedsAdministrator(uint16_t id, const std::vector<uint8_t>& body);
// Turns such a request into the answer that says it was refused, as far as
// its answer can say it: result 0, no PLC settings taken back, a PLC test
// that failed with "access denied". False for the folder and names, which
// are answered by nothing.
bool MakeAdministratorRefusal(PACKET_HEADER& h, std::vector<uint8_t>& body);
// The folder and the file-name pattern of a job's new folder and names
// (PACKET_ID_JOBSETPATHSPEC: the job's handle, then both as UTF-16 texts,
// each ending in a 0); false for any other request.
bool LogPathSpecOfRequest(uint16_t id, const std::vector<uint8_t>& body, std::u16string* folder,
                          std::u16string* pattern);

// Packets a local client may have carried to the server object: port and
// file commands and the holder requests.
bool IsServerObjectRequestId(uint16_t id);
// From a TCP link the same, plus NO_DST (a listener on that computer is gone).
bool IsServerObjectRequestFromPeer(uint16_t id);

// What a server this switch linked to may deliver to the local clients: the
// answers to what they sent it (port, file and holder requests, NO_DST) and
// the log messages of its ports. Its fan-outs and GETINFO answers are
// handled apart.
bool MayComeFromLinkedServer(uint16_t id);

// The largest body a packet of this id may carry; longer ones are dropped
// before anybody reads them.
uint32_t MaxBodyLength(uint16_t id);
inline bool BodyLengthAllowed(const PACKET_HEADER& h) {
  return h.length <= MaxBodyLength(h.id);
}

// Client ids run 1..0xFFEF. The next id after `last` that `inUse` does not
// claim, trying every id once; 0 when every id is taken.
constexpr uint16_t kLastClientId = 0xFFEF;
uint16_t NextFreeClientId(uint16_t last, const std::function<bool(uint16_t)>& inUse);

// The table key of a link: low = remote port << 16, high = remote IPv4; of a
// local client: low = its id, high = 0.
inline uint64_t LinkKey(uint16_t port, uint32_t ipv4) {
  return (static_cast<uint64_t>(ipv4) << 32) | (static_cast<uint32_t>(port) << 16);
}
inline uint64_t ClientKey(uint16_t id) {
  return id;
}

// A GETINFO request body from a local client: exactly one SERVER_INFO; the
// computer name is cut to its field. False when the body does not fit.
bool CheckGetInfoRequest(uint8_t* body, uint32_t length);

// Turns a header into the NO_DST answer to it: addresses swapped, no body.
void MakeNoDestination(PACKET_HEADER& h);

// The milliseconds from `then` to `now` on a clock that wraps; 0 when `then`
// is the later one (a time another thread stored after `now` was read),
// which a plain difference would make some 49 days.
inline uint32_t TimeSince(uint32_t now, uint32_t then) {
  const uint32_t elapsed = now - then;
  return elapsed > 0x80000000u ? 0 : elapsed;
}

// The 5-byte GETSTATE answer.
struct SwitchState {
  bool loggingOn = false;
  bool jobListBusy = false;
  bool configHeld = false;
  SW_ADDR holder{};
};
void FillStateAnswer(const SwitchState& s, uint8_t out[5]);
