/*
 * Decides from a packet's id, and partly from its body, where it may pass, what right it needs and
 * how long it may be, and shapes the answers to packets that are refused or cannot be delivered.
 * The functions keep no state of their own. Refusals rewrite header and body in place, so the
 * caller can send the same buffers back; they swap the addresses and take the length from the
 * finished body.
 */
#include "server/rules/SwitchRules.h"

#include <cstring>
#include <utility>

#include "devicelink/protocol/RemoteCommands.h"

bool IsServerOnlyPacketId(uint16_t id) {
  return id == PACKET_ID_CONNECTPIPE || id == PACKET_ID_DISCONNECTPIPE || id == PACKET_ID_ENDTHREAD ||
         id == PACKET_ID_CLOSECLIENTS;
}

bool IsLogSwitchRequest(uint16_t id) {
  return id == PACKET_ID_PRO2LOGONOFF || id == PACKET_ID_PRO2LOGNAMES || id == PACKET_ID_TOGGLELOGJOB ||
         id == PACKET_ID_ALLLOGJOBSONOFF;
}

uint32_t RightForClientRequest(uint16_t id) {
  switch (id) {
    case PACKET_ID_LOGCFG:
      return 0x08;
    case PACKET_ID_PRO2LOGONOFF:
    case PACKET_ID_TOGGLELOGJOB:
    case PACKET_ID_ALLLOGJOBSONOFF:
      return 0x10;
    default:
      return 0;
  }
}

// The claim goes back as it came, while a switch gets its first four bytes, the result, set to 0.
// On false, header and body are unchanged.
bool MakeRefusedRequest(PACKET_HEADER& h, std::vector<uint8_t>& body) {
  if (h.id != PACKET_ID_LOGCFG) {
    if (body.size() < 4) return false;
    std::memset(body.data(), 0, 4);
  }
  std::swap(h.src, h.dst);
  h.length = static_cast<uint32_t>(body.size());
  return true;
}

namespace {
// Offsets of the job request bodies that the refusals answer.
constexpr size_t kFlagAt = 4;
constexpr size_t kHostResultAt = 18;
constexpr size_t kSetResultAt = 24;
// Six u32 values start here and end at 2052 + 24 = 2076, where the result takes the last four of
// the 2080 bytes.
constexpr size_t kTestFetchMsAt = 2052;
constexpr size_t kTestResultAt = 2076;
constexpr size_t kTestBody = 2080;
constexpr uint32_t kAccessDenied = 5;         // the Windows error of the PLC test's refusal
constexpr uint32_t kNoPlcStage = 0xFFFFFFFF;  // no stage of the PLC exchange was reached

// A body too short to hold the flag counts as set, so a malformed request falls under the stricter
// rule.
bool FlagSet(const std::vector<uint8_t>& body, size_t at) {
  return body.size() <= at || body[at] != 0;
}

// As with FlagSet, a body too short for the value counts as non-zero.
bool U32Set(const std::vector<uint8_t>& body) {
  uint32_t v = 0;
  if (body.size() >= 4) std::memcpy(&v, body.data(), 4);
  return body.size() < 4 || v != 0;
}

// The caller must have checked that four bytes fit at this offset.
void Put32(std::vector<uint8_t>& body, size_t at, uint32_t v) {
  std::memcpy(body.data() + at, &v, 4);
}
}  // namespace

// Requests that only switch something off stay open to everyone: JOBINCLUDE with byte 4 at 0 gives
// false, but with 1 there, or with a body of four bytes or fewer, it gives true.
bool NeedsAdministrator(uint16_t id, const std::vector<uint8_t>& body) {
  switch (id) {
    case PACKET_ID_PRO2LOGONOFF:  // 0 is off; on and toggle may switch on
    case PACKET_ID_ALLLOGJOBSONOFF:
      return U32Set(body);
    case PACKET_ID_TOGGLELOGJOB:
    case PACKET_ID_LOGCFGLOG_ON:
    case PACKET_ID_JOBADDSVR:
    case PACKET_ID_JOBSETCOMLOGGED:
    case PACKET_ID_JOBSETPATHSPEC:
    case PACKET_ID_JOBSETSPSSETTIG:
    case PACKET_ID_JOBSETTESTSPS:
      return true;
    case PACKET_ID_JOBINCLUDE:
    case PACKET_ID_LOGJOB_SETOPTION:
      return FlagSet(body, kFlagAt);
    default:
      return false;
  }
}

