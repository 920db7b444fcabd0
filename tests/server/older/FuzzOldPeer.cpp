// A far server sending anything: the input is cut into frames (a length
// byte, then the frame) that reach a client-side link with listeners on
// every channel and a fill running, as the UDP thread hands them over. Event
// records, log-on answers, info answers and read answers for the image fill
// are all parsed; nothing loops, nothing reads past a frame.
#include <cstring>
#include <vector>

#include "devicelink/protocol/BlockFraming.h"
#include "server/older/OldPeerCore.h"
#include "server/rules/Discovery.h"

using namespace older;

namespace {

class CQuietHost : public COldPeerHost {
 public:
  bool Route(PACKET_HEADER&, std::vector<uint8_t>&) override { return true; }
  void SendNow(const Frame&) override {}
  uint32_t NowMs() override { return now += 7; }
  uint64_t NowFileTime() override { return now; }
  Frame OwnInfoAnswer() override { return Frame(103, 0); }
  uint32_t DeviceDateTime() override { return 0; }
  bool LoadImageCache(unsigned, std::vector<uint8_t>&) override { return false; }
  bool SaveImageCache(unsigned, const uint8_t*, size_t) override { return true; }
  void RequestFailed(uint16_t, uint32_t) override {}
  uint32_t now = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQuietHost host;
  COldPeerCore core(host, SW_ADDR{0, 1, 2}, SW_ADDR{0xFFFF, 3, 4});
  core.StartClient(0);
  Frame answer = BuildConnectFrame(false, 0, 0);
  answer[0] = 0;
  FinishOldFrame(answer);
  core.OnConnectAnswer(answer.data());
  for (unsigned c = 0; c < kMaxChannels; ++c) {
    core.Channel(c).listeners = {5, 6};
    core.EnsureChannelImage(c);  // a fill runs, its requests in slots
  }
  PACKET_HEADER h;
  std::vector<uint8_t> body;
  std::vector<Frame> due;
  size_t at = 0;
  while (at < size) {
    size_t n = data[at++];
    if (n > size - at) n = size - at;
    std::vector<uint8_t> f(data + at, data + at + n);
    at += n;
    if (!CheckOldFrame(f.data(), f.size())) {
      if (f.size() < 5) continue;
      f.back() = OldFrameChecksum(f.data(), f.size() - 1);  // let checksum-only faults through
      if (!CheckOldFrame(f.data(), f.size())) continue;
    }
    core.OnFrame(f.data(), f.size());
    while (core.TakePacket(h, body))
      if (h.length != body.size()) __builtin_trap();
    due.clear();
    core.CollectDue(due);
  }
  return 0;
}
