// Protocol logging as the program wires it: messages through the pipe
// client's hook into poll handlers that the remote COM port's provider
// hands out, and log files on disk through a job's file handler.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/remote/PollHandler.h"
#include "protolog/handlers/Pro2LogFileHandler.h"
#include "protolog/handlers/Pro2PollHandler.h"
#include "protolog/records/Pro2LogFile.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "protolog/workers/Pro2LogWorkerList.h"
#include "tests/protolog/handlers/Pro2Msgs.h"
#include "tests/support/TestPaths.h"

using namespace pro2test;
using namespace std::chrono_literals;

namespace {

void Deliver(uint16_t com, const Msg& m) {
  const PRO2SOURCEID source{com, 0, 0xFFFFFFFF};
  std::vector<uint8_t> body = m;
  GetZ4ClientHooks().queueLogMessage(source, body.data(), uint32_t(body.size()));
}

template <class F>
bool Eventually(F f) {
  for (int i = 0; i < 200; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(25ms);
  }
  return f();
}

TEST(ProtocolLogging, PollHandlersForTheRemotePort) {
  Pro2PollHandlerProvider provider;
  EXPECT_FALSE(GetPro2PollHandlerProvider(provider));
  protolog::StartProtocolLogging();
  protolog::StartProtocolLogging();  // once is enough
  ASSERT_TRUE(GetPro2PollHandlerProvider(provider));
  ASSERT_NE(GetZ4ClientHooks().queueLogMessage, nullptr);

  IPro2PollHandler* handler = provider.add(0, 0, 3, kWatchEvents);
  ASSERT_NE(handler, nullptr);
  EXPECT_TRUE(provider.isValid(handler));
  EXPECT_EQ(provider.add(0, 0, 0, 0), nullptr);  // no COM 0
  Deliver(3, Name("REMOTE Z4", 631, 12));
  Deliver(3, Status(5));
  Deliver(3, Event(2));
  Deliver(4, Status(5));  // no worker for COM 4: refused, nothing kept
  ASSERT_TRUE(Eventually([&] { return handler->HasMessages(); }));
  std::vector<uint8_t> kinds;
  ASSERT_TRUE(Eventually([&] {
    while (const PRO2POLLMSG* m = handler->GetFirstMessage()) {
      kinds.push_back(m->kind);
      handler->RemoveFirstMessage();
    }
    return kinds.size() >= 2;
  }));
  EXPECT_EQ(kinds, (std::vector<uint8_t>{1, 192 + 3}));
  char name[32];
  ASSERT_TRUE(handler->GetDeviceName(name));
  EXPECT_STREQ(name, "REMOTE Z4");

  provider.remove(handler);
  EXPECT_FALSE(provider.isValid(handler));
  EXPECT_EQ(protolog::Workers()->WorkerCount(), 0u);
  protolog::StopProtocolLogging();
  EXPECT_FALSE(GetPro2PollHandlerProvider(provider));
  EXPECT_EQ(GetZ4ClientHooks().queueLogMessage, nullptr);
}

TEST(ProtocolLogging, TheStopWaitsForWhoeverHoldsTheRegistry) {
  // Another thread holds the registry (the switch walking its rings, the
  // pipe reader handing over a message): the stop ends it only once that
  // thread let go, and the thread uses it whole until then.
  protolog::StartProtocolLogging();
  auto held = protolog::Workers();
  ASSERT_TRUE(held);
  auto stop = std::async(std::launch::async, [] { protolog::StopProtocolLogging(); });
  ASSERT_TRUE(Eventually([] { return protolog::Workers() == nullptr; }));
  EXPECT_EQ(stop.wait_for(300ms), std::future_status::timeout) << "the registry was ended while held";
  EXPECT_EQ(held->WorkerCount(), 0u);
  EXPECT_FALSE(held->QueueMessage(PRO2SOURCEID{3, 0, 0xFFFFFFFF}, Status(5)));
  held.reset();
  stop.get();
  protolog::StartProtocolLogging();  // and it starts again
  EXPECT_TRUE(protolog::Workers());
  protolog::StopProtocolLogging();
}

std::vector<uint8_t> Load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ProtocolLogging, FilesOnDisk) {
  protolog::StartProtocolLogging();
  const std::filesystem::path dir = std::filesystem::path(z4test::ScratchDir()) / "logs";
  const std::wstring pattern = dir.wstring() + L"\\%COM\\%Z4 %H24:%MIN.LOG";
  CPro2LogFileHandler* h = protolog::AddFileLogHandler(0xFFFFFFFF, 5551, 6, pattern, true);
  ASSERT_NE(h, nullptr);
  for (const Msg& m : {Name("..\\DISK Z4", 631, 77), Status(5), Block(), Event(2), Sample(),
                       Event(5, 0), Event(2), Sample(), Sample(), Event(5, 1)})
    Deliver(6, m);
  // Seams are separated: a file for each state outside a part (started,
  // established) and one per seam; the stop at the end gets one more.
  auto files = [&] {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / "COM06", ec)) out.push_back(e.path());
    return out;
  };
  ASSERT_TRUE(Eventually([&] { return files().size() == 4 && !h->FileOpen(); }));
  EXPECT_TRUE(protolog::RemoveLogHandler(h, kHandlerFile));
  EXPECT_FALSE(protolog::RemoveLogHandler(h, kHandlerFile));  // gone: never touched again
  protolog::StopProtocolLogging();
  EXPECT_EQ(files().size(), 5u);

  std::vector<uint32_t> counts;
  for (const auto& path : files()) {
    EXPECT_EQ(path.filename().wstring().find(L".."), std::wstring::npos);
    EXPECT_EQ(path.filename().wstring().find(L':'), std::wstring::npos);
    const std::vector<uint8_t> bytes = Load(path);
    PRO2LOGHEADER header;
    size_t used = 0;
    ASSERT_TRUE(ParsePro2LogHeader(bytes.data(), bytes.size(), header, used)) << path.string();
    EXPECT_EQ(std::string(header.magic, 8), "Z4PR2LOG");
    EXPECT_STREQ(header.deviceName, "..\\DISK Z4");
    CPro2LogFileWalker walker(bytes.data(), bytes.size(), used);
    Pro2LogEntry e;
    while (walker.Next(e))
      if (e.hasBlock) counts.push_back(uint32_t(e.block.count));
    EXPECT_FALSE(walker.Cut());
  }
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<uint32_t>{1, 2}));
}

}  // namespace
