// The simulated machine welds scripted streams of parts (stream_runs.jsonl:
// one at the line's own rate, one burst as fast as the line takes it) while
// a logging job of the real server object logs its port. The test waits
// until every part sent is in the files and saves what the simulator sent;
// check_stream.py then reads the files with the independent reader and
// finds every record and sample of the stream, in order. The benchmark
// (disabled here; tools/bench-protolog runs it) logs a long burst and
// reports the records lost and the rate against the line's.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protolog/jobs/LogCfgClient.h"
#include "protolog/records/Pro2LogFile.h"
#include "protolog/records/Pro2LogRecord.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/protolog/jobs/LoggingServer.h"
#include "tests/support/TestPaths.h"

namespace {

const wchar_t kSpec[] = L"%COM\\%Z4.LOG";

struct Counts {
  unsigned records[9] = {};
  uint64_t samples = 0;
};

Counts CountIn(const std::filesystem::path& dir) {
  Counts c;
  for (const auto& path : jobtest::FilesIn(dir)) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    PRO2LOGHEADER header;
    size_t used = 0;
    if (!ParsePro2LogHeader(bytes.data(), bytes.size(), header, used)) continue;
    CPro2LogFileWalker walker(bytes.data(), bytes.size(), used);
    Pro2LogEntry e;
    while (walker.Next(e)) {
      if (e.record.kind < 9) ++c.records[e.record.kind];
      if (e.hasBlock) c.samples += e.block.count;
    }
  }
  return c;
}

unsigned Number(const std::string& reply, const std::string& key) {
  return unsigned(std::strtoul(z4sim::Field(reply, key).c_str(), nullptr, 10));
}

// The simulator's answer once its stream has ended ("" when it runs on
// after ms).
std::string WaitForStreamEnd(int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    const std::string tally = z4sim::Ask("{\"cmd\": \"stream-tally\"}");
    if (z4sim::Field(tally, "running") == "false") return tally;
    Sleep(100);
  }
  return "";
}

// Whether the files under dir hold `seamEnds` seam ends within ms.
bool WaitForSeamEnds(const std::filesystem::path& dir, unsigned seamEnds, int ms) {
  for (int waited = 0; waited < ms; waited += 200) {
    if (CountIn(dir).records[kRecSeamEnd] >= seamEnds) return true;
    Sleep(200);
  }
  return false;
}

// A job of the in-process server logging the simulator's port, logging on.
class StreamLogging : public ::testing::Test {
 protected:
  void SetUp() override {
    m_com = z4sim::ComNumber();
    if (!m_com) GTEST_SKIP() << "not run with the simulator";
    m_logs = std::filesystem::current_path() / "streamlogs";
    std::filesystem::remove_all(m_logs);
    m_server.emplace(std::filesystem::current_path() / "stream_endtoend.ini");
    ASSERT_TRUE(m_server->Started());
    m_cfg = std::make_unique<CPro2LogCfgClient>();
    ASSERT_TRUE(m_cfg->IsOwner());
    m_job = m_cfg->AddJob();
    ASSERT_TRUE(m_job);
    m_job->SetPathSpec((m_logs / "start").wstring(), kSpec);
    ASSERT_EQ(m_job->AddHost(0, 0), 1);
    jobtext::ComSet logged{};
    jobtext::SetCom(logged, int(m_com), true);
    ASSERT_EQ(m_job->SetComLogged(0, &logged), 1);
    ASSERT_EQ(m_cfg->LogOn(), 1);
    ASSERT_TRUE(jobtest::WaitForSimLogging(15000));
    // The port's listener is in place once a part of the machine is logged:
    // a one-seam part, welded again until it is.
    bool probed = false;
    for (int attempt = 0; attempt < 10 && !probed; ++attempt) {
      z4sim::Ask(
          "{\"cmd\": \"stream\", \"count\": 1, \"plan\": [{\"group\": 0, \"part\": 2, \"samples\": 1}]}");
      WaitForStreamEnd(10000);
      probed = WaitForSeamEnds(m_logs / "start", 1, 2000);
    }
    ASSERT_TRUE(probed);
  }

