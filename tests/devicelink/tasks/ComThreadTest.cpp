// The task thread of a COM port against the simulated USB machine through a
// pipe client and the real server object: tasks and their completion, the
// retries and the write cache counted in the simulator's log, status texts
// at the status target, a whole device received and sent, and a group
// directory written only where the sender changed it.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/remote/RemoteComPort.h"
#include "foundation/lists/ListHost.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "server/tasks/PortTaskThreads.h"
#include "tests/devicelink/remote/Bridge.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/devicelink/tasks/GoodPart.h"
#include "tests/devicelink/tasks/TaskCollector.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/record/GasTable.h"
#include "welddata/record/RecordOps.h"

namespace {

using porttask::ImageSlotOffset;
using namespace tasktest;

const uint8_t kSingle[3] = {0, 0, 0};

class ComThread : public testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    bridge = std::make_unique<Bridge>();
    SetServerPipeName(bridge->PipeName().c_str());
    new CZ4ToolClient;
    identBefore = SimBlock(0, 24);
    thread = MakePortTaskThread(0, 0, com);
    ASSERT_TRUE(thread->PostInitCom(com, 7, collector.Hwnd(), 0, 0));
    ASSERT_TRUE(collector.Until([&] { return !collector.m_finished.empty(); }, 20000));
    ASSERT_EQ(collector.m_finished[0].size(), 306u);
    ASSERT_EQ(reinterpret_cast<const Z4_COM_TASK*>(collector.m_finished[0].data())->success, 7);  // the USB port type the server found
    collector.m_finished.clear();
  }
  void TearDown() override {
    if (!com) return;
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    thread.reset();
    CZ4ToolClient::DestroyGlobal();
    bridge.reset();
    SetServerPipeName(nullptr);
    PutBlock(0, 24, identBefore.data());
  }
  const Z4_COM_TASK* Run(uint32_t id, DWORD ms = 60000) {
    const std::vector<uint8_t>* t = collector.Finished(id, ms);
    return t ? reinterpret_cast<const Z4_COM_TASK*>(t->data()) : nullptr;
  }
  unsigned com = 0;
  Collector collector;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<Z4_COM_Thread> thread;
  std::vector<uint8_t> identBefore;
};

TEST_F(ComThread, PartsAreReceivedAndAnIdenticalWriteIsSentOnce) {
  const Z4_COM_TASK* t = Run(thread->PostReceivePart(kSingle, 0, 1, 5, collector.Hwnd(), 11));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->success, 1) << int(t->error);
  std::vector<uint8_t> expected = SimBlock(1, 0x25);
  SyncRecordType(expected.data());
  EXPECT_EQ(std::vector<uint8_t>(t->block, t->block + 256), expected);
  EXPECT_EQ(+t->param1, 11u);
  EXPECT_EQ(+t->version, 650);

  Rec part = GoodPart(1);
  ClearLog();
  t = Run(thread->PostSendPart(kSingle, 0, 1, 5, part.b, collector.Hwnd(), 1));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->success, 1) << int(t->error);
  EXPECT_EQ(SimBlock(1, 0x25), std::vector<uint8_t>(part.b, part.b + 256));
  t = Run(thread->PostSendPart(kSingle, 0, 1, 5, part.b, collector.Hwnd(), 2));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->success, 1);
  // A send is written even when this thread wrote the same bytes before:
  // the machine may have changed since (its panel, another program).
  EXPECT_EQ(CountLog("write", 0x25, 1), 2);

  // The machine's content changed behind the thread's back; the same send puts the part back.
  Rec other = GoodPart(2);
  PutBlock(1, 0x25, other.b);
  t = Run(thread->PostSendPart(kSingle, 0, 1, 5, part.b, collector.Hwnd(), 4));
  ASSERT_TRUE(t);
  EXPECT_EQ(CountLog("write", 0x25, 1), 3);
  EXPECT_EQ(SimBlock(1, 0x25), std::vector<uint8_t>(part.b, part.b + 256));

  // An empty slot is no part.
  std::vector<uint8_t> ff(256, 0xFF);
  PutBlock(2, 0x23, ff.data());
  t = Run(thread->PostReceivePart(kSingle, 0, 2, 3, collector.Hwnd(), 5));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->success, 0);
  EXPECT_EQ(t->error, Z4_ERR_PART_INVALID);
}

