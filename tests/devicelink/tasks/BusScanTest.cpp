// The port scan beside the surveillance on a simulated device network: a
// waiting scan served by the group header that the surveillance reads (with
// the correction of a stored address, logged once, and neither in read-only
// mode), silent addresses and a machine that vanishes and returns; and the
// alarms of machines whose firmware keeps no alarm times.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/lists/ListHost.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/texts/Texts.h"
#include "tests/devicelink/tasks/BusWatch.h"

namespace {

using namespace tasktest;

// The simulator's log entries of one kind for the machine at node.channel
// and one block.
int CountAt(const std::string& what, int node, int channel, int block) {
  int n = 0;
  for (const std::string& e : LogEntries(what))
    n += z4sim::Field(e, "node") == std::to_string(node) &&
         z4sim::Field(e, "channel") == std::to_string(channel) &&
         z4sim::Field(e, "block") == std::to_string(block);
  return n;
}

int AddressIndexOf(const std::vector<uint8_t>& scan) {
  auto* st = reinterpret_cast<const Z4_COM_STATUS*>(scan.data());
  return st->addr.node * 2 + (st->addr.channel & 1);
}

class WatchedScan : public BusWatch {
 protected:
  bool ScanDone(DWORD ms = 60000) {
    return collector.Until(
        [&] {
          return !collector.m_scans.empty() && collector.m_scans.back().first == porttask::kScanComplete;
        },
        ms);
  }
  // The (index, result) of each scanned address, in order.
  std::vector<std::pair<int, uint32_t>> Found() {
    std::vector<std::pair<int, uint32_t>> out;
    for (auto& s : collector.m_scans)
      if (s.first != porttask::kScanComplete) out.emplace_back(AddressIndexOf(s.second), s.first);
    return out;
  }
};

TEST_F(WatchedScan, TheSurveillancesHeaderServesAWaitingScanAndCarriesItsCorrection) {
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"z4w", 0, path);
  DeleteFileW(path);
  CLogFile log;
  ASSERT_TRUE(log.Open(path));
  lists::SetActivityProtocol(&log);
  auto corrections = [&] {
    int n = 0;
    CString line;
    for (DWORD i = 0; log.File().ReadLineAt(i, line); ++i) {
      std::wstring l = line.GetString();
      if (l.find(L"0033 - ") == std::wstring::npos) continue;
      EXPECT_NE(l.find(L"(1:7:1) on 1:5:1"), std::wstring::npos) << std::string(l.begin(), l.end());
      ++n;
    }
    return n;
  };
  struct Case {
    BOOL readOnly;
    uint8_t storedNode;  // in the machine's header afterwards
    int logged;          // corrections in the protocol so far
  } cases[] = {{TRUE, 7, 0}, {FALSE, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readOnly ? "read-only" : "writable");
    SetReadOnlyMode(c.readOnly);
    std::vector<uint8_t> header = NodeBlock(5, 1, 0, 0x20);
    header[5] = 7;  // stored as node 7
    PutNodeBlock(5, 1, 0, 0x20, header.data());
    collector.m_scans.clear();
    collector.m_watch.clear();
    ClearLog();
    // A part read from another machine holds the worker while the scan and
    // the surveillance are posted: the surveillance's first pass comes
    // before any step of the scan. The part read's first request waits
    // until both are posted, so that a test thread late on a busy computer
    // still posts them while the worker is inside it.
    session.bridge->HoldNextPortCommand();
    const uint8_t node3[3] = {1, 3, 0x80};
    const uint32_t part = thread->PostReceivePart(node3, 0, 0, 1, collector.Hwnd(), 1);
    ASSERT_NE(part, 0u);
    ASSERT_TRUE(session.bridge->WaitUntilHeld(30000));
    thread->StartScan(collector.Hwnd(), 1, Mask({kNode5b}).c_str(), 4);
    const uint32_t watch = thread->PostWatch(collector.Hwnd(), Mask({kNode5b}).c_str(), 1);
    session.bridge->Release();
    ASSERT_NE(watch, 0u);
    ASSERT_TRUE(ScanDone());
    ASSERT_TRUE(Messages(1));
    EXPECT_EQ(AreaOf(collector.m_watch[0])->state.code, 1);
    std::vector<std::pair<int, uint32_t>> expected = {{kNode5b, 1}};
    EXPECT_EQ(Found(), expected);
    auto* st = reinterpret_cast<const Z4_COM_STATUS*>(collector.m_scans[0].second.data());
    EXPECT_EQ(+st->version, 650);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(st->header) + 129, 8), "Node 5.1");
    // The machine was asked once for its header: the scan took the
    // surveillance's, and the one header write is the surveillance's.
    EXPECT_EQ(CountAt("read", 5, 1, 0x20), 1);
    EXPECT_EQ(CountAt("write", 5, 1, 0x20), 1);
    std::vector<uint8_t> stored = NodeBlock(5, 1, 0, 0x20);
    EXPECT_EQ(stored[4], 1);
    EXPECT_EQ(stored[5], c.storedNode);
    EXPECT_EQ(stored[6], 0x81);
    EXPECT_EQ(stored[128] & 0x11, 0x11) << "told to report its events";
    EXPECT_EQ(corrections(), c.logged);
    thread->StopWatch();
    ASSERT_TRUE(collector.Finished(watch, 30000));
    ASSERT_TRUE(collector.Finished(part, 30000));
  }
  SetReadOnlyMode(FALSE);
  lists::SetActivityProtocol(nullptr);
  log.Close();
  DeleteFileW(path);
}

