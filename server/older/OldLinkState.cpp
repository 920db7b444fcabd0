/*
 * Keeps one link's frames in order over datagrams that can be lost, doubled or reordered.
 * QueueFrame gives a frame its slot and number and puts it in m_unacked; CollectDue sends it,
 * resends it and in the end gives it up. Receive stores arrivals in m_received, and TakeNext
 * applies the noted acknowledgement to m_unacked before it releases the next frame. m_expected
 * joins the two directions: it picks the frame to release, and the number before it goes out as
 * the acknowledgement. When the server stays silent, Reconnect parks the client's waiting frames
 * in m_held until OnConnectAnswer numbers them again.
 */
#include "server/older/OldLinkState.h"

namespace older {

namespace {
// The signed difference keeps this right when the clock wraps: now = 5 and deadline = 0xFFFFFFFB
// give 10, so the deadline has passed. It holds while the two lie less than 2^31 ms apart.
bool Reached(uint32_t now, uint32_t deadline) {
  return int32_t(now - deadline) >= 0;
}
uint32_t U32At(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
}  // namespace

COldLinkState::COldLinkState(bool clientSide, uint32_t now)
    : m_clientSide(clientSide), m_ackDeadline(now + kIdleAckMs), m_lastReceive(now) {}

void COldLinkState::StartClient(uint32_t remoteIpv4, uint16_t remotePort, uint32_t now) {
  m_remoteIpv4 = remoteIpv4;
  m_remotePort = remotePort;
  QueueFrame(BuildConnectFrame(true, remoteIpv4, remotePort), 0, 1, now);
}

// Reads bytes 0 to 9 of the connect frame, so the caller must have checked its length.
void COldLinkState::StartServer(const uint8_t* connect, uint32_t sourceIpv4, uint16_t sourcePort,
                                uint32_t now) {
  m_ownIpv4 = U32At(connect + 4);
  m_ownPort = uint16_t(connect[8] | (connect[9] << 8));
  m_connected = true;
  m_expected = SeqAdd(connect[0], 1);
  m_connectSequence = connect[0];
  QueueFrame(BuildConnectFrame(false, sourceIpv4, sourcePort), 0, kRequesterSwitch, now);
  // Copied before the first send: the sequence number and slot are set by now, but the
  // acknowledgement and checksum are not, so RepeatsConnect fills those in.
  if (!m_unacked.empty()) m_connectAnswer = m_unacked.back().frame;
}

bool COldLinkState::OnConnectAnswer(const uint8_t* frame, Frame& ack, uint32_t now) {
  if (m_connected) return false;
  m_ownIpv4 = U32At(frame + 4);
  m_ownPort = uint16_t(frame[8] | (frame[9] << 8));
  m_connected = true;
  m_expected = SeqAdd(frame[0], 1);
  // The answer settles the connect request, which must not be resent.
  m_unacked.clear();
  Heard(now);
  if (m_reconnecting) {
    // What waited for the new connection goes now, numbered on it.
    m_reconnecting = false;
    for (Frame& f : m_held) {
      if (IsSequencedFrame(f.data())) {
        f[0] = m_sendSequence;
        m_sendSequence = SeqAdd(m_sendSequence, 1);
      }
      // A send time 301 ms back makes the frame due in the next CollectDue, since that skips
      // frames younger than kResendMs.
      m_unacked.push_back(Outgoing{std::move(f), now - (kResendMs + 1), 0});
    }
    m_held.clear();
  }
  // Acknowledges the answer itself: with sequence 63 m_expected became 0, and SeqAdd(0, -1) gives
  // 63 again.
  ack = BuildAckFrame(SeqAdd(m_expected, -1), kRequestBit);
  return true;
}

bool COldLinkState::RepeatsConnect(const uint8_t* connect, Frame& answer) const {
  if (m_clientSide || m_receivedAny || connect[0] != m_connectSequence || m_connectAnswer.empty())
    return false;
  answer = m_connectAnswer;
  answer[1] = SeqAdd(m_expected, -1);
  FinishOldFrame(answer);
  return true;
}

// Info queries carry no sequence number, so no acknowledgement can clear them; they are kept until
// TakeInfoQueries removes them or their sends run out. Frames that are not kept leave the list
// after one send.
bool COldLinkState::IsKept(const Frame& f) {
  return IsSequencedFrame(f.data()) || f[3] == kFrameInfo;
}

void COldLinkState::Heard(uint32_t now) {
  m_heardAny = true;
  m_lastHeard = now;
  m_probed = false;
}

bool COldLinkState::HeardSince(uint32_t time) const {
  return m_heardAny && int32_t(m_lastHeard - time) > 0;
}

// The send numbering is not reset: the new connect request takes the next number, and the server's
// StartServer begins its expectation from whatever number the connect carries.
void COldLinkState::Reconnect(uint32_t now) {
  m_connected = false;
  m_reconnecting = true;
  ++m_reconnects;
  std::vector<Outgoing> waiting;
  waiting.swap(m_unacked);
  // An older connect request is left out because a new one is queued below. The others keep their
  // slot byte, so their answers still find the requester.
  for (Outgoing& o : waiting)
    if (o.frame[3] != kFrameConnect && IsKept(o.frame)) m_held.push_back(std::move(o.frame));
  // What the server's old link still had in flight means nothing on the new one.
  m_received.clear();
  m_haveAck = false;
  m_probed = false;
  m_gapOpen = false;
  QueueFrame(BuildConnectFrame(true, m_remoteIpv4, m_remotePort), 0, 1, now);
}

// Searches round robin from m_nextSlot through slots 1 to 127; slot 0 is not handed out. With
// m_nextSlot = 127 the first two tries are 127 and 1.
int COldLinkState::FindFreeSlot(uint32_t now) {
  for (unsigned i = 0; i < 127; ++i) {
    unsigned s = (m_nextSlot - 1 + i) % 127 + 1;
    const RequestSlot& slot = m_slots[s];
    if (!slot.awaiting || now - slot.queuedAt >= kLongestRequesterWaitMs) return int(s);
  }
  return -1;
}

bool COldLinkState::QueueFrame(Frame f, uint32_t tag, uint16_t requester, uint32_t now) {
  if (f.size() < 5) return false;
  unsigned slot;
  if (m_clientSide) {
    // The slot is found before a sequence number is spent. A number used up by a frame that is
    // never sent would leave the peer waiting at the gap.
    int free = FindFreeSlot(now);
    if (free < 0) return false;
    slot = unsigned(free);
    RequestSlot& s = m_slots[slot];
    s.tag = tag;
    s.requester = requester;
    s.queuedAt = now;
    // Requests without an answer of their own leave their slot free.
    s.awaiting = f[3] != kFrameConnect && f[3] != kFrameClientDisconnect;
    f[2] = uint8_t(kRequestBit | slot);
    m_nextSlot = uint8_t(slot % 127 + 1);
    if (m_reconnecting && f[3] != kFrameConnect) {
      // Numbered when the new connection stands; what need not wait is not kept.
      if (IsKept(f)) m_held.push_back(std::move(f));
      return true;
    }
  } else {
    // The server's answer goes back in the slot of the request, which is the low seven bits of the
    // tag: tag 0x185 gives slot 5.
    slot = tag & 0x7F;
    f[2] = uint8_t(slot);
  }
  if (IsSequencedFrame(f.data())) {
    f[0] = m_sendSequence;
    m_sendSequence = SeqAdd(m_sendSequence, 1);
  } else {
    f[0] = kUnsequenced;
  }
  m_unacked.push_back(Outgoing{std::move(f), now - (kResendMs + 1), 0});
  return true;
}

void COldLinkState::SendFrame(Outgoing& o, uint32_t now, std::vector<Frame>& out) {
  // Each frame sent carries the acknowledgement, so the timer for a separate one starts over.
  m_ackDeadline = now + kIdleAckMs;
  o.frame[1] = SeqAdd(m_expected, -1);
  // The checksum must follow the acknowledgement byte, which can differ from one resend to the
  // next.
  FinishOldFrame(o.frame);
  o.sendTime = now;
  if (o.sends++ == 0) o.firstSent = now;
  out.push_back(o.frame);
}

void COldLinkState::CollectDue(uint32_t now, std::vector<Frame>& out) {
  if (m_clientSide && m_connected && m_gapOpen && now - m_gapSince >= kResendMs) {
    Reconnect(now);
    // Runs again to send the new connect request at once. It cannot recurse further, because
    // Reconnect has cleared m_connected.
    CollectDue(now, out);
    return;
  }
  bool probe = false;
  for (size_t i = 0; i < m_unacked.size();) {
    Outgoing& o = m_unacked[i];
    if (now - o.sendTime < kResendMs) {
      ++i;
      continue;
    }
    const bool kept = IsKept(o.frame);
    // Counts sends that met with complete silence. With a pass every 300 ms from the first send at
    // 0, the fourth send at 900 sets off the probe, and at 2100, after seven sends, the link is
    // connected anew.
    if (m_clientSide && m_connected && kept && o.sends > 0 && !HeardSince(o.firstSent)) {
      if (o.sends >= kReconnectSends) {
        Reconnect(now);
        CollectDue(now, out);  // the new connect request
        return;
      }
      if (o.sends >= kProbeSends && !m_probed) probe = true;
    }
    SendFrame(o, now, out);
    // The tenth send is still in out when the frame is dropped here, so an acknowledgement for it
    // may yet arrive; ApplyAcknowledgement then closes the gap.
    if (!kept || o.sends >= kMaxSends) {
      const RequestSlot& slot = m_slots[SlotOf(o.frame.data())];
      if (kept && m_clientSide && o.frame[3] != kFrameConnect && slot.requester < kRequesterImage)
        m_givenUp.push_back(slot);
      if (kept && m_clientSide && m_connected && !m_gapOpen && o.frame[0] != kUnsequenced) {
        m_gapOpen = true;
        m_gapSequence = o.frame[0];
        m_gapSince = now;
      }
      m_unacked.erase(m_unacked.begin() + long(i));
    } else {
      ++i;
    }
  }
  // Only a server that still has the link answers an info query in a slot,
  // and an unsequenced one passes a frame it still waits for.
  if (probe && QueueFrame(BuildInfoQueryFrame(0), 0, kRequesterSwitch, now)) {
    m_probed = true;
    SendFrame(m_unacked.back(), now, out);
  }
  // Any frame sent above has moved the deadline on, so a separate acknowledgement goes out when
  // there was none to carry it.
  if (Reached(now, m_ackDeadline)) {
    m_ackDeadline = now + kIdleAckMs;
    out.push_back(BuildAckFrame(SeqAdd(m_expected, -1), m_clientSide ? kRequestBit : 0));
  }
}

void COldLinkState::Receive(const uint8_t* f, size_t length) {
  if (length < 5) return;
  if (!m_clientSide && (f[3] != kFrameAck || f[0] == kUnsequenced)) m_receivedAny = true;
  if (f[1] != kUnsequenced) {
    // The acknowledgement that lies furthest ahead counts.
    if (!m_haveAck || SeqDistance(f[1], m_ackSeen) > 32) m_ackSeen = f[1];
    m_haveAck = true;
  }
  const uint8_t seq = f[0];
  if (f[3] == kFrameAck && seq != kUnsequenced) return;  // carries nothing else
  size_t unsequenced = 0;
  for (const Frame& r : m_received) {
    if (seq != kUnsequenced && r[0] == seq) return;  // one copy per sequence number
    if (r[0] == kUnsequenced) ++unsequenced;
  }
  if (seq == kUnsequenced && unsequenced >= kMaxUnsequencedWaiting) return;
  m_received.emplace_back(f, f + length);
}

// One acknowledgement covers the frames up to its number. With m_ackSeen = 3, sequence 62 is 5
// behind and is erased; sequence 4 gives distance 63 and stays.
void COldLinkState::ApplyAcknowledgement() {
  if (!m_haveAck) return;
  m_haveAck = false;
  if (m_gapOpen && SeqDistance(m_gapSequence, m_ackSeen) <= kAckWindow) m_gapOpen = false;
  for (size_t i = 0; i < m_unacked.size();) {
    const uint8_t seq = m_unacked[i].frame[0];
    if (seq != kUnsequenced && SeqDistance(seq, m_ackSeen) <= kAckWindow)
      m_unacked.erase(m_unacked.begin() + long(i));
    else
      ++i;
  }
}

void COldLinkState::PullAckDeadline(uint32_t now) {
  // Moves the deadline earlier but not later, so a stream of arriving frames cannot keep putting
  // the acknowledgement off.
  if (!Reached(now + kAckSoonMs, m_ackDeadline)) m_ackDeadline = now + kAckSoonMs;
}

bool COldLinkState::TakeNext(uint32_t now, Frame& out) {
  ApplyAcknowledgement();
  const uint8_t last = SeqAdd(m_expected, -1);
  for (size_t i = 0; i < m_received.size();) {
    const Frame& r = m_received[i];
    const uint8_t seq = r[0];
    // With m_expected = 5 the numbers 38 to 63 and 0 to 4 count as already taken; the rest may
    // still be ahead and stay in the list.
    const bool repetition = seq != kUnsequenced && SeqDistance(seq, last) <= kRepeatWindow;
    if (repetition || (r[3] == kFrameAck && seq != kUnsequenced)) {
      // A repetition suggests that the peer missed the acknowledgement, so it is told again soon.
      if (repetition && IsSequencedFrame(r.data())) PullAckDeadline(now);
      m_received.erase(m_received.begin() + long(i));
    } else {
      ++i;
    }
  }
  for (size_t i = m_received.size(); i-- > 0;) {
    const uint8_t seq = m_received[i][0];
    // Unsequenced frames are ready at once; a sequenced one waits until the numbers before it have
    // been taken.
    if (seq != kUnsequenced && seq != m_expected) continue;
    out = std::move(m_received[i]);
    m_received.erase(m_received.begin() + long(i));
    if (seq != kUnsequenced) {
      m_expected = SeqAdd(m_expected, 1);
      if (IsSequencedFrame(out.data())) PullAckDeadline(now);
    }
    // Only the awaiting flag is cleared. Tag and requester stay in the slot, so the caller can
    // still look up whom the answer is for.
    if (m_clientSide && !IsRequestFrame(out.data())) m_slots[SlotOf(out.data())].awaiting = false;
    return true;
  }
  return false;
}

std::vector<RequestSlot> COldLinkState::TakeGivenUp() {
  std::vector<RequestSlot> out;
  out.swap(m_givenUp);
  return out;
}

std::vector<RequestSlot> COldLinkState::TakeInfoQueries() {
  std::vector<RequestSlot> out;
  // A single info answer serves all queries outstanding, so each one leaves the list and frees its
  // slot here.
  for (size_t i = 0; i < m_unacked.size();) {
    if (m_unacked[i].frame[3] == kFrameInfo) {
      RequestSlot& s = m_slots[SlotOf(m_unacked[i].frame.data())];
      out.push_back(s);
      s.awaiting = false;
      m_unacked.erase(m_unacked.begin() + long(i));
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace older
