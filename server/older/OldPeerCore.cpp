/*
 * Translates between routed packets and the frames of one older link, and passes the log of each
 * channel to its listeners. Outgoing packets enter through SendPacket, which answers some on the
 * spot and queues the rest in m_state until CollectDue collects them. Incoming frames enter
 * through OnFrame; TakePacket then draws them in order, uses up those meant for this class and
 * returns the others as packets. Event frames skip that order and have a count per channel. Log
 * messages wait in the channel's queue until DeliverChannel routes them, which can first require
 * an image to be read from the peer.
 */
#include "server/older/OldPeerCore.h"

#include <cstring>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "server/rules/Discovery.h"

namespace older {

namespace {
constexpr uint16_t kPro2LogListener = 0x4001;  // + channel
}  // namespace

COldPeerCore::COldPeerCore(COldPeerHost& host, const SW_ADDR& own, const SW_ADDR& remote)
    : m_host(host), m_own(own), m_remote(remote), m_state(remote.id == kEndpointRemoteServer, host.NowMs()) {}

void COldPeerCore::StartClient(uint32_t now) {
  m_state.StartClient(m_remote.ipv4, m_remote.port, now);
}

void COldPeerCore::StartServer(const uint8_t* connect, uint32_t now) {
  m_state.StartServer(connect, m_remote.ipv4, m_remote.port, now);
  // The own address is known only now: the connect frame names the address under which the client
  // reached this side.
  m_own.ipv4 = m_state.OwnIpv4();
  m_own.port = m_state.OwnPort();
}

void COldPeerCore::OnConnectAnswer(const uint8_t* frame) {
  Frame ack;
  // A repeated answer ends here, so the addresses are set and the acknowledgement is sent once per
  // handshake.
  if (!m_state.OnConnectAnswer(frame, ack, m_host.NowMs())) return;
  m_own.ipv4 = m_state.OwnIpv4();
  m_own.port = m_state.OwnPort();
  m_host.SendNow(ack);
}

bool COldPeerCore::AnswerRepeatedConnect(const uint8_t* frame) {
  Frame answer;
  if (!m_state.RepeatsConnect(frame, answer)) return false;
  m_host.SendNow(answer);
  return true;
}

// Ids from kRequesterImage up have no client behind them, so a failure is reported for real client
// ids and on the client side alone.
void COldPeerCore::FailRequest(const PACKET_HEADER& h) {
  if (ClientSide() && h.src.id < kRequesterImage) m_host.RequestFailed(h.src.id, h.sequence);
}

// Sends the reply through the host's routing as if the peer had answered; nothing goes out on the
// link.
void COldPeerCore::AnswerHere(const PACKET_HEADER& request, const uint8_t* body, size_t length) {
  PACKET_HEADER reply = ReplyHeader(request, uint32_t(length));
  std::vector<uint8_t> copy(body, body + length);
  m_host.Route(reply, copy);
}

void COldPeerCore::SendPacket(const PACKET_HEADER& h, const uint8_t* body, size_t length) {
  if (!body) length = 0;
  const unsigned com = LinkComOf(h);
  const uint32_t command = CommandOf(body, length);
  const uint32_t now = m_host.NowMs();
  // Closing a port is settled here without a frame: the request comes back with bytes 8 to 11 set
  // to zero.
  if (com && command == RMTE_CMD_CLOSE_COM && length >= sizeof(RMTE_CLOSE_COM)) {
    uint8_t answer[sizeof(RMTE_CLOSE_COM)];
    std::memcpy(answer, body, sizeof(answer));
    PutU32(&answer[8], 0);
    AnswerHere(h, answer, sizeof(answer));
    return;
  }
  if (com && command == RMTE_CMD_REMOVEPRO2LOG && ClientSide()) {
    if (length < sizeof(RMTE_PRO2LOG)) return;
    PeerChannel& ch = Channel(com - 1);
    ch.RemoveListener(h.src.id);
    // The port is logged off at the peer when its last listener leaves. COM 3 is channel 2, which
    // gives type 0x62. While others still listen, the one leaving gets a local answer and the log
    // runs on.
    if (ch.listeners.empty()) {
      ch.Reset();
      m_state.QueueFrame(MakeFrame(uint8_t(kChannelLogOff + com - 1), kRequestBit, 5), h.sequence, h.src.id,
                         now);
      return;
    }
    uint8_t answer[sizeof(RMTE_PRO2LOG)];
    std::memcpy(answer, body, sizeof(answer));
    PutU32(&answer[8], 1);
    PutU32(&answer[12], 0);
    AnswerHere(h, answer, sizeof(answer));
    return;
  }
  if (!m_state.HasRoom()) return FailRequest(h);
  // A server answers an info request with the host's own frame; other packets are converted from
  // their header and body.
  Frame f = !ClientSide() && h.id == PACKET_ID_GETINFO ? m_host.OwnInfoAnswer()
                                                       : PacketToFrame(ClientSide(), h, body, length);
  if (f.empty()) return FailRequest(h);  // no frame carries it
  // The packet's sequence is the tag. On the client side it is stored in the slot to match the
  // answer later; on the server side its low seven bits become the slot byte.
  if (!m_state.QueueFrame(std::move(f), h.sequence, h.src.id, now)) FailRequest(h);
}

void COldPeerCore::OnFrame(const uint8_t* f, size_t length) {
  if (length < 5) return;
  // Comes before the split by type so that event frames also count as a sign of life and hold off
  // a reconnect.
  m_state.Heard(m_host.NowMs());
  if (ChannelKind(f[3]) == kChannelEvents) {
    // The client side takes events; the server side sends none, so an
    // acknowledgement of events is not for this link.
    if (ClientSide() && !IsRequestFrame(f)) OnEventFrame(f, length);
    return;
  }
  m_state.Receive(f, length);
}

void COldPeerCore::OnEventFrame(const uint8_t* f, size_t length) {
  const unsigned c = ChannelOf(f[3]);
  PeerChannel& ch = m_channels[c];
  if (ch.listeners.empty()) return;
  // Byte 1 names the event frame being acknowledged and byte 3 repeats its type, channel included.
  // It is sent before the sequence check, so a repetition is acknowledged again although its
  // events are not parsed twice.
  Frame ack = {0, f[0], kRequestBit, f[3], 0};
  FinishOldFrame(ack);
  m_host.SendNow(ack);
  if (f[0] != ch.expectedEvent) return;  // a repetition or out of order: lost
  m_state.Touch(m_host.NowMs());
  ParseEvents(ch, f, length, m_host.NowFileTime());
  ch.expectedEvent = SeqAdd(ch.expectedEvent, 1);
  DeliverChannel(c);
}

// Needs the 43 bytes that TakePacket checks for. It changes the frame in place, so it must run
// before FrameToPacket builds the requester's answer from it.
void COldPeerCore::OnLogOnAnswer(uint8_t* f, unsigned c, uint16_t requester) {
  PeerChannel& ch = m_channels[c];
  uint8_t result = f[10];
  // Uses the peer's own result, before the next line can overwrite it: the event count restarts
  // only when the peer really logged the port on.
  if (result) ch.expectedEvent = 0;
  // A port that already has listeners is logged on, so a further requester is told 1 even if the
  // peer answered 0.
  if (!ch.listeners.empty()) f[10] = result = 1;
  if (result && !ch.HasListener(requester)) ch.listeners.push_back(requester);
  if (!ch.listeners.empty())
    ch.Queue(BuildLogNameMessage(f + 12, GetU16(f + 4), GetU32(f + 6), m_host.NowFileTime()));
  ch.logValue = GetU32(f + 6);
}

void COldPeerCore::AnswerInfoQueries(const uint8_t* f, size_t length) {
  if (length != kOldInfoAnswerSize) return;
  // The answer read as the broadcast answer it stands for.
  uint8_t plain[kOldInfoAnswerSize];
  std::memcpy(plain, f, sizeof(plain));
  plain[0] = kUnsequenced;
  plain[2] = 0;
  // Bytes 0 and 2 have just changed, so the old checksum no longer fits and has to be computed
  // again before parsing.
  plain[sizeof(plain) - 1] = OldFrameChecksum(plain, sizeof(plain) - 1);
  SERVER_INFO info{};
  if (ParseOldInfoFrame(plain, sizeof(plain), nullptr, reinterpret_cast<uint8_t*>(&info)) !=
      OldInfoFrame::kAnswer)
    return;
  info.flag = 0;
  info.ipv4 = m_remote.ipv4;
  info.port = m_remote.port;
  // The one answer is routed to each waiting client under the sequence number of its own query.
  for (const RequestSlot& q : m_state.TakeInfoQueries()) {
    // Queries of the switch itself (the server list) are answered to it too.
    if (q.requester == kRequesterSwitch) continue;
    PACKET_HEADER h{};
    h.id = PACKET_ID_GETINFO;
    h.dst = SW_ADDR{q.requester, m_own.port, m_own.ipv4};
    h.src = m_remote;
    h.sequence = q.tag;
    h.length = sizeof(info);
    std::vector<uint8_t> body(reinterpret_cast<uint8_t*>(&info),
                              reinterpret_cast<uint8_t*>(&info) + sizeof(info));
    m_host.Route(h, body);
  }
}

bool COldPeerCore::TakePacket(PACKET_HEADER& h, std::vector<uint8_t>& body) {
  Frame f;
  while (m_state.TakeNext(m_host.NowMs(), f)) {
    const uint8_t type = f[3];
    if (type == kFrameKeepAlive) {
      m_state.Touch(m_host.NowMs());  // an idle link stays up
      continue;
    }
    const bool answer = !IsRequestFrame(f.data());
    // A copy, taken after TakeNext has cleared the awaiting flag; requester and tag are still
    // those of the request.
    const RequestSlot slot = m_state.Slot(SlotOf(f.data()));
    // Answers to image reads are used up here and never become packets, as no client asked for
    // them.
    if (ClientSide() && answer && slot.requester == kRequesterImage && IsChannelType(type)) {
      if (ChannelKind(type) == kChannelRead) {
        m_state.Touch(m_host.NowMs());
        OnImageBlock(f.data(), f.size());
        const uint8_t state = m_channels[ChannelOf(type)].state;
        // Once the fill has ended in whatever way, the messages that waited for it can go out.
        // While it still runs, DeliverChannel would return without sending.
        if (state != kChannelFilling && state != kChannelComparing) DeliverChannel(ChannelOf(type));
      }
      continue;
    }
    if (answer && type == kFrameInfo) {
      AnswerInfoQueries(f.data(), f.size());
      continue;
    }
    // These log-ons were queued by CollectDue after a reconnect. The listeners are in place
    // already, so none is added and no log name is queued.
    if (ClientSide() && answer && ChannelKind(type) == kChannelLogOn && f.size() >= 43 &&
        slot.requester == kRequesterSwitch) {
      // A port's log-on renewed on a new link: its events count from 0.
      if (f[10]) m_channels[ChannelOf(type)].expectedEvent = 0;
      continue;
    }
    if (ClientSide() && answer && ChannelKind(type) == kChannelLogOn && f.size() >= 43) {
      OnLogOnAnswer(f.data(), ChannelOf(type), slot.requester);
      if (FrameToPacket(f.data(), f.size(), m_own, m_remote, slot, h, body)) {
        m_state.Touch(m_host.NowMs());
        DeliverChannel(ChannelOf(type));
        return true;
      }
      continue;
    }
    if (FrameToPacket(f.data(), f.size(), m_own, m_remote, slot, h, body)) {
      m_state.Touch(m_host.NowMs());
      return true;
    }
  }
  return false;
}

void COldPeerCore::CollectDue(std::vector<Frame>& out) {
  // What an earlier pass left queued, then the fills: a channel at most once.
  for (unsigned c = 0; c < kMaxChannels; ++c)
    if (m_channels[c].state == kChannelIdle && !m_channels[c].queue.empty()) DeliverChannel(c);
  // Runs before the link's own pass so that a read repeated here can go out in the same round.
  CheckFills();
  const uint32_t now = m_host.NowMs();
  m_state.CollectDue(now, out);
  for (const RequestSlot& given : m_state.TakeGivenUp()) m_host.RequestFailed(given.requester, given.tag);
  // Checked after m_state.CollectDue, which is where a reconnect happens. QueueFrame is then in
  // its reconnecting state, so a log-on it keeps waits in m_held for the new connection.
  if (m_state.Reconnects() != m_reconnectsSeen) {
    // The server's new link knows none of the old one's log-ons: the ports
    // with listeners log on again there, once it stands.
    m_reconnectsSeen = m_state.Reconnects();
    for (unsigned c = 0; c < kMaxChannels; ++c)
      if (!m_channels[c].listeners.empty())
        m_state.QueueFrame(MakeFrame(uint8_t(kChannelLogOn + c), kRequestBit, 5), 0, kRequesterSwitch, now);
  }
}

// A read unanswered for kFillReadTimeoutMs is repeated at the same address and block, up to
// kFillReadRetries times; after that the image is given up.
void COldPeerCore::CheckFills() {
  const uint32_t now = m_host.NowMs();
  for (unsigned c = 0; c < kMaxChannels; ++c) {
    PeerChannel& ch = m_channels[c];
    if (ch.state != kChannelFilling && ch.state != kChannelComparing) continue;
    if (now - ch.fillReadAt < kFillReadTimeoutMs) continue;
    if (ch.fillRetries < kFillReadRetries) {
      ++ch.fillRetries;
      QueueImageRead(c, ch.fillAddress, ch.fillBlock);
      continue;
    }
    // The port's log must not wait for an image that does not come: the
    // messages go out without it, and a later one that needs it fills anew.
    ch.fillRetries = 0;
    ch.image.reset();
    // Tells DeliverChannel to let the messages queued by then pass without an image; otherwise the
    // first of them would start the same fill again.
    ch.state = kChannelDropped;
    if (!Status(c, PRO2_STATUS_SILENT, 0)) continue;
    DeliverChannel(c);
  }
}

// Returns false when the last listener has gone and the channel has been reset. The caller must
// then stop at once and leave the queue and its counters alone.
bool COldPeerCore::FanOut(unsigned c, const Pro2Message& m) {
  if (m.empty()) return true;
  PeerChannel& ch = m_channels[c];
  // A copy of the list, because RemoveListener changes the original inside the loop.
  const std::vector<uint16_t> listeners = ch.listeners;
  for (uint16_t id : listeners) {
    PACKET_HEADER h{};
    h.id = uint16_t(kPro2LogListener + c);
    h.dst = SW_ADDR{id, m_own.port, m_own.ipv4};
    h.src = m_remote;
    h.length = uint32_t(m.size());
    std::vector<uint8_t> body = m;
    if (!m_host.Route(h, body)) {
      ch.RemoveListener(id);
      if (ch.listeners.empty()) {
        ch.Reset();
        return false;
      }
    }
  }
  return true;
}

// Sends queued messages in order until the queue is empty, the pass limit is reached, an image is
// missing or the listeners are gone. What remains is taken up by a later call, such as the one in
// CollectDue.
void COldPeerCore::DeliverChannel(unsigned c) {
  PeerChannel& ch = m_channels[c];
  if (ch.listeners.empty()) return;
  if (ch.state == kChannelFilled) {
    ch.state = kChannelIdle;
    // Marks the messages that waited for the fill. If three are queued now, those three get the
    // current time and a fourth added later keeps its own.
    ch.restampLeft = ch.queue.size();
  } else if (ch.state == kChannelDropped) {
    ch.state = kChannelIdle;
    ch.withoutImageLeft = ch.queue.size();
  } else if (ch.state != kChannelIdle) {
    return;  // a fill is running; the messages wait
  }
  if (ch.dropped) {
    // Told before what follows the gap: 'c' "disturbed" with the count.
    const uint32_t count = uint32_t(ch.dropped);
    ch.dropped = 0;
    if (!Status(c, PRO2_STATUS_SILENT, count)) return;
  }
  for (size_t passed = 0; !ch.queue.empty() && passed < kMessagesPerPass; ++passed) {
    const bool restamp = ch.restampLeft > 0, withoutImage = ch.withoutImageLeft > 0;
    // Works on a copy: if an image has to be read first, the message stays unchanged at the front
    // and is examined again after the fill.
    Pro2Message m = ch.queue.front();
    bool needsImage = false, withPart = false;
    switch (m[0]) {
      case 'c':
        needsImage = m.size() >= 5 && GetU32(&m[1]) == PRO2_STATUS_EVENTS;
        break;
      case 'm':
        needsImage = true;
        break;
      case 'l':
        withPart = needsImage = m.size() >= 4 && (m[3] == 1 || m[3] == 2);
        break;
      default:
        break;
    }
    if (needsImage && !withoutImage && !EnsureChannelImage(c)) return;
    const uint64_t now = m_host.NowFileTime();
    if (restamp && m.size() >= 8) {
      // The time is the last eight bytes, low half first: in a message of 20 bytes, bytes 12 to
      // 19.
      PutU32(&m[m.size() - 8], uint32_t(now));
      PutU32(&m[m.size() - 4], uint32_t(now >> 32));
    }
    if (withPart) {
      // Unpacks the block's position: m[1] = 0x65 and m[2] = 0x10 give network 1, node 3 and block
      // 5, and the part message then gets address 1 * 4 + 3 = 7. The part goes out ahead of the
      // message, with the same time; if the image has no such block, the message goes alone.
      const unsigned network = m[2] >> 4, node = m[1] >> 5, block = m[1] & 0x1F;
      if (const uint8_t* part = PeerImageBlock(ch, network, node, block))
        if (!FanOut(c, MakePartMessage(uint8_t(network * 4 + node), uint8_t(block), part,
                                       restamp ? now : GetU32(&m[5]) | uint64_t(GetU32(&m[9])) << 32)))
          return;
    }
    if (!FanOut(c, m)) return;
    // Removed only after FanOut succeeded. The counters fall along with the queue, so they always
    // refer to the messages at its front.
    ch.queue.pop_front();
    if (restamp) --ch.restampLeft;
    if (withoutImage) --ch.withoutImageLeft;
  }
}

// False means that a fill has just been started and delivery must stop. TakePacket resumes it when
// the last block is in, or CheckFills when the reads stay unanswered.
bool COldPeerCore::EnsureChannelImage(unsigned c) {
  PeerChannel& ch = m_channels[c];
  if (ch.image) return true;
  QueueImageRead(c, 0, 0x20);
  ch.state = kChannelFilling;
  return false;
}

}  // namespace older