TEST_F(ComThread, RetriesDependOnTheErrorAndFailuresAreShownWithThePort) {
  struct Case {
    const char* fault;
    uint8_t error;
    int reads;
  } cases[] = {{"badsum", Z4_ERR_CHECKSUM, 5}, {"lose", Z4_ERR_TIMEOUT, 2}};
  for (const Case& c : cases) {
    // The identification block is fresh, so the only reads are the part's.
    ASSERT_TRUE(Run(thread->PostReceivePart(kSingle, 0, 0, 2, collector.Hwnd(), 1)));
    collector.m_errors.clear();
    ClearLog();
    z4sim::Ask(std::string("{\"cmd\": \"fault\", \"kind\": \"") + c.fault + "\", \"count\": 5}");
    const Z4_COM_TASK* t = Run(thread->PostReceivePart(kSingle, 0, 0, 3, collector.Hwnd(), 2));
    z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
    ASSERT_TRUE(t) << c.fault;
    EXPECT_EQ(t->success, 0) << c.fault;
    EXPECT_EQ(t->error, c.error) << c.fault;
    EXPECT_EQ(CountLog("read", 0x23), c.reads) << c.fault;
    ASSERT_TRUE(collector.Until([&] { return !collector.m_errors.empty(); }, 5000)) << c.fault;
    std::wstring expected = std::wstring(L"COM") + std::to_wstring(com) + L": " +
                            Z4ComErrorText(c.error);
    const std::wstring& shown = collector.m_errors.back();
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected) << c.fault;
    // A port of this computer is named as its tree node is.
    EXPECT_EQ(shown, expected) << c.fault;
  }
  // A '%' in a text is shown once.
  collector.m_errors.clear();
  thread->ReportError(1, L"50% of 100%");
  ASSERT_TRUE(collector.Until([&] { return !collector.m_errors.empty(); }, 5000));
  EXPECT_EQ(collector.m_errors.back(), L"COM" + std::to_wstring(com) + L": 50% of 100%");
}

TEST_F(ComThread, APortOfAnotherComputerIsNamedWithItsServerFirst) {
  // 127.0.0.2 port 5599: a loopback server nobody asks; reporting sends nothing.
  std::unique_ptr<Z4_COM_Thread> remote = MakePortTaskThread(0x0200007F, 5599, 4);
  collector.m_errors.clear();
  remote->ReportError(1, L"gone");
  ASSERT_TRUE(collector.Until([&] { return !collector.m_errors.empty(); }, 5000));
  EXPECT_EQ(collector.m_errors.back(), L"127.0.0.2:5599 COM4: gone");
}

TEST_F(ComThread, AWaitingPosterOfAReplacedTaskLearnsIt) {
  // The worker is busy with a whole device meanwhile.
  uint32_t busy = thread->PostReceiveDevice(kSingle, collector.Hwnd(), 1);
  ASSERT_NE(busy, 0u);
  uint32_t first = thread->PostReceivePart(kSingle, 0, 0, 4, nullptr, 7);
  uint32_t second = thread->PostReceivePart(kSingle, 0, 0, 4, nullptr, 7);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(thread->WaitTask(first, 1000, nullptr), Z4_COM_Thread::WaitResult::kReplaced);
  QueuedTask done;
  EXPECT_EQ(thread->WaitTask(second, 60000, &done), Z4_COM_Thread::WaitResult::kDone);
  ASSERT_TRUE(done.bytes);
  EXPECT_EQ(done.Head()->success, 1) << "error " << done.Head()->error;
  // The finished record was taken out: the queue keeps nothing of it.
  EXPECT_EQ(thread->WaitTask(second, 0, nullptr), Z4_COM_Thread::WaitResult::kUnknown);
  EXPECT_TRUE(Run(busy));
}

// A running task replaced by a duplicate: its poster learns it and closes
// the task's event; when the worker ends the replaced run it sets no event,
// not even one that got the closed one's handle value meanwhile.
TEST_F(ComThread, TheEndOfAReplacedRunSetsNoEventOfAnybodyElse) {
  // The first run reads at the line's real rate (about ten seconds for the
  // whole device): the duplicate is certain to meet it running, however
  // busy the computer is.
  const std::string paced = z4sim::Ask("{\"cmd\": \"pace\", \"speed\": 1}");
  const std::string before = z4sim::Field(paced, "speed");
  ASSERT_FALSE(before.empty()) << paced;
  uint32_t first = thread->PostReceiveDevice(kSingle, nullptr, 1);
  ASSERT_NE(first, 0u);
  Sleep(300);  // well inside the reads of the whole device
  uint32_t second = thread->PostReceiveDevice(kSingle, nullptr, 1);
  ASSERT_NE(second, 0u);
  const Z4_COM_Thread::WaitResult replaced = thread->WaitTask(first, 1000, nullptr);
  z4sim::Ask("{\"cmd\": \"pace\", \"speed\": " + before + "}");
  ASSERT_EQ(replaced, Z4_COM_Thread::WaitResult::kReplaced);
  // Events made now take the freed handle values first.
  std::vector<HANDLE> others;
  for (int i = 0; i < 8; ++i) others.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  QueuedTask done;
  EXPECT_EQ(thread->WaitTask(second, 120000, &done), Z4_COM_Thread::WaitResult::kDone);
  for (HANDLE e : others) {
    EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(e);
  }
}

