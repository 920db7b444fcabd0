#pragma once
// An older-protocol link's core on the client side with a host that records
// what it routes and sends, a clock the test turns, and a machine behind the
// far server that answers block reads and writes from a memory of its own.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "devicelink/protocol/BlockFraming.h"
#include "server/older/OldPeerCore.h"

namespace oldertest {

using namespace older;

struct Routed {
  PACKET_HEADER header;
  std::vector<uint8_t> body;
};

class CRecordingHost : public COldPeerHost {
 public:
  bool Route(PACKET_HEADER& h, std::vector<uint8_t>& body) override {
    if (gone.count(uint16_t(h.dst.id))) return false;
    routed.push_back(Routed{h, body});
    return true;
  }
  void SendNow(const Frame& f) override { sentNow.push_back(f); }
  uint32_t NowMs() override { return now; }
  uint64_t NowFileTime() override { return 0x01D0000000000000ull + now * 10000ull; }
  Frame OwnInfoAnswer() override { return Frame(103, 0); }
  uint32_t DeviceDateTime() override { return 0x7E9C5A3Bu; }
  bool LoadImageCache(unsigned com, std::vector<uint8_t>& image) override {
    auto it = cache.find(com);
    if (it == cache.end()) return false;
    image = it->second;
    return true;
  }
  bool SaveImageCache(unsigned com, const uint8_t* image, size_t size) override {
    cache[com].assign(image, image + size);
    return true;
  }
  void RequestFailed(uint16_t requester, uint32_t tag) override { failed.push_back({requester, tag}); }

  // The messages routed to one listener, as kind letters.
  std::string KindsFor(uint16_t listener) const {
    std::string s;
    for (const Routed& r : routed)
      if (r.header.dst.id == listener && (r.header.id & 0xFF00) == 0x4000) s += char(r.body[0]);
    return s;
  }
  // The 'c' codes routed to a listener.
  std::vector<uint32_t> StatusCodesFor(uint16_t listener) const {
    std::vector<uint32_t> out;
    for (const Routed& r : routed)
      if (r.header.dst.id == listener && (r.header.id & 0xFF00) == 0x4000 && r.body[0] == 'c')
        out.push_back(GetU32(&r.body[1]));
    return out;
  }

  uint32_t now = 1000;
  std::vector<Routed> routed;
  std::vector<Frame> sentNow;
  std::map<unsigned, std::vector<uint8_t>> cache;
  std::map<uint16_t, bool> gone;
  std::vector<std::pair<uint16_t, uint32_t>> failed;  // requester, tag
};

// The memory of the machines behind one port of the far server.
struct CFarMachine {
  bool severalNetworks = false;
  std::map<std::pair<unsigned, unsigned>, std::vector<uint8_t>> blocks;  // (address index, block)
  std::vector<uint8_t> address8 = std::vector<uint8_t>(256, 0x88);
  std::vector<uint8_t> ident = std::vector<uint8_t>(256, 0);
  std::vector<std::string> reads;  // "n.d.b", "8", "id"
  std::vector<Frame> writes;

  std::vector<uint8_t>& Block(unsigned network, unsigned node, unsigned block) {
    auto& b = blocks[{network * 4 + node, block}];
    if (b.empty()) b.assign(256, 0);
    return b;
  }
  void MarkUsed(unsigned network, unsigned node, unsigned block) {
    Block(network, node, 0)[96 + block] |= 0x80;
    Block(network, node, block)[14] = 1;
  }
};

// Plays the far server for the frames the core sends: acknowledges and
// answers reads and writes in order.
class CFarServer {
 public:
  explicit CFarServer(CFarMachine& machine) : m_machine(machine) {}

  // Answers for the frames the client sent, delivered to the core.
  void Serve(COldPeerCore& core, const std::vector<Frame>& sent) {
    for (const Frame& f : sent) {
      if (f[0] != kUnsequenced && IsSequencedFrame(f.data())) {
        if (f[0] != m_nextIn) continue;  // a resend of what was answered
        m_lastIn = f[0];
        m_nextIn = SeqAdd(m_nextIn, 1);
      }
      Frame answer;
      if (ChannelKind(f[3]) == kChannelRead && IsRequestFrame(f.data()) && unansweredReads > 0) {
        --unansweredReads;  // taken and acknowledged, never answered
        Frame ack = BuildAckFrame(m_lastIn, 0);
        core.OnFrame(ack.data(), ack.size());
        continue;
      }
      if (ChannelKind(f[3]) == kChannelRead && IsRequestFrame(f.data()))
        answer = ReadAnswer(f);
      else if (ChannelKind(f[3]) == kChannelWrite && IsRequestFrame(f.data()))
        answer = WriteAnswer(f);
      else if (ChannelKind(f[3]) == kChannelLogOn && IsRequestFrame(f.data()))
        answer = LogOnAnswer(f);
      else if (ChannelKind(f[3]) == kChannelLogOff && IsRequestFrame(f.data())) {
        answer = MakeFrame(f[3], 0, 7);
        answer[4] = 1;
        ++logOffs;
      } else
        continue;
      answer[0] = m_sequence;
      m_sequence = SeqAdd(m_sequence, 1);
      answer[1] = m_lastIn;
      answer[2] = uint8_t(f[2] & 0x7F);
      FinishOldFrame(answer);
      core.OnFrame(answer.data(), answer.size());
    }
  }
  void SetSequence(uint8_t s) { m_sequence = s; }
  // An event frame of channel c with the given records.
  static Frame Events(unsigned c, uint8_t sequence, std::initializer_list<std::vector<uint8_t>> records) {
    Frame f = {sequence, 0, 0, uint8_t(kChannelEvents + c)};
    for (const auto& r : records) f.insert(f.end(), r.begin(), r.end());
    f.push_back(0);
    FinishOldFrame(f);
    return f;
  }

