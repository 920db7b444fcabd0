// The state query of a node on a device network.
// ThreadStart.h brings winsock2.h, which must come before windows.h.
#include "foundation/threads/ThreadStart.h"

#include <cstring>

#include "devicelink/serial/Z4Com.h"

namespace {
constexpr uint8_t kStateBlock = 0x40;
constexpr DWORD kStateByteMs = 61;
}  // namespace

BOOL Z4_COM::GetState(const Z4_DEV_ADDR& addr, uint8_t out[14]) {
  std::memset(out, 0, 14);
  if (m_portType != 3 || addr.network == 0) {
    m_error = Z4_ERR_NOT_SUPPORTED;
    return FALSE;
  }
  if (!BeginTransfer(addr.timeLimit)) return FALSE;
  BOOL ok = StartBlockCommand(addr.network, addr.node, addr.channel, kStateBlock);
  if (ok) {
    m_rxIndex = 0;
    ok = ReadByte(kStateByteMs) && ReadByte(kStateByteMs);
  }
  // The next command keeps the longer pause that follows a state query.
  m_afterState = true;
  if (ok) {
    m_firstCommand = false;
    m_error = 0;
    out[0] = m_buf[0];
    out[1] = m_buf[1];
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    std::memcpy(out + 6, &now, sizeof(now));
  }
  return EndTransfer(ok);
}