TEST_F(ComThread, AWholeDeviceIsReceivedAndSentBack) {
  const std::vector<uint8_t>* r = collector.Finished(thread->PostReceiveDevice(kSingle, collector.Hwnd(), 1));
  ASSERT_TRUE(r);
  const Z4_COM_TASK* t = reinterpret_cast<const Z4_COM_TASK*>(r->data());
  ASSERT_EQ(t->success, 1) << int(t->error);
  std::vector<uint8_t> image(r->begin() + 306, r->end());
  // The identification block as read first (the group byte 192 moves on as
  // the server selects the groups).
  std::vector<uint8_t> ident(image.begin() + porttask::kImageIdentOffset,
                             image.begin() + porttask::kImageIdentOffset + 256);
  std::vector<uint8_t> simIdent = SimBlock(0, 24);
  ident[192] = simIdent[192] = 0;
  EXPECT_EQ(ident, simIdent);
  for (int g = 0; g < 4; ++g)
    for (int n = 1; n < 32; ++n) {
      std::vector<uint8_t> expected = SimBlock(g, 0x20 + n);
      SyncRecordType(expected.data());
      const uint8_t* got = image.data() + ImageSlotOffset(0, g, n);
      EXPECT_EQ(std::vector<uint8_t>(got, got + 256), expected) << g << " " << n;
    }
  // Bank 1 is not on this device and stays as posted.
  EXPECT_EQ(image[ImageSlotOffset(1, 0, 1)], 0);
  // The extra settings block of the USB port.
  EXPECT_EQ(image[porttask::kImageExtraFlagOffset], 1);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + porttask::kImageExtraOffset,
                                 image.begin() + porttask::kImageExtraOffset + 256),
            SimBlock(8, 0x20));

  // Sent back with new parts, page 3 slot 9 freed.
  for (int g = 0; g < 4; ++g)
    for (int n = 1; n < 32; ++n) {
      Rec p = GoodPart(g * 32 + n);
      memcpy(image.data() + ImageSlotOffset(0, g, n), p.b, 256);
    }
  image[ImageSlotOffset(0, 3, 0) + 96 + 9] = 0;
  ClearLog();
  r = collector.Finished(thread->PostSendDevice(kSingle, image.data(), collector.Hwnd(), 2));
  ASSERT_TRUE(r);
  t = reinterpret_cast<const Z4_COM_TASK*>(r->data());
  ASSERT_EQ(t->success, 1) << int(t->error);
  const uint8_t* sent = r->data() + 306;
  int used = 0;
  for (int g = 0; g < 4; ++g)
    for (int n = 0; n < 32; ++n) {
      if (g == 3 && n == 9) continue;
      const uint8_t* want = sent + ImageSlotOffset(0, g, n);
      EXPECT_EQ(SimBlock(g, 0x20 + n), std::vector<uint8_t>(want, want + 256)) << g << " " << n;
      ++used;
    }
  EXPECT_EQ(CountLog("write", 0x29, 3), 0) << "a free slot of a later device is skipped";
  int partWrites = 0;
  for (int b = 0x20; b < 0x40; ++b) partWrites += CountLog("write", b);
  EXPECT_LE(partWrites, used + 1) << "every used slot and the extra block once";
}

