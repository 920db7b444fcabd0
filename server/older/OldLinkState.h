#pragma once
// The reliability layer of one older-protocol link: sequence numbers modulo
// 64, the frames sent and not yet acknowledged with their resends, the frames
// received and not yet taken, the request slots and the acknowledgement
// timer. Time comes from the caller (milliseconds of a free-running clock),
// so the rules run the same under test and on the wire. Plain code; the
// caller holds the link's frame lock around every call.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/older/OldFrame.h"

namespace older {

constexpr uint32_t kResendMs = 300;
constexpr uint32_t kAckSoonMs = 100;
constexpr uint32_t kIdleAckMs = 600000;
constexpr unsigned kMaxSends = 10;
constexpr size_t kMaxInFlight = 32;
constexpr unsigned kAckWindow = 31;
constexpr unsigned kRepeatWindow = 30;
// A slot whose request got no answer is not given to another request before
// the longest wait of any requester has passed, so that a late answer cannot
// reach the wrong requester.
constexpr uint32_t kLongestRequesterWaitMs = 60000;
// Unsequenced frames waiting in the received list beyond this are dropped.
constexpr size_t kMaxUnsequencedWaiting = 64;
// Client side: a request frame resent while nothing at all came from the
// server since its first send. After kProbeSends sends an info query asks
// whether the server still has the link; after kReconnectSends the link is
// taken for gone on the server's side (a server drops a link when its
// client's connect comes again, as a resend that crossed the answer does)
// and connected anew, the waiting frames carried over to the new link.
constexpr unsigned kProbeSends = 3;
constexpr unsigned kReconnectSends = 7;
// A sequenced frame given up leaves a gap that the server waits for with
// every later frame: unless an acknowledgement shows that the last send got
// through, the link connects anew once a resend time has passed.

constexpr uint16_t kRequesterImage = 0xFFFE;   // a request of the device image fill
constexpr uint16_t kRequesterSwitch = 0xFFFF;  // no client behind the frame

struct RequestSlot {
  uint32_t tag = 0;        // sequence number of the packet that became the request
  uint16_t requester = 0;  // client id, kRequesterImage or kRequesterSwitch
  uint32_t queuedAt = 0;
  bool awaiting = false;  // sent, no answer taken yet
};

class COldLinkState {
 public:
  COldLinkState(bool clientSide, uint32_t now);

  bool ClientSide() const { return m_clientSide; }
  bool Connected() const { return m_connected; }
  uint32_t OwnIpv4() const { return m_ownIpv4; }
  uint16_t OwnPort() const { return m_ownPort; }
  uint8_t ExpectedSequence() const { return m_expected; }

  // Client side: queues the connect request to the server's address.
  void StartClient(uint32_t remoteIpv4, uint16_t remotePort, uint32_t now);
  // Server side, from the client's connect frame: learns the address the
  // client used and queues the connect answer naming the client's address.
  void StartServer(const uint8_t* connectFrame, uint32_t sourceIpv4, uint16_t sourcePort, uint32_t now);
  // Client side: completes the handshake and gives the acknowledgement to
  // send at once; frames held for a new connection are due then. FALSE
  // when the handshake was complete already.
  bool OnConnectAnswer(const uint8_t* frame, Frame& ack, uint32_t now);
  // Server side: the client's connect frame once more, before anything else
  // of it came. A resend of the connect that made the link (it crossed the
  // answer): the answer to send again, and TRUE. FALSE for anything else,
  // which is a client that connects anew.
  bool RepeatsConnect(const uint8_t* connectFrame, Frame& answer) const;
  // Client side: how often the link was connected anew.
  unsigned Reconnects() const { return m_reconnects; }

  // Room for one more packet's frame (fewer than 32 unacknowledged or held).
  bool HasRoom() const { return m_unacked.size() + m_held.size() < kMaxInFlight; }
  // Numbers the frame, gives it a slot and makes it due at once. FALSE when
  // no slot is free (the frame is not queued).
  bool QueueFrame(Frame frame, uint32_t tag, uint16_t requester, uint32_t now);
  // The datagrams due now: sends and resends, and the idle acknowledgement.
  void CollectDue(uint32_t now, std::vector<Frame>& out);

  // Any checked frame of the peer (event frames too): the peer has the link.
  void Heard(uint32_t now);
  // A checked frame from the peer (not an event frame).
  void Receive(const uint8_t* frame, size_t length);
  // The next frame in order, taken out of the received list; FALSE when none
  // is ready yet.
  bool TakeNext(uint32_t now, Frame& out);

  const RequestSlot& Slot(unsigned slot) const { return m_slots[slot & 0x7F]; }
  // Unacknowledged info queries with their slots; they leave the list.
  std::vector<RequestSlot> TakeInfoQueries();
  // Client side: the clients' requests whose frame was given up since the
  // last call (sent ten times without an answer), for them to be told.
  std::vector<RequestSlot> TakeGivenUp();

  uint32_t LastReceive() const { return m_lastReceive; }
  void Touch(uint32_t now) { m_lastReceive = now; }

  size_t UnacknowledgedCount() const { return m_unacked.size(); }
  size_t ReceivedCount() const { return m_received.size(); }
  uint32_t AckDeadline() const { return m_ackDeadline; }

 private:
  struct Outgoing {
    Frame frame;
    uint32_t sendTime;
    unsigned sends;
    uint32_t firstSent = 0;
  };
  void SendFrame(Outgoing& o, uint32_t now, std::vector<Frame>& out);
  void PullAckDeadline(uint32_t now);
  void ApplyAcknowledgement();
  int FindFreeSlot(uint32_t now);
  // Whether a frame of this side waits for its acknowledgement or answer.
  static bool IsKept(const Frame& frame);
  bool HeardSince(uint32_t time) const;
  // Client side: the server no longer has the link; a new connect request,
  // the waiting frames held until it is answered.
  void Reconnect(uint32_t now);

  bool m_clientSide;
  bool m_connected = false;
  uint8_t m_sendSequence = 0;
  uint8_t m_expected = 0;
  uint8_t m_nextSlot = 1;
  uint32_t m_ackDeadline;
  uint32_t m_lastReceive;
  uint32_t m_ownIpv4 = 0;
  uint16_t m_ownPort = 0;
  bool m_haveAck = false;
  uint8_t m_ackSeen = 0;
  uint32_t m_remoteIpv4 = 0;  // client side: where the connect requests go
  uint16_t m_remotePort = 0;
  uint8_t m_connectSequence = 0;  // server side: of the connect that made the link
  Frame m_connectAnswer;          // server side: its answer as first sent
  bool m_receivedAny = false;     // server side: a frame after the connect
  bool m_heardAny = false;
  uint32_t m_lastHeard = 0;
  bool m_probed = false;  // a keep-alive asked since the server was last heard
  bool m_reconnecting = false;
  unsigned m_reconnects = 0;
  bool m_gapOpen = false;  // a sequenced frame was given up
  uint8_t m_gapSequence = 0;
  uint32_t m_gapSince = 0;
  std::vector<Frame> m_held;  // numbered only once the new connection stands
  std::vector<RequestSlot> m_givenUp;
  std::vector<Outgoing> m_unacked;
  std::vector<Frame> m_received;
  RequestSlot m_slots[128];
};

}  // namespace older
