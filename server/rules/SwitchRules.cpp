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

bool MakeRefusedRequest(PACKET_HEADER& h, std::vector<uint8_t>& body) {
  if (h.id != PACKET_ID_LOGCFG) {
    if (body.size() < 4) return false;
    std::memset(body.data(), 0, 4);
  }
  std::swap(h.src, h.dst);
  h.length = static_cast<uint32_t>(body.size());
  return true;
}

bool IsServerObjectRequestId(uint16_t id) {
  return id == PACKET_ID_FILE || (id >= 0x0201 && id <= 0x02FF) || id == PACKET_ID_CONNECTCLIENT ||
         id == PACKET_ID_DISCONNECTCLIENT;
}

bool IsServerObjectRequestFromPeer(uint16_t id) {
  return IsServerObjectRequestId(id) || id == PACKET_ID_NO_DST;
}

bool MayComeFromLinkedServer(uint16_t id) {
  return IsServerObjectRequestFromPeer(id) || (id > PACKET_ID_PRO2LOG && id <= 0x40FF);
}

namespace {
// The largest body of the port and file commands.
constexpr uint32_t kMaxComBody = sizeof(RMTE_IS_PRO2LOGABLE) > sizeof(RMTE_Z4BLOCK)
                                     ? sizeof(RMTE_IS_PRO2LOGABLE)
                                     : sizeof(RMTE_Z4BLOCK);
constexpr uint32_t kMaxPro2Message = 267;       // a 't' message
constexpr uint32_t kMaxFanOutListeners = 1024;  // every client of many servers
constexpr uint32_t kMaxTrayMessage = 8192;
}  // namespace

uint32_t MaxBodyLength(uint16_t id) {
  if (id == PACKET_ID_FILE) return sizeof(RMTE_GET_COMS) > kMaxComBody ? sizeof(RMTE_GET_COMS) : kMaxComBody;
  if (id >= 0x0201 && id <= 0x02FF) return kMaxComBody;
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

uint16_t NextFreeClientId(uint16_t last, const std::function<bool(uint16_t)>& inUse) {
  uint16_t id = last;
  for (uint32_t tries = 0; tries < kLastClientId; ++tries) {
    id = (id >= kLastClientId || id == 0) ? 1 : static_cast<uint16_t>(id + 1);
    if (!inUse(id)) return id;
  }
  return 0;
}

bool CheckGetInfoRequest(uint8_t* body, uint32_t length) {
  if (!body || length != sizeof(SERVER_INFO)) return false;
  body[offsetof(SERVER_INFO, computerName) + sizeof(SERVER_INFO::computerName) - 1] = 0;
  return true;
}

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
  bool local = s.holder.ipv4 == 0xFFFFFFFFu;
  bool zero = s.holder.id == 0 && s.holder.port == 0 && s.holder.ipv4 == 0;
  out[3] = local ? 1 : 0;
  out[4] = (!local && !zero) ? 1 : 0;
}