// A directory whose changed pages are named: each named page keeps the
// machine's bytes wherever the posted page equals the page as a read gives
// it (the repair of a read on this port clears the address bytes 4-6), a
// named page equal to the machine's is not written, and the others are not
// touched. The result holds the named pages as the machine holds them.
TEST_F(ComThread, ANamedPageKeepsTheBytesTheSenderDidNotChange) {
  std::vector<uint8_t> common = SimBlock(0, 0x20);
  const std::vector<uint8_t> commonBefore = common;
  common[4] = 1, common[5] = 2, common[6] = 3;
  PutBlock(0, 0x20, common.data());
  const std::vector<uint8_t>* r = collector.Finished(thread->PostReceiveDevice(kSingle, collector.Hwnd(), 1));
  ASSERT_TRUE(r);
  ASSERT_EQ(reinterpret_cast<const Z4_COM_TASK*>(r->data())->success, 1);
  std::vector<uint8_t> headers(16384, 0);
  for (int g = 0; g < 4; ++g)
    memcpy(headers.data() + g * 256, r->data() + 306 + ImageSlotOffset(0, g, 0), 256);
  ASSERT_EQ(headers[4], 0) << "a read on a port of no device network clears the address";
  const std::vector<uint8_t> text = SimBlock(1, 0x20), network = SimBlock(2, 0x20);
  headers[160] ^= 0x10;       // a difference mark of group 0
  headers[256 + 40] ^= 0x01;  // a settings text
  ClearLog();
  headers[97 + 4] = 0x80;  // a part entry, named
  porttask::DirectoryChanges changes{};
  for (unsigned page : {0, 1, 3}) changes.SetPage(page);  // page 3 named but unchanged
  changes.SetEntry(0, 4);
  r = collector.Finished(
      thread->PostSendDirectory(kSingle, headers.data(), collector.Hwnd(), 3, 0, &changes));
  ASSERT_TRUE(r);
  const Z4_COM_TASK* t = reinterpret_cast<const Z4_COM_TASK*>(r->data());
  ASSERT_EQ(t->success, 1) << int(t->error);
  const uint8_t* data = r->data() + 306;
  EXPECT_EQ(data[0], 4);
  EXPECT_EQ(data[1], 1);
  porttask::DirectoryChanges written{};
  memcpy(&written, t->block, sizeof written);
  EXPECT_TRUE(written.Page(0));
  EXPECT_TRUE(written.Page(1));
  EXPECT_FALSE(written.Page(3)) << "a page equal to the machine's is not written";
  std::vector<uint8_t> now = SimBlock(0, 0x20);
  EXPECT_EQ(now[4], 1);
  EXPECT_EQ(now[5], 2);
  EXPECT_EQ(now[6], 3);
  EXPECT_EQ(now[160], uint8_t(common[160] ^ 0x10));
  EXPECT_EQ(now[97 + 4], 0x80);
  // The marks are the sender's (bit 0 of each mask is cleared by a header
  // write); the entries not named stay the machine's, which a read gave
  // otherwise, and so does every other byte but the header mark 175.
  for (size_t i = 0; i < 256; ++i) {
    if (i >= 159 && i < 175) {
      const uint8_t bit0 = (i - 159) % 4 == 0 ? 0xFE : 0xFF;
      EXPECT_EQ(now[i], uint8_t(headers[i] & bit0)) << "mark byte " << i;
    } else if (i != 101 && i != 175) {
      EXPECT_EQ(now[i], common[i]) << "common page byte " << i;
    }
  }
  EXPECT_EQ(std::vector<uint8_t>(data + 2, data + 2 + 256), now);
  std::vector<uint8_t> textNow = SimBlock(1, 0x20);
  EXPECT_EQ(textNow[40], uint8_t(text[40] ^ 0x01));
  EXPECT_EQ(SimBlock(2, 0x20), network);
  EXPECT_EQ(CountLog("write", 0x20, 0), 1);
  EXPECT_EQ(CountLog("write", 0x20, 1), 1);
  EXPECT_EQ(CountLog("write", 0x20, 2), 0);
  EXPECT_EQ(CountLog("write", 0x20, 3), 0);
  PutBlock(0, 0x20, commonBefore.data());
  PutBlock(1, 0x20, text.data());
}

// A common page without the gas table's marker is repaired with the
// program's table: one the program read replaces the built-in one here too.
TEST_F(ComThread, AReadIsRepairedWithTheProgramsGasTable) {
  const std::vector<uint8_t> common = SimBlock(0, 0x20);
  std::vector<uint8_t> unmarked = common;
  memcpy(unmarked.data() + 21, "xyz", 3);
  PutBlock(0, 0x20, unmarked.data());
  DefaultGasBlock site = BuiltinGasBlock();
  memcpy(site.names[2], "SITE MIX", 8);
  SetCurrentGasBlock(site);
  const std::vector<uint8_t>* r = collector.Finished(thread->PostReceiveDevice(kSingle, collector.Hwnd(), 1));
  ResetCurrentGasBlock();
  PutBlock(0, 0x20, common.data());
  ASSERT_TRUE(r);
  ASSERT_EQ(reinterpret_cast<const Z4_COM_TASK*>(r->data())->success, 1);
  const uint8_t* h0 = r->data() + 306 + ImageSlotOffset(0, 0, 0);
  EXPECT_EQ(memcmp(h0 + 8, &site, sizeof site), 0);
}