TEST_F(WatchedScan, SilentAddressesAndAVanishedMachineAnswerNothingUntilItReturns) {
  Sim("vanish", 9, 0);
  constexpr int kNode4 = 8;  // no machine there
  thread->StartScan(collector.Hwnd(), 1, Mask({kNode3, kNode4, kNode5b, kNode9, kNobody}).c_str(), 4);
  ASSERT_TRUE(ScanDone(120000));
  std::vector<std::pair<int, uint32_t>> expected = {
      {kNode3, 1}, {kNode4, 0}, {kNode5b, 1}, {kNode9, 0}, {kNobody, 0}};
  EXPECT_EQ(Found(), expected);
  // Only the machines that answered were asked for their group header.
  int headers = 0;
  for (const std::string& e : LogEntries("read")) headers += z4sim::Field(e, "block") == "32";
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(CountAt("read", 3, 0, 0x20), 1);
  EXPECT_EQ(CountAt("read", 5, 1, 0x20), 1);

  Sim("return", 9, 0);
  collector.m_scans.clear();
  thread->StartScan(collector.Hwnd(), 1, Mask({kNode9}).c_str(), 4);
  ASSERT_TRUE(ScanDone());
  expected = {{kNode9, 1}};
  EXPECT_EQ(Found(), expected);
  auto* st = reinterpret_cast<const Z4_COM_STATUS*>(collector.m_scans[0].second.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st->header) + 129, 8), "Node 9.0");
}

class OldFirmwareWatch : public BusWatch {};

// Machines of firmware 0 keep alarm codes without times: each alarm gets
// the time of the state poll that reported it and the machine's own bank in
// bits 5-7 of its code; values are acknowledged only when the machine has
// not acknowledged them itself.
TEST_F(OldFirmwareWatch, AlarmsHaveThePollTimeTheirMachinesBankAndAreAcknowledgedOnce) {
  const int banks[2][3] = {{3, 0, 0}, {9, 0, 5}};  // node, channel, bank (byte 115)
  for (const auto& m : banks) {
    std::vector<uint8_t> ident = NodeBlock(m[0], m[1], 0, 24);
    ident[183] = 0;  // firmware 0: version 0
    ident[115] = uint8_t(m[2]);
    PutNodeBlock(m[0], m[1], 0, 24, ident.data());
  }
  ASSERT_NE(thread->PostWatch(collector.Hwnd(), Mask({kNode3, kNode9}).c_str(), 1), 0u);
  ASSERT_TRUE(Messages(2));
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(AreaOf(collector.m_watch[size_t(i)])->versions[AreaOf(collector.m_watch[size_t(i)])->index], 0);
  // Node 3's alarms: a gap in the list does not end it; the last one keeps values.
  uint8_t codes[256] = {}, samples[256] = {};
  const uint32_t c[3] = {0x00020001, 0, 0x00010002};
  memcpy(codes, c, sizeof c);
  for (int i = 0; i < 10; ++i) samples[i * 8] = uint8_t(i + 1);
  PutNodeBlock(3, 0, 0, 25, codes);
  PutNodeBlock(3, 0, 0, 8, samples);
  std::vector<uint8_t> ident = NodeBlock(3, 0, 0, 24);
  ident[193] = 0;
  PutNodeBlock(3, 0, 0, 24, ident.data());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ClearLog();
    const size_t before = collector.m_watch.size();
    Sim("states", 3, 0, ", \"codes\": [[24, 0]]");
    ASSERT_TRUE(Messages(before + 1));
    const std::vector<uint8_t>& msg = collector.m_watch[before];
    const WatchArea* a = AreaOf(msg);
    EXPECT_EQ(a->state.code, 24);
    EXPECT_EQ(a->index, kNode3);
    ASSERT_EQ(a->alarmCount, 2u);
    EXPECT_EQ(a->alarms[0].code, 0x00020001u) << "node 3's bank 0, not node 9's";
    EXPECT_EQ(a->alarms[1].code, 0x00010002u);
    EXPECT_EQ(a->alarms[0].time, a->state.time);
    EXPECT_EQ(a->alarms[1].time, a->state.time);
    EXPECT_EQ(CountAt("read", 3, 0, 26), 0) << "no alarm times to read";
    ASSERT_EQ(a->sampleCount, 10u);
    EXPECT_EQ(std::vector<uint8_t>(a->part, a->part + 256), NodeBlock(3, 0, 0, 0x22));
    // Acknowledged by the first fetch; the second finds it done.
    EXPECT_EQ(CountAt("write", 3, 0, 24), round == 0 ? 1 : 0);
    EXPECT_EQ(NodeBlock(3, 0, 0, 24)[193], 1);
  }
  // The bank of node 9's own alarms is its own.
  uint8_t one[256] = {};
  const uint32_t alarm = 0x00040003;
  memcpy(one, &alarm, 4);
  PutNodeBlock(9, 0, 0, 25, one);
  const size_t before = collector.m_watch.size();
  Sim("states", 9, 0, ", \"codes\": [[24, 0]]");
  ASSERT_TRUE(Messages(before + 1));
  const WatchArea* a = AreaOf(collector.m_watch[before]);
  ASSERT_EQ(a->alarmCount, 1u);
  EXPECT_EQ(a->alarms[0].code, 0x00040000u | (5 << 5) | 3);
}

}  // namespace