  void TearDown() override {
    if (m_cfg) {
      m_cfg->LogOff();
      for (int i = 0; i < 500 && (m_cfg->IsLogging() || m_cfg->IsLogSwitchBusy()); ++i) Sleep(10);
    }
    m_job.reset();
    m_cfg.reset();
    m_server.reset();
  }

  // Welds one stream request into its own folder; the simulator's tally,
  // saved beside the folder for the reader, or "" when the stream did not
  // end or its parts did not all reach the files within ms.
  std::string Weld(const std::string& name, const std::string& request, int ms) {
    const std::filesystem::path dir = m_logs / name;
    m_job->SetPathSpec(dir.wstring(), kSpec);  // the next file on
    if (z4sim::Field(z4sim::Ask(request), "ok") != "true") return "";
    const std::string tally = WaitForStreamEnd(ms);
    if (tally.empty()) return "";
    if (!WaitForSeamEnds(dir, Number(tally, "seam_end"), ms)) return "";
    std::ofstream(m_logs / (name + ".tally.json"), std::ios::binary) << tally;
    return tally;
  }

  unsigned m_com = 0;
  std::filesystem::path m_logs;
  std::optional<jobtest::CLoggingServer> m_server;
  std::unique_ptr<CPro2LogCfgClient> m_cfg;
  std::unique_ptr<CPro2LogJobClient> m_job;
};

TEST_F(StreamLogging, EveryPartOfTheStreamsReachesTheFiles) {
  std::ifstream runs(z4test::SourcePath("tests/protolog/jobs/stream_runs.jsonl"));
  std::string request;
  int seen = 0;
  while (std::getline(runs, request)) {
    if (request.empty()) continue;
    const std::string name = z4sim::Field(request, "name");
    const std::string tally = Weld(name, request, 300000);
    ASSERT_FALSE(tally.empty()) << name << ": " << z4sim::Ask("{\"cmd\": \"stream-tally\"}");
    const Counts got = CountIn(m_logs / name);
    EXPECT_EQ(got.records[kRecSeamStart], Number(tally, "seam_start")) << name;
    EXPECT_EQ(got.records[kRecAlarm], Number(tally, "alarm")) << name;
    EXPECT_EQ(got.samples, Number(tally, "sample")) << name;
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

// A long burst: every seam of 200 samples, as fast as the line takes it.
// Reports the samples lost (none expected) and the rate logged against what
// a 9600-baud line carries (12-byte frames of 11 bits a byte).
TEST_F(StreamLogging, DISABLED_Benchmark) {
  const char* env = std::getenv("Z4_BENCH_PARTS");
  const unsigned parts = env ? unsigned(std::atoi(env)) : 40;
  char request[256];
  std::snprintf(request, sizeof request,
                "{\"cmd\": \"stream\", \"count\": %u, \"plan\": [{\"group\": 1, \"part\": 1, \"seams\": 10, "
                "\"samples\": 200}]}",
                parts);
  const auto begun = std::chrono::steady_clock::now();
  const std::string tally = Weld("bench", request, 1800000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  ASSERT_FALSE(tally.empty());
  const unsigned frames = Number(tally, "frames");
  const uint64_t sent = Number(tally, "sample");
  const Counts got = CountIn(m_logs / "bench");
  const double lineSeconds = frames * 12 * 11 / 9600.0;
  std::printf("stream of %u parts: %u frames, %llu samples sent, %llu logged, %lld lost\n", parts, frames,
              static_cast<unsigned long long>(sent), static_cast<unsigned long long>(got.samples),
              static_cast<long long>(sent) - static_cast<long long>(got.samples));
  std::printf("logged in %.1f s; a 9600-baud line carries them in %.1f s: %.1f times the line's rate\n",
              seconds, lineSeconds, lineSeconds / seconds);
  EXPECT_EQ(got.samples, sent);
}

}  // namespace