TEST_F(ComThread, ARecordTheDeviceCannotTakeStopsTheSendBeforeAnyWrite) {
  std::vector<uint8_t> ident = SimBlock(0, 24);
  ident[183] = 110;  // firmware 6.10
  ident[192] = 255;  // no group selected: the identification block is read afresh
  PutBlock(0, 24, ident.data());
  std::vector<uint8_t> image(porttask::kDeviceImageSize, 0);
  for (int g = 0; g < 4; ++g) {
    uint8_t* h = image.data() + ImageSlotOffset(0, g, 0);
    for (int n = 1; n < 32; ++n) {
      h[96 + n] = 0x81;
      Rec p = GoodPart(n);
      memcpy(image.data() + ImageSlotOffset(0, g, n), p.b, 256);
    }
  }
  image[ImageSlotOffset(0, 1, 7) + 159] = 17;  // a material that needs firmware 6.22
  ClearLog();
  const Z4_COM_TASK* t = Run(thread->PostSendDevice(kSingle, image.data(), collector.Hwnd(), 1));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->success, 0);
  EXPECT_EQ(t->error, Z4_ERR_MATERIAL_FIRMWARE);
  EXPECT_EQ(t->block[0], 7);
  EXPECT_EQ(t->block[1], 1);
  EXPECT_EQ(t->block[2], 0);
  EXPECT_EQ(CountLog("write"), 0);
}

TEST_F(ComThread, DestructionDuringATaskIsBounded) {
  size_t before = Z4_COM_Thread::ThreadCount();
  ASSERT_NE(thread->PostReceiveDevice(kSingle, collector.Hwnd(), 1), 0u);
  Sleep(300);
  DWORD start = GetTickCount();
  thread.reset();
  EXPECT_LT(GetTickCount() - start, 3000u);
  EXPECT_EQ(Z4_COM_Thread::ThreadCount(), before - 1);
  // The running task was finished for its window.
  ASSERT_TRUE(collector.Until([&] { return !collector.m_finished.empty(); }, 5000));
}

TEST_F(ComThread, ARequestInFlightGivesUpWhenTheThreadEnds) {
  // The server stays silent: the block's request would wait for its whole
  // time limit (6000 ms and the pipe's slack).
  bridge->DropPortCommands(true);
  ASSERT_NE(thread->PostReceivePart(kSingle, 0, 0, 6, collector.Hwnd(), 1), 0u);
  Sleep(800);
  ASSERT_EQ(CZ4ToolClient::Global()->SlotsInUse(), 1) << "the request is in flight";
  DWORD start = GetTickCount();
  thread.reset();
  EXPECT_LT(GetTickCount() - start, 3000u);
  EXPECT_EQ(CZ4ToolClient::Global()->SlotsInUse(), 0) << "its reply slot was freed";
  ASSERT_TRUE(collector.Until([&] { return !collector.m_finished.empty(); }, 5000));
  bridge->DropPortCommands(false);
}

TEST_F(ComThread, AlarmsWithTheirTimesAndTheAcknowledgement) {
  std::vector<uint8_t> ident = SimBlock(0, 24);
  uint32_t clock = 500000;
  memcpy(&ident[184], &clock, 4);
  ident[193] = 0;
  PutBlock(0, 24, ident.data());
  uint8_t codes[256] = {}, times[256] = {};
  uint32_t c[3] = {0x101, 0x202, 0x303}, s[3] = {clock - 60, clock - 1, clock};
  memcpy(codes, c, 12);
  memcpy(times, s, 12);
  PutBlock(0, 25, codes);
  PutBlock(0, 26, times);
  ClearLog();
  FILETIME before;
  GetSystemTimeAsFileTime(&before);
  const std::vector<uint8_t>* r =
      collector.Finished(thread->PostReceiveAlarms(kSingle, TRUE, collector.Hwnd(), 1));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1082u);
  auto* area = reinterpret_cast<const AlarmArea*>(r->data() + 306);
  ASSERT_EQ(+area->count, 3u);
  uint64_t b = uint64_t(before.dwHighDateTime) << 32 | before.dwLowDateTime;
  int64_t lag = int64_t(area->entries[2].time - b);
  EXPECT_GE(lag, 0);
  EXPECT_LT(lag, 30 * 10000000ll);
  EXPECT_EQ(int64_t(area->entries[2].time - area->entries[0].time), 60 * 10000000ll);
  EXPECT_EQ(+area->entries[1].code, 0x202u);
  // Acknowledged on the device: block 24 written with byte 193 = 1.
  EXPECT_EQ(CountLog("write", 24), 1);
  EXPECT_EQ(SimBlock(0, 24)[193], 1);
  // Finished once: no second message for the same task.
  collector.Until([] { return false; }, 500);
  EXPECT_EQ(collector.m_finished.size(), 1u);
}