// Each case checks the size it needs before it writes, and the addresses are swapped last, so on
// false the header and body are as they came.
bool MakeAdministratorRefusal(PACKET_HEADER& h, std::vector<uint8_t>& body) {
  switch (h.id) {
    case PACKET_ID_PRO2LOGONOFF:
    case PACKET_ID_ALLLOGJOBSONOFF:
    case PACKET_ID_TOGGLELOGJOB:
      if (body.size() < 4) return false;
      Put32(body, 0, 0);
      break;
    case PACKET_ID_LOGCFGLOG_ON:
      // The answer is a single 0 byte, whatever the length of the request.
      body.assign(1, 0);
      break;
    case PACKET_ID_JOBADDSVR:
      if (body.size() <= kHostResultAt) return false;
      body[kHostResultAt] = 0;
      break;
    case PACKET_ID_JOBSETCOMLOGGED:
      if (body.size() <= kSetResultAt) return false;
      body[kSetResultAt] = 0;
      break;
    case PACKET_ID_JOBINCLUDE:
    case PACKET_ID_LOGJOB_SETOPTION:
      if (body.size() <= kFlagAt) return false;
      body[kFlagAt] = 0;
      break;
    case PACKET_ID_JOBSETSPSSETTIG:
      body.clear();  // not the settings: not taken
      break;
    case PACKET_ID_JOBSETTESTSPS: {
      if (body.size() != kTestBody) return false;
      const uint32_t none[6] = {0, 0, kNoPlcStage, kAccessDenied, kNoPlcStage, kAccessDenied};
      std::memcpy(body.data() + kTestFetchMsAt, none, sizeof(none));
      Put32(body, kTestResultAt, 0xFFFFFFFF);  // -1: nothing fetched
      break;
    }
    default:
      return false;
  }
  std::swap(h.src, h.dst);
  h.length = static_cast<uint32_t>(body.size());
  return true;
}

bool LogPathSpecOfRequest(uint16_t id, const std::vector<uint8_t>& body, std::u16string* folder,
                          std::u16string* pattern) {
  if (id != PACKET_ID_JOBSETPATHSPEC || body.size() < 4) return false;
  // The folder must be read first: that call sets `next`, the offset where the pattern begins.
  size_t next = 0;
  *folder = ReadPacketText(body, 4, &next);
  *pattern = ReadPacketText(body, next);
  return true;
}

bool IsServerObjectRequestId(uint16_t id) {
  return id == PACKET_ID_FILE || (id >= 0x0201 && id <= 0x02FF) || id == PACKET_ID_CONNECTCLIENT ||
         id == PACKET_ID_DISCONNECTCLIENT;
}

bool IsServerObjectRequestFromPeer(uint16_t id) {
  return IsServerObjectRequestId(id) || id == PACKET_ID_NO_DST;
}

// The comparison leaves out PACKET_ID_PRO2LOG itself, the fan-out; only the ids above it, up to
// 0x40FF, pass as log messages.
bool MayComeFromLinkedServer(uint16_t id) {
  return IsServerObjectRequestFromPeer(id) || (id > PACKET_ID_PRO2LOG && id <= 0x40FF);
}

namespace {
// The largest body of the port and file commands.
constexpr uint32_t kMaxComBody = sizeof(RMTE_IS_PRO2LOGABLE) > sizeof(RMTE_Z4BLOCK)
                                     ? sizeof(RMTE_IS_PRO2LOGABLE)
                                     : sizeof(RMTE_Z4BLOCK);
// The time of this kind starts at offset 259 and takes 8 bytes, which makes 267.
constexpr uint32_t kMaxPro2Message = 267;       // a 't' message
constexpr uint32_t kMaxFanOutListeners = 1024;  // every client of many servers
constexpr uint32_t kMaxTrayMessage = 8192;
}  // namespace

