// The packet send queue writes what is posted in posting order, each header
// checksummed as it leaves; it refuses packets once stopped and frees what it
// still held; a drain waits for what was posted; a failed write ends its
// sender. The bytes are read back from a
// real pipe and checked with a checksum computed here from the header's
// rule (start 1; rotate right by one, add the byte; the checksum byte itself
// skipped), not with the product's reader.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/pipeio/PacketSendQueue.h"
#include "devicelink/pipeio/PipeIo.h"
#include "foundation/threads/InstanceProbe.h"  // ReadFileFull

namespace {

uint8_t HeaderSum(const uint8_t* h) {
  uint8_t s = 1;
  for (int i = 0; i < 27; ++i) {
    if (i == 2) continue;
    s = uint8_t(((s >> 1) | (s << 7)) + h[i]);
  }
  return s;
}

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Pipe {
  HANDLE read = nullptr, write = nullptr;
  Pipe() { CreatePipe(&read, &write, nullptr, 1 << 16); }
  ~Pipe() {
    if (read) CloseHandle(read);
    if (write) CloseHandle(write);
  }
};

TEST(PacketSendQueue, WritesInPostingOrderWithSealedHeaders) {
  Pipe pipe;
  ASSERT_TRUE(pipe.read);
  CPacketSendQueue queue([&](uint8_t* p) { return WriteHeapPacket(pipe.write, p) != FALSE; });
  ASSERT_TRUE(queue.Start());
  const int kPackets = 300;
  std::thread poster([&] {
    for (uint32_t n = 1; n <= kPackets; ++n) {
      PACKET_HEADER h = {};
      h.id = 0x0205;
      h.checksum = 0xEE;  // stale: the queue seals as the packet leaves
      h.sequence = n;
      h.length = n % 3 ? 4 : 0;  // some without a body
      uint32_t body = n * 7;
      EXPECT_TRUE(queue.Post(h, &body));
    }
  });
  for (uint32_t n = 1; n <= kPackets; ++n) {
    uint8_t h[27];
    ASSERT_TRUE(ReadFileFull(pipe.read, h, 27));
    EXPECT_EQ(h[2], HeaderSum(h)) << n;
    EXPECT_EQ(h[0] | (h[1] << 8), 0x0205);
    ASSERT_EQ(U32(h + 19), n) << "out of order";
    uint32_t length = U32(h + 23);
    ASSERT_EQ(length, n % 3 ? 4u : 0u);
    if (length) {
      uint8_t b[4];
      ASSERT_TRUE(ReadFileFull(pipe.read, b, 4));
      EXPECT_EQ(U32(b), n * 7);
    }
  }
  poster.join();
  queue.Stop();
}

TEST(PacketSendQueue, StopRefusesAndFreesWhatIsQueued) {
  std::atomic<int> written{0};
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CPacketSendQueue queue([&](uint8_t*) {
    WaitForSingleObject(gate, 5000);  // a slow pipe: the rest waits in the queue
    ++written;
    return true;
  });
  PACKET_HEADER h = {};
  EXPECT_FALSE(queue.Post(h, nullptr)) << "accepted before its sender ran";
  ASSERT_TRUE(queue.Start());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(queue.Post(h, nullptr));
  while (queue.Queued() == 5) Sleep(5);  // the sender took the first
  SetEvent(gate);
  queue.Stop();
  EXPECT_EQ(queue.Queued(), 0u);
  EXPECT_LE(written.load(), 5);
  EXPECT_FALSE(queue.Post(h, nullptr));
  // Started again it sends anew.
  const int before = written.load();
  ASSERT_TRUE(queue.Start());
  EXPECT_TRUE(queue.Post(h, nullptr));
  for (int i = 0; i < 400 && written.load() == before; ++i) Sleep(5);
  EXPECT_EQ(written.load(), before + 1);
  queue.Stop();
  CloseHandle(gate);
}

TEST(PacketSendQueue, DrainWaitsForWhatWasPostedButNotForADeadLink) {
  std::atomic<int> written{0};
  CPacketSendQueue slow([&](uint8_t*) {
    Sleep(20);  // a slow pipe
    ++written;
    return true;
  });
  ASSERT_TRUE(slow.Start());
  PACKET_HEADER h = {};
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(slow.Post(h, nullptr));
  EXPECT_TRUE(slow.Drain(10000));
  EXPECT_EQ(written.load(), 10);  // the last one written, not only taken
  EXPECT_TRUE(slow.Drain(0));     // nothing left
  slow.Stop();

  CPacketSendQueue dead([&](uint8_t*) { return false; });
  ASSERT_TRUE(dead.Start());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(dead.Post(h, nullptr));
  const DWORD start = GetTickCount();
  EXPECT_FALSE(dead.Drain(60000));
  EXPECT_LT(GetTickCount() - start, 30000u) << "waited for a sender that had ended";
  dead.Stop();
}

TEST(PacketSendQueue, AFailedWriteEndsTheSender) {
  std::atomic<int> calls{0};
  CPacketSendQueue queue([&](uint8_t*) {
    ++calls;
    return false;  // a dead link
  });
  ASSERT_TRUE(queue.Start());
  PACKET_HEADER h = {};
  EXPECT_TRUE(queue.Post(h, nullptr));
  for (int i = 0; i < 400 && calls.load() == 0; ++i) Sleep(5);
  EXPECT_TRUE(queue.Post(h, nullptr));  // queued, but nobody sends it any more
  Sleep(1700);                          // longer than the sender's idle wait
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(queue.Queued(), 1u);
  queue.Stop();
  EXPECT_EQ(queue.Queued(), 0u);
}

}  // namespace