TEST_F(ComThread, AlarmsOfOldFirmwareHaveTheReadingTimeAndTheCurrentBank) {
  std::vector<uint8_t> ident = SimBlock(0, 24);
  ident[183] = 50;  // below 100: the machine keeps no alarm times
  ident[115] = 6;   // its current bank
  ident[193] = 0;
  PutBlock(0, 24, ident.data());
  // A gap does not end the list; bits 5-7 of each low byte become the bank.
  uint8_t codes[256] = {};
  const uint32_t c[4] = {0x00020101, 0x000300E2, 0, 0x00040003};
  memcpy(codes, c, sizeof c);
  PutBlock(0, 25, codes);
  ClearLog();
  FILETIME before, after;
  GetSystemTimeAsFileTime(&before);
  const std::vector<uint8_t>* r =
      collector.Finished(thread->PostReceiveAlarms(kSingle, TRUE, collector.Hwnd(), 1));
  GetSystemTimeAsFileTime(&after);
  ASSERT_TRUE(r);
  auto* area = reinterpret_cast<const AlarmArea*>(r->data() + 306);
  ASSERT_EQ(+area->count, 3u);
  const uint32_t expected[3] = {0x000201C1, 0x000300C2, 0x000400C3};
  const uint64_t b = uint64_t(before.dwHighDateTime) << 32 | before.dwLowDateTime;
  const uint64_t a = uint64_t(after.dwHighDateTime) << 32 | after.dwLowDateTime;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(+area->entries[i].code, expected[i]) << i;
    EXPECT_EQ(+area->entries[i].time, +area->entries[0].time) << "all at the time of reading";
  }
  EXPECT_GE(+area->entries[0].time, b);
  EXPECT_LE(+area->entries[0].time, a);
  EXPECT_EQ(CountLog("read", 26), 0) << "no alarm times to read";
  // Acknowledged: the block as read, with byte 193 set.
  EXPECT_EQ(CountLog("write", 24), 1);
  std::vector<uint8_t> acknowledged = SimBlock(0, 24);
  EXPECT_EQ(acknowledged[193], 1);
  EXPECT_EQ(acknowledged[183], 50);
  EXPECT_EQ(acknowledged[115], 6);
}

TEST_F(ComThread, ADataFileIsFramedByItsMarker) {
  std::vector<uint8_t> file(porttask::kDataFileSize);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + i / 256);
  ClearLog();
  collector.m_errors.clear();
  const Z4_COM_TASK* t = Run(thread->PostSendDataFile(file.data(), collector.Hwnd(), 1));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->success, 1) << int(t->error);
  // 242 data blocks and the marker twice; the marker is cleared first and set last.
  int writes = 0;
  for (int b = 0x20; b < 0x40; ++b) writes += CountLog("write", b);
  EXPECT_EQ(writes, 244);
  // The part-block writes in their order (the server's group selections
  // through block 24 left out).
  std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  std::vector<std::pair<std::string, std::string>> order;
  for (size_t p = log.find('{', 1); p != std::string::npos; p = log.find('{', p + 1)) {
    std::string entry = log.substr(p, log.find('}', p) - p + 1);
    if (entry.find("\"what\": \"write\"") == std::string::npos) continue;
    if (z4sim::Field(entry, "block") == "24") continue;
    order.emplace_back(z4sim::Field(entry, "group"), z4sim::Field(entry, "block"));
  }
  ASSERT_EQ(order.size(), 244u);
  EXPECT_EQ(order.front(), std::make_pair(std::string("8"), std::string("32")));
  EXPECT_EQ(order[1], std::make_pair(std::string("8"), std::string("36")));
  EXPECT_EQ(order.back(), std::make_pair(std::string("8"), std::string("32")));
  std::vector<uint8_t> marker = SimBlock(8, 0x20);
  EXPECT_EQ(marker[3], 0xAA);
  EXPECT_EQ(marker[4], 0x55);
  EXPECT_EQ(SimBlock(8, 0x24), std::vector<uint8_t>(file.begin() + 14 * 256, file.begin() + 15 * 256));
  EXPECT_EQ(SimBlock(15, 0x20 + 21), std::vector<uint8_t>(file.end() - 256, file.end()));
  bool hundred = false;
  for (auto& e : collector.m_errors) hundred |= e == L"V4o transfer 100.0% done";
  EXPECT_TRUE(hundred);
}

TEST_F(ComThread, FirmwareForAnotherKindIsRefusedBeforeAnyWrite) {
  std::vector<uint8_t> fw(porttask::kFirmwareSize, 1), file(porttask::kDataFileSize, 2);
  ClearLog();
  const Z4_COM_TASK* t = Run(thread->PostUpdateFirmware(fw.data(), file.data(), collector.Hwnd(), 1));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->success, 0);
  EXPECT_EQ(t->error, Z4_ERR_NOT_SUPPORTED);
  EXPECT_EQ(CountLog("write"), 0);
}

