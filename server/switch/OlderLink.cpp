#include "server/switch/OlderLink.h"

#include <mmsystem.h>

#include <cstring>

#include "devicelink/protocol/DeviceImage.h"
#include "devicelink/serial/CachePassword.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Texts.h"
#include "server/older/PeerCache.h"
#include "server/rules/Discovery.h"
#include "server/rules/SwitchRules.h"
#include "server/switch/NetPeer.h"
#include "server/switch/NetSwitch.h"

namespace {
// An idle older server speaks only when asked: the link's keep-alive asks
// after kKeepAliveMs of silence, so a reader that gave up after 5 s ended
// a healthy link whenever the keep-alive or its answer came 100 ms late.
// The link ends as a TCP link does, when kDeadLinkMs passed without a word.
constexpr DWORD kLongestReadWaitMs = kDeadLinkMs;
constexpr DWORD kReaderRoundMs = 500;

class CFrameLock {
 public:
  explicit CFrameLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  ~CFrameLock() { LeaveCriticalSection(m_cs); }
  CFrameLock(const CFrameLock&) = delete;
  CFrameLock& operator=(const CFrameLock&) = delete;

 private:
  CRITICAL_SECTION* m_cs;
};
}  // namespace

COlderLink::COlderLink(CNetSwitch* sw, const SW_ADDR& own, const SW_ADDR& remote)
    : m_switch(sw), m_remote(remote), m_core(*this, own, remote) {
  InitializeCriticalSection(&m_frameLock);
  m_receiveEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

COlderLink::~COlderLink() {
  if (m_receiveEvent) CloseHandle(m_receiveEvent);
  DeleteCriticalSection(&m_frameLock);
}

void COlderLink::StartClient() {
  {
    CFrameLock lock(&m_frameLock);
    m_core.StartClient(NowMs());
  }
  SendDue();  // the connect request leaves at once
}

void COlderLink::StartServer(const uint8_t* connect) {
  {
    CFrameLock lock(&m_frameLock);
    m_core.StartServer(connect, NowMs());
  }
  SendDue();
}

bool COlderLink::Connected() {
  CFrameLock lock(&m_frameLock);
  return m_core.State().Connected();
}

SW_ADDR COlderLink::OwnAddress() {
  CFrameLock lock(&m_frameLock);
  return m_core.Own();
}

DWORD COlderLink::LastReceive() {
  CFrameLock lock(&m_frameLock);
  return m_core.State().LastReceive();
}

void COlderLink::OnFrame(const uint8_t* frame, size_t length) {
  {
    CFrameLock lock(&m_frameLock);
    m_core.OnFrame(frame, length);
  }
  SendDue();  // an image fill that events started
  if (!m_stopped.load()) SetEvent(m_receiveEvent);
}

void COlderLink::OnConnectAnswer(const uint8_t* frame) {
  CFrameLock lock(&m_frameLock);
  m_core.OnConnectAnswer(frame);
}

bool COlderLink::AnswerRepeatedConnect(const uint8_t* frame) {
  CFrameLock lock(&m_frameLock);
  return m_core.AnswerRepeatedConnect(frame);
}

void COlderLink::SendPacket(const PACKET_HEADER& header, const uint8_t* body, size_t length) {
  CFrameLock lock(&m_frameLock);
  m_core.SendPacket(header, body, length);
}

void COlderLink::SendDue() {
  // Sent under the frame lock, as the acknowledgements are: a frame taken
  // as due must not leave after the link has discarded it. A resend of the
  // connect request, taken just before its answer was handled, went out
  // after the acknowledgement; the server takes a repeated request for a
  // new connection and drops the link.
  CFrameLock lock(&m_frameLock);
  std::vector<older::Frame> due;
  m_core.CollectDue(due);
  for (const older::Frame& f : due) SendNow(f);
}

BOOL COlderLink::ReadPacket(Z4Packet& out, DWORD timeoutMs, const std::atomic<bool>& tornDown) {
  const DWORD limit = timeoutMs == 0 ? 0 : (timeoutMs < kLongestReadWaitMs ? timeoutMs : kLongestReadWaitMs);
  for (;;) {
    if (m_stopped.load() || tornDown.load()) return FALSE;
    bool taken, late;
    {
      CFrameLock lock(&m_frameLock);
      ResetEvent(m_receiveEvent);
      std::vector<uint8_t> body;
      taken = m_core.TakePacket(out.header, body);
      if (taken) {
        out.body = std::move(body);
        out.header.length = static_cast<uint32_t>(out.body.size());
      }
      late = limit && timeGetTime() - m_core.State().LastReceive() >= limit;
    }
    // Frames the answers made (the image fill's next read) leave now.
    SendDue();
    if (taken) return TRUE;
    if (late) return FALSE;
    DWORD r = WaitForSingleObject(m_receiveEvent, kReaderRoundMs);
    if (r != WAIT_OBJECT_0 && r != WAIT_TIMEOUT) return FALSE;
  }
}

void COlderLink::Stop() {
  m_stopped = true;
  SetEvent(m_receiveEvent);
}

void COlderLink::SendDisconnect() {
  bool connected;
  bool client;
  {
    CFrameLock lock(&m_frameLock);
    connected = m_core.State().Connected();
    client = m_core.ClientSide();
  }
  // The client side also says it when the answer has not come yet: the
  // server may have made its link already.
  if (connected || client) SendNow(older::BuildDisconnectFrame(client));
}

bool COlderLink::Route(PACKET_HEADER& header, std::vector<uint8_t>& body) {
  // The answer to the switch's own query enters the server list.
  if (header.id == PACKET_ID_GETINFO && header.dst.id == kEndpointLocalServer) {
    if (body.size() >= kServerInfoDatagramBody) m_switch->AddServer(header.src, body.data());
    return true;
  }
  // Called under the frame lock, which the UDP thread takes inside a peer
  // table: only the client table may be taken here.
  if (header.id < PACKET_ID_PRO2LOG || header.id > 0x40FF)
    m_switch->AnswerTaken(LinkKey(m_remote.port, m_remote.ipv4), header);
  return m_switch->DeliverToClient(header, std::move(body));
}

void COlderLink::RequestFailed(uint16_t requester, uint32_t tag) {
  m_switch->FailWaitingRequest(LinkKey(m_remote.port, m_remote.ipv4), m_remote, requester, tag);
}

void COlderLink::SendNow(const older::Frame& frame) {
  m_switch->SendUdp(m_remote.ipv4, m_remote.port, frame.data(), frame.size());
}

uint32_t COlderLink::NowMs() {
  return timeGetTime();
}

uint64_t COlderLink::NowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

older::Frame COlderLink::OwnInfoAnswer() {
  uint8_t own[kServerInfoDatagramBody];
  m_switch->FillServerInfo(own);
  const SERVER_INFO* mine = reinterpret_cast<const SERVER_INFO*>(own);
  older::Frame answer(kOldInfoAnswerSize);
  BuildOldInfoAnswer(static_cast<uint16_t>(GetProductVersionNumber()), mine->computerName, mine->holderName,
                     answer.data());
  return answer;
}

uint32_t COlderLink::DeviceDateTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return PackDeviceDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

std::wstring COlderLink::CacheFile(unsigned com) {
  CString address = IpToText(m_remote.ipv4);
  char text[32] = {};
  WideCharToMultiByte(CP_ACP, 0, address.GetString(), -1, text, sizeof(text) - 1, nullptr, nullptr);
  return older::PeerCacheFile(z4::ProgramFolder(), text, m_remote.port, com).wstring();
}

bool COlderLink::LoadImageCache(unsigned com, std::vector<uint8_t>& image) {
  return older::LoadPeerCacheFile(CacheFile(com), GetCachePassword(), image);
}

bool COlderLink::SaveImageCache(unsigned com, const uint8_t* image, size_t size) {
  if (size != older::kPeerImageSize) return false;
  return older::SavePeerCacheFile(CacheFile(com), image, GetCachePassword());
}