// These are upper bounds only. A shorter body passes, so whoever handles the packet must still
// check the exact size, and an id not named here gets the general packet limit.
uint32_t MaxBodyLength(uint16_t id) {
  if (id == PACKET_ID_FILE) return sizeof(RMTE_GET_COMS) > kMaxComBody ? sizeof(RMTE_GET_COMS) : kMaxComBody;
  if (id >= 0x0201 && id <= 0x02FF) return kMaxComBody;
  // The header, 1024 addresses of 8 bytes (8192 in all) and the longest message.
  if (id == PACKET_ID_PRO2LOG) return sizeof(PRO2LOG_FANOUT) + 8 * kMaxFanOutListeners + kMaxPro2Message;
  if (id > PACKET_ID_PRO2LOG && id <= 0x40FF) return kMaxPro2Message;
  switch (id) {
    case PACKET_ID_ENDTHREAD:
    case PACKET_ID_DISCONNECTPIPE:
    case PACKET_ID_SECURITY_UPD:
    case PACKET_ID_CLOSECLIENTS:
    case PACKET_ID_ISCONNECTED:
      return 0;
    case PACKET_ID_CONNECTPIPE:
      return sizeof(CONNECTPIPE_BODY);
    case PACKET_ID_CONNECTCLIENT:
    case PACKET_ID_DISCONNECTCLIENT:
      return sizeof(CONNECTCLIENT_BODY);
    case PACKET_ID_GETINFO:
    case PACKET_ID_INFO:
      return sizeof(SERVER_INFO);
    case PACKET_ID_GETSTATE:
      return 64;
    case PACKET_ID_TRAYMESSAGE:
      return kMaxTrayMessage;
    case PACKET_ID_NO_DST:
      return kMaxPacketBody;  // carries what it answers
    default:
      return kMaxPacketBody;
  }
}

// The search goes on from `last` instead of starting at 1, so an id just given up is not handed
// out again at once. 0 is skipped and can therefore mean failure.
uint16_t NextFreeClientId(uint16_t last, const std::function<bool(uint16_t)>& inUse) {
  uint16_t id = last;
  for (uint32_t tries = 0; tries < kLastClientId; ++tries) {
    // Wraps to 1 after the last id: 0xFFEF is followed by 1, and 5 with 6 in use gives 7.
    id = (id >= kLastClientId || id == 0) ? 1 : static_cast<uint16_t>(id + 1);
    if (!inUse(id)) return id;
  }
  return 0;
}

bool CheckGetInfoRequest(uint8_t* body, uint32_t length) {
  if (!body || length != sizeof(SERVER_INFO)) return false;
  // Overwrites the last byte of the field, so a name that fills it still ends inside it.
  body[offsetof(SERVER_INFO, computerName) + sizeof(SERVER_INFO::computerName) - 1] = 0;
  return true;
}

// The sequence number is kept, so the sender can tell which request failed.
void MakeNoDestination(PACKET_HEADER& h) {
  SW_ADDR t = h.dst;
  h.dst = h.src;
  h.src = t;
  h.id = PACKET_ID_NO_DST;
  h.length = 0;
}

void FillStateAnswer(const SwitchState& s, uint8_t out[5]) {
  out[0] = s.loggingOn ? 1 : 0;
  out[1] = s.jobListBusy ? 1 : 0;
  out[2] = s.configHeld ? 1 : 0;
  // An IPv4 of 0xFFFFFFFF marks a holder on this computer and sets byte 3; any other non-zero
  // address sets byte 4. An all-zero address means no holder and sets neither, so the two are
  // never both 1.
  bool local = s.holder.ipv4 == 0xFFFFFFFFu;
  bool zero = s.holder.id == 0 && s.holder.port == 0 && s.holder.ipv4 == 0;
  out[3] = local ? 1 : 0;
  out[4] = (!local && !zero) ? 1 : 0;
}