  uint8_t logOnResult = 1;
  int logOffs = 0;
  int unansweredReads = 0;  // the next reads that get no answer

 private:
  Frame ReadAnswer(const Frame& f) {
    const uint8_t a = f[6], blockByte = f[7];
    std::vector<uint8_t> data(256, 0);
    unsigned network = 0, node = a;
    if (a >= 0x40 && a <= 0x7F) network = (a - 0x40) / 4u, node = (a - 0x40) % 4u;
    if (blockByte == 0x18) {
      data = m_machine.ident;
      m_machine.reads.push_back("id");
    } else if (a == 8) {
      data = m_machine.address8;
      m_machine.reads.push_back("8");
    } else {
      data = m_machine.Block(network, node, blockByte - 0x20u);
      m_machine.reads.push_back(std::to_string(network) + "." + std::to_string(node) + "." +
                                std::to_string(blockByte - 0x20));
    }
    Frame r = BuildReadAnswerFrame(ChannelOf(f[3]) + 1, BlockAddress{f[4], f[5], f[6], f[7]}, data.data(), 0);
    r[265] = m_machine.severalNetworks ? 1 : 0;
    return r;
  }
  Frame LogOnAnswer(const Frame& f) {
    Frame r = MakeFrame(f[3], 0, 43);
    PutU16(&r[4], 0x0123);
    PutU32(&r[6], 77);
    r[10] = logOnResult;
    std::memcpy(&r[12], "Z4x 5000   ", 11);
    return r;
  }
  Frame WriteAnswer(const Frame& f) {
    m_machine.writes.push_back(f);
    if (f[7] == 0xA0) {  // block 0 written back
      const uint8_t a = f[6];
      unsigned network = 0, node = a;
      if (a >= 0x40 && a <= 0x7F) network = (a - 0x40) / 4u, node = (a - 0x40) % 4u;
      m_machine.Block(network, node, 0).assign(f.begin() + 8, f.begin() + 264);
    }
    return BuildWriteAnswerFrame(ChannelOf(f[3]) + 1, BlockAddress{f[4], f[5], f[6], f[7]}, 0);
  }

  CFarMachine& m_machine;
  uint8_t m_sequence = 1;
  uint8_t m_lastIn = 0;
  uint8_t m_nextIn = 1;  // the client's connect request was its frame 0
};

// A client-side core whose handshake is done (the server's connect answer
// was its frame 0).
struct CLinkedCore {
  CRecordingHost host;
  COldPeerCore core{host, SW_ADDR{0, 40000, 0x0100000A}, SW_ADDR{0xFFFF, 5551, 0x0200000A}};
  CLinkedCore() {
    core.StartClient(host.now);
    Frame answer = BuildConnectFrame(false, 0x0100000A, 40000);
    answer[0] = 0;
    FinishOldFrame(answer);
    core.OnConnectAnswer(answer.data());
    host.sentNow.clear();
  }
  std::vector<Frame> Due() {
    std::vector<Frame> out;
    core.CollectDue(out);
    return out;
  }
  // Turns the clock, sends what is due to the far server and takes what
  // comes back, until nothing more moves.
  void Run(CFarServer& far, int rounds = 2000) {
    PACKET_HEADER h;
    std::vector<uint8_t> body;
    for (int i = 0; i < rounds; ++i) {
      auto out = Due();
      far.Serve(core, out);
      bool any = !out.empty();
      while (core.TakePacket(h, body)) {
        packets.push_back(Routed{h, body});
        any = true;
      }
      host.now += 10;
      if (!any && core.State().UnacknowledgedCount() == 0) break;
    }
  }
  std::vector<Routed> packets;
};

}  // namespace oldertest