TEST_F(ComThread, MeasurementGroupsSamplesAndRefusesOtherTasks) {
  uint8_t samples[256] = {};
  for (int i = 0; i < 10; ++i) {
    samples[i * 8] = uint8_t(i + 1);
    samples[i * 8 + 4] = 3 << 3;
  }
  PutBlock(0, 8, samples);
  thread->SetMeasuring(TRUE);
  ClearLog();
  uint32_t measuring = thread->PostReceiveMeasureValues(kSingle, collector.Hwnd(), 42);
  ASSERT_NE(measuring, 0u);
  Sleep(1000);
  uint32_t other = thread->PostReceivePart(kSingle, 0, 0, 1, collector.Hwnd(), 1);
  const Z4_COM_TASK* refused = Run(other, 9000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error, Z4_ERR_MEASURING);
  EXPECT_TRUE(collector.m_measures.empty()) << "posted only when the part changes or it ends";
  // The same samples stay in the buffer; only block 8 is read in a pass.
  EXPECT_EQ(CountLog("read", 9), 0);
  thread->SetMeasuring(FALSE);
  ASSERT_TRUE(collector.Until([&] { return !collector.m_measures.empty(); }, 10000));
  const auto* m = reinterpret_cast<const MeasureRecordHead*>(collector.m_measures[0].data());
  EXPECT_EQ(m->part, 3);
  EXPECT_EQ(m->bank, 0);
  EXPECT_GE(+m->count, 10u);
  EXPECT_EQ(+m->count % 10, 0u);
  std::vector<uint8_t> part = SimBlock(0, 0x23);
  EXPECT_EQ(std::vector<uint8_t>(m->record, m->record + 256), part);
  EXPECT_TRUE(Run(measuring));
  std::vector<uint8_t> zero(256, 0);
  PutBlock(0, 8, zero.data());
}

TEST_F(ComThread, ASingleDevicePortIsProbedOnce) {
  ClearLog();
  thread->StartScan(collector.Hwnd(), 0, "1", 9);
  ASSERT_TRUE(collector.Until([&] { return collector.m_scans.size() >= 2; }, 20000));
  collector.Until([] { return false; }, 1500);
  ASSERT_EQ(collector.m_scans.size(), 2u);
  EXPECT_EQ(collector.m_scans[0].first, 1u);
  auto* st = reinterpret_cast<const Z4_COM_STATUS*>(collector.m_scans[0].second.data());
  EXPECT_EQ(+st->param, 9u);
  EXPECT_EQ(+st->version, 650);
  EXPECT_EQ(std::vector<uint8_t>(st->header, st->header + 256), SimBlock(0, 0x20));
  EXPECT_EQ(collector.m_scans[1].first, porttask::kScanComplete);
  EXPECT_EQ(CountLog("write", 0x20), 0) << "a single device's address is never corrected";
}

// The machine's password as the unlock asks for it, and on which thread.
std::wstring g_password;
int g_asked = 0;
DWORD g_askedOn = 0;
INT_PTR AnswerPassword(const wchar_t*, wchar_t* entry, int size) {
  ++g_asked;
  g_askedOn = GetCurrentThreadId();
  if (g_password.empty()) return IDCANCEL;
  wcsncpy(entry, g_password.c_str(), size - 1);
  return IDOK;
}
int AnswerNo(const wchar_t*) {
  return IDNO;
}
void Told(const wchar_t*) {}

// Another thread asks the task thread for the unlock: the task thread reads
// and writes the machine, the question comes to the thread that asked. A
// machine the task thread has just read unlocked is answered at once.
TEST_F(ComThread, TheUnlockIsTheTaskThreadsAndItsQuestionComesToTheAsker) {
  MachineUnlockUi ui;
  ui.askPassword = AnswerPassword;
  ui.askYesNo = AnswerNo;
  ui.tell = Told;
  SetMachineUnlockUi(&ui);
  const std::vector<uint8_t> cfgBefore = SimBlock(0, 1);
  std::vector<uint8_t> ident = identBefore;
  ident[150] |= 0x04;
  PutBlock(0, 24, ident.data());
  std::vector<uint8_t> cfg = cfgBefore;
  cfg[252] = 0x04 | 0x10;
  std::memset(&cfg[150], 0, 64);
  std::memcpy(&cfg[150], "Secret7", 7);
  PutBlock(0, 1, cfg.data());

  g_password = L"secret7";
  g_asked = 0;
  ClearLog();
  EXPECT_TRUE(thread->UnlockMachine());
  EXPECT_EQ(g_asked, 1);
  EXPECT_EQ(g_askedOn, GetCurrentThreadId());
  EXPECT_EQ(SimBlock(0, 1)[252] & 0x30, 0x20) << "unlocked on the machine";
  EXPECT_EQ(CountLog("read", 1), 1);

  // Declined: the machine stays locked.
  PutBlock(0, 1, cfg.data());
  g_password.clear();
  g_asked = 0;
  EXPECT_FALSE(thread->UnlockMachine());
  EXPECT_EQ(g_asked, 1);
  EXPECT_EQ(SimBlock(0, 1)[252] & 0x30, 0x10);

  // Not locked, and just read by the task thread: no request at all.
  PutBlock(0, 24, identBefore.data());
  PutBlock(0, 1, cfgBefore.data());
  const Z4_COM_TASK* t = Run(thread->PostReceivePart(kSingle, 0, 0, 1, collector.Hwnd(), 1));
  ASSERT_TRUE(t);
  ClearLog();
  g_asked = 0;
  EXPECT_TRUE(thread->UnlockMachine());
  EXPECT_EQ(CountLog("read"), 0);
  EXPECT_EQ(g_asked, 0);
  SetMachineUnlockUi(nullptr);
}

// While the port measures (the measurement holds the port and refuses other
// tasks), the unlock another thread asks for is answered between its passes.
TEST_F(ComThread, AMeasuringPortAnswersTheUnlockBetweenItsPasses) {
  MachineUnlockUi ui;
  ui.askPassword = AnswerPassword;
  ui.askYesNo = AnswerNo;
  ui.tell = Told;
  SetMachineUnlockUi(&ui);
  const std::vector<uint8_t> cfgBefore = SimBlock(0, 1);
  std::vector<uint8_t> ident = identBefore;
  ident[150] |= 0x04;
  PutBlock(0, 24, ident.data());
  std::vector<uint8_t> cfg = cfgBefore;
  cfg[252] = 0x04 | 0x10;
  std::memset(&cfg[150], 0, 64);
  std::memcpy(&cfg[150], "Secret7", 7);
  PutBlock(0, 1, cfg.data());
  thread->SetMeasuring(TRUE);
  const uint32_t measuring = thread->PostReceiveMeasureValues(kSingle, collector.Hwnd(), 42);
  ASSERT_NE(measuring, 0u);
  g_password = L"secret7";
  g_asked = 0;
  EXPECT_TRUE(thread->UnlockMachine());
  EXPECT_EQ(g_asked, 1);
  EXPECT_EQ(SimBlock(0, 1)[252] & 0x30, 0x20);
  EXPECT_TRUE(thread->IsMeasuring());
  thread->SetMeasuring(FALSE);
  EXPECT_TRUE(Run(measuring));
  SetMachineUnlockUi(nullptr);
  PutBlock(0, 1, cfgBefore.data());
}

// A block read another thread (a dialog's search) asks for is made by the
// task thread.
TEST_F(ComThread, ABlockReadOfAnotherThreadIsTheTaskThreads) {
  uint8_t block[256] = {};
  uint32_t error = 99;
  bool read = false;
  std::thread asker(
      [&] { read = thread->ReadBlockAsOwner(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 2000), block, &error); });
  asker.join();
  EXPECT_TRUE(read);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 256), SimBlock(0, 24));
  // A machine that does not answer: the port's error.
  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"silence\", \"ms\": 3000}");
  EXPECT_FALSE(thread->ReadBlockAsOwner(MakeDevAddr(0, 0, 0, kGroupKeep, 24, 500), block, &error));
  EXPECT_EQ(error, uint32_t(Z4_ERR_TIMEOUT));
}

TEST(AddressCheckTest, ACorrectionIsStampedAndLoggedUnlessReadOnly) {
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"z4a", 0, path);
  DeleteFileW(path);
  CLogFile log;
  ASSERT_TRUE(log.Open(path));
  lists::SetActivityProtocol(&log);
  struct Case {
    bool readOnly;
    bool corrected;
  } cases[] = {{false, true}, {true, false}};
  int entries = 0;
  for (const Case& c : cases) {
    SetReadOnlyMode(c.readOnly);
    uint8_t header[256] = {};
    header[4] = 1;
    header[5] = 7;
    header[6] = 0x80;
    Z4_DEV_ADDR at = MakeDevAddr(1, 5, 0x81, 0, 0x20, 2000);
    EXPECT_EQ(AddressCheck(header, at), c.corrected);
    EXPECT_EQ(header[5], 5);
    EXPECT_EQ(header[6], 0x81);
    EXPECT_FALSE(AddressCheck(header, at)) << "stamped already";
    if (c.corrected) ++entries;
  }
  SetReadOnlyMode(FALSE);
  lists::SetActivityProtocol(nullptr);
  log.Close();
  FILE* f = _wfopen(path, L"rb");
  ASSERT_TRUE(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  DeleteFileW(path);
  // The protocol holds the correction once (its text is UTF-16 or UTF-8).
  std::string narrow;
  for (char ch : text)
    if (ch) narrow += ch;
  size_t first = narrow.find("0033");
  ASSERT_NE(first, std::string::npos) << narrow;
  EXPECT_EQ(narrow.find("0033", first + 4), std::string::npos);
  EXPECT_NE(narrow.find("(1:7:0) on 1:5:1"), std::string::npos) << narrow;
  EXPECT_EQ(entries, 1);
}

}  // namespace
