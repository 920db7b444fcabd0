// The logging jobs in a server: a real switch owning them, a stand-in
// server object for the ports, the process's pipe client with the log
// configuration objects, the PLC simulator for the PLC test. The profile
// is left behind for an independent reader (check_profile.py).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/profile/Profile.h"
#include "foundation/status/UserNotices.h"
#include "protolog/handlers/Pro2LogHandler.h"
#include "protolog/handlers/Pro2LogListMsg.h"
#include "protolog/jobs/LogCfgClient.h"
#include "protolog/jobs/LoggingJobs.h"
#include "protolog/plc/S5Connection.h"
#include "protolog/records/Pro2LogFile.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "protolog/workers/Pro2LogWorkerList.h"
#include "server/standin/StandInServer.h"
#include "server/switch/NetSwitch.h"
#include "tests/protolog/handlers/Pro2Msgs.h"
#include "tests/protolog/plc/PlcSimControl.h"
#include "tests/server/support/PipeTestClient.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;  // first octet in the high byte

std::wstring FullPath(const wchar_t* name) {
  wchar_t full[MAX_PATH];
  GetFullPathNameW(name, MAX_PATH, full, nullptr);
  return full;
}

// The server of this process: switch, jobs and the process's client.
class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    // A profile per test; the reader afterwards takes the PLC test's.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_path = FullPath((L"jobs_" + std::wstring(test.begin(), test.end()) + L".ini").c_str());
    DeleteFileW(m_path.c_str());
    m_profile.SetPath(m_path);
    wchar_t pipe[96];
    swprintf(pipe, 96, L"\\\\.\\Pipe\\Z4TEST_JOBS_%u_", GetCurrentProcessId());
    m_pipe = pipe;
    SetServerPipeName(m_pipe.c_str());
    protolog::InstallLoggingJobs(&m_profile, nullptr);
    SwitchOptions o;
    o.pipeName = m_pipe;
    o.port = 0;
    o.tcpAddress = htonl(INADDR_LOOPBACK);
    o.firewallEntries = false;
    o.serverObject = [] { return static_cast<ISwitchServerObject*>(new CStandInServer()); };
    m_switch = new CNetSwitch(o);
    ASSERT_TRUE(m_switch->Started());
    new CZ4ToolClient;  // the process's global client
    protolog::StartProtocolLogging();
  }
  void TearDown() override {
    delete m_switch;
    protolog::StopProtocolLogging();
    CZ4ToolClient::DestroyGlobal();
    protolog::RemoveLoggingJobs();
    SetServerPipeName(nullptr);
  }
  std::unique_ptr<CPipeTestClient> Other() {
    auto c = std::make_unique<CPipeTestClient>();
    return c->Connect(m_pipe) ? std::move(c) : nullptr;
  }
  static bool Refused(CPipeTestClient& c) {
    PACKET_HEADER h{};
    h.id = PACKET_ID_LOGCFG;
    h.dst = CPipeTestClient::LocalServer();
    Z4Packet p;
    return c.Request(h, nullptr, &p) && p.body.empty();
  }

  std::wstring m_path;
  std::wstring m_pipe;
  z4::CProfile m_profile;
  CNetSwitch* m_switch = nullptr;
};

TEST_F(Server, ClientConfiguresAJobAndASecondWaitsForTheConfiguration) {
  auto other = Other();
  ASSERT_TRUE(other);
  {
    CPro2LogCfgClient cfg;
    ASSERT_TRUE(cfg.IsOwner());
    EXPECT_TRUE(Refused(*other));
    EXPECT_EQ(cfg.GetJobCount(), 0u);
    std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->GetName(), L"P2L00");
    job->SetName(L"Zelle 4 \u00DCberkopf");
    EXPECT_EQ(job->GetName(), L"Zelle 4 \u00DCberkopf");
    job->SetPathSpec(L"C:\\Z4Logs", L"%Z4\\%PN-%COM.LOG");
    EXPECT_EQ(job->GetLogPath(), L"C:\\Z4Logs");
    EXPECT_EQ(job->GetPathSpec(), L"%Z4\\%PN-%COM.LOG");
    EXPECT_EQ(job->AddHost(0, 0), 1);  // the own server
    EXPECT_EQ(job->AddHost(0, 0), 0);
    EXPECT_EQ(job->GetHostCount(), 1u);
    uint32_t ipv4 = 0;
    uint16_t port = 1;
    EXPECT_EQ(job->GetHostAddress(0, &ipv4, &port), 1);
    EXPECT_EQ(ipv4, 0xFFFFFFFFu);
    jobtext::ComSet present{}, logged{};
    ASSERT_EQ(job->GetComPresence(0, &present, &logged), 1);
    for (int com = 1; com <= 4; ++com) EXPECT_TRUE(jobtext::HasCom(present, com)) << com;
    EXPECT_FALSE(jobtext::HasCom(present, 5));
    jobtext::ComSet wanted{};
    jobtext::SetCom(wanted, 2, true);
    jobtext::SetCom(wanted, 0, true);  // no port: dropped
    EXPECT_EQ(job->SetComLogged(0, &wanted), 1);
    EXPECT_FALSE(jobtext::HasCom(wanted, 0));
    EXPECT_TRUE(jobtext::HasCom(wanted, 2));
    job->SetSeparateSeams(true);
    EXPECT_EQ(job->GetSeparateSeams(), 1);
    EXPECT_EQ(job->IsIncluded(), 1);

    // Logging on: the job's file handler exists; off: it is gone.
    EXPECT_EQ(cfg.LogOn(), 1);
    for (int i = 0; i < 500 && !cfg.IsLogging(); ++i) Sleep(10);
    EXPECT_EQ(cfg.IsLogging(), 1);
    for (int i = 0; i < 500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
    EXPECT_TRUE(protolog::Workers()->HasHandlerOfKind(kHandlerFile));
    EXPECT_EQ(cfg.LogOff(), 1);
    for (int i = 0; i < 500 && (cfg.IsLogging() || cfg.IsLogSwitchBusy()); ++i) Sleep(10);
    EXPECT_FALSE(protolog::Workers()->HasHandlerOfKind(kHandlerFile));

    // A handle the server never gave is answered by nothing.
    CPro2LogJobClient stranger(job->Handle() + 1000);
    EXPECT_EQ(stranger.GetHostCount(), 0u);
    EXPECT_EQ(cfg.GetJob(1), nullptr);
    ASSERT_TRUE(cfg.GetJob(0));
    EXPECT_EQ(cfg.GetJob(0)->Handle(), job->Handle());
    cfg.Save();
    EXPECT_TRUE(Refused(*other));
    // A second job, deleted again: its section leaves the profile.
    std::unique_ptr<CPro2LogJobClient> second = cfg.AddJob();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetName(), L"P2L01");
    EXPECT_EQ(second->AddHost(0x0800000A, 5551), 1);
    cfg.Save();
    EXPECT_EQ(cfg.GetJobCount(), 2u);  // answered after the save, which has no answer
    EXPECT_EQ(m_profile.GetString(L"P2L01", L"Pro2LogHosts", L""), L"10.0.0.8:5551");
    EXPECT_TRUE(cfg.DeleteJob(1));
    EXPECT_EQ(m_profile.GetKeyCount(L"P2L01"), 0u);
    EXPECT_EQ(m_profile.GetString(L"Setup", L"Pro2LogJobs", L""), L"P2L00");
  }
  // Given back at the end: now the other one gets it.
  PACKET_HEADER h{};
  h.id = PACKET_ID_LOGCFG;
  h.dst = CPipeTestClient::LocalServer();
  Z4Packet p;
  bool granted = false;
  for (int i = 0; i < 50 && !granted; ++i) {
    ASSERT_TRUE(other->Request(h, nullptr, &p));
    granted = p.body.size() == 8;
    if (!granted) Sleep(50);
  }
  EXPECT_TRUE(granted);
}

TEST_F(Server, PlcTestThroughTheServerGivesDurationsAndErrorTexts) {
  ASSERT_EQ(plcsim::Ask("clear"), "ok") << "run under the PLC simulator";
  ASSERT_EQ(plcsim::Ask("set 2 0 100 5a3450313233343536373839414243"), "ok");
  CPro2LogCfgClient cfg;
  ASSERT_TRUE(cfg.IsOwner());
  std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
  ASSERT_TRUE(job);
  PRO2SPSSETTINGS s = {
      1, kLoopback, plcsim::Port("Z4PLC_FETCH_PORT"), 1, 0, 100, plcsim::Port("Z4PLC_WRITE_PORT"), 1, 0, 200, 15};
  ASSERT_TRUE(job->SetSpsSettings(s));
  PRO2SPSSETTINGS back{};
  ASSERT_TRUE(job->GetSpsSettings(&back));
  EXPECT_EQ(std::memcmp(&back, &s, sizeof(s)), 0);

  uint8_t buffer[2048];
  std::memset(buffer, 0xFF, sizeof(buffer));
  uint32_t fetchMs = 99999, writeMs = 99999;
  CString fetchText, writeText;
  EXPECT_EQ(job->TestSps(buffer, &fetchMs, &writeMs, &fetchText, &writeText), 15);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 15), "Z4P123456789ABC");
  EXPECT_LT(fetchMs, 5000u);
  EXPECT_LT(writeMs, 5000u);
  EXPECT_FALSE(fetchText.IsEmpty());
  EXPECT_EQ(fetchText, writeText);
  // The part number went to the write area.
  EXPECT_EQ(plcsim::Ask("get 2 0 200 15"), "5a3450313233343536373839414243");

  // Against a port nobody listens on: a negative result and no write.
  plcsim::Ask("clear");
  s.fetchPort = s.writePort = 1;
  ASSERT_TRUE(job->SetSpsSettings(s));
  std::memset(buffer, 0xFF, sizeof(buffer));
  CString failedFetch, failedWrite;
  EXPECT_LT(job->TestSps(buffer, &fetchMs, &writeMs, &failedFetch, &failedWrite), 0);
  EXPECT_FALSE(failedFetch.IsEmpty());
  EXPECT_NE(failedFetch, fetchText);
  EXPECT_FALSE(failedWrite.IsEmpty());
  EXPECT_EQ(writeMs, 0u);
  EXPECT_EQ(plcsim::Ask("requests write"), "-");
  // No PLC address: nothing to test.
  s.ipv4 = 0;
  ASSERT_TRUE(job->SetSpsSettings(s));
  EXPECT_EQ(job->TestSps(buffer, &fetchMs, &writeMs, &failedFetch, &failedWrite), 0);

  // What the profile reader checks afterwards.
  s = {1, kLoopback, 2000, 1, 0, 100, 2001, 1, 0, 200, 15};
  ASSERT_TRUE(job->SetSpsSettings(s));
  job->SetName(L"PLC job");
  EXPECT_EQ(job->AddHost(0x0800000A, 5551), 1);  // 10.0.0.8
  jobtext::ComSet set{};
  jobtext::SetCom(set, 3, true);
  jobtext::SetCom(set, 17, true);
  EXPECT_EQ(job->SetComLogged(0, &set), 1);
  cfg.Save();
}

}  // namespace

namespace {

using namespace pro2test;

void Deliver(uint16_t com, const Msg& m) {
  const PRO2SOURCEID source{com, 0, 0xFFFFFFFF};
  std::vector<uint8_t> body = m;
  GetZ4ClientHooks().queueLogMessage(source, body.data(), uint32_t(body.size()));
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<uint8_t> Load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Server, RunningJobWritesAFilePerPartNamedByItsPatternWithThePlcPartNumber) {
  ASSERT_EQ(plcsim::Ask("clear"), "ok") << "run under the PLC simulator";
  // 16 bytes of part number: the files carry them in their header.
  ASSERT_EQ(plcsim::Ask("set 2 0 100 50415254303030303030303030303432"), "ok");  // "PART000000000042"
  const std::filesystem::path dir = std::filesystem::current_path() / "joblogs";
  std::filesystem::remove_all(dir);
  CPro2LogCfgClient cfg;
  ASSERT_TRUE(cfg.IsOwner());
  std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
  ASSERT_TRUE(job);
  job->SetPathSpec(dir.wstring(), L"%COM\\%Z4 %PNS.LOG");
  ASSERT_EQ(job->AddHost(0, 0), 1);
  jobtext::ComSet set{};
  jobtext::SetCom(set, 6, true);
  ASSERT_EQ(job->SetComLogged(0, &set), 1);
  PRO2SPSSETTINGS s = {
      1, kLoopback, plcsim::Port("Z4PLC_FETCH_PORT"), 1, 0, 100, plcsim::Port("Z4PLC_WRITE_PORT"), 1, 0, 200, 16};
  ASSERT_TRUE(job->SetSpsSettings(s));
  ASSERT_EQ(cfg.LogOn(), 1);
  for (int i = 0; i < 500 && !protolog::Workers()->HasHandlerOfKind(kHandlerFile); ++i) Sleep(10);
  ASSERT_TRUE(protolog::Workers()->HasHandlerOfKind(kHandlerFile));

  for (const Msg& m :
       {Name("..\\CELL Z4", 631, 77), Status(5), Block(), Event(2), Sample(), Sample(), Event(5, 1)})
    Deliver(6, m);
  // After the part its number is written back to the PLC.
  bool written = false;
  for (int i = 0; i < 400 && !written; ++i) {
    written = plcsim::Ask("get 2 0 200 16") == "50415254303030303030303030303432";
    if (!written) Sleep(25);
  }
  EXPECT_TRUE(written);

  // A live list window that registers now gets the worker's ring replayed:
  // its name, then its lines; when logging ends, the end of the list.
  auto watcher = Other();
  ASSERT_TRUE(watcher);
  PACKET_HEADER add{};
  add.id = PACKET_ID_LOGDLG_ADD;
  add.dst = CPipeTestClient::LocalServer();
  ASSERT_TRUE(watcher->Post(add, nullptr));
  Z4Packet p;
  ASSERT_TRUE(watcher->NextUnsolicited(PACKET_ID_LOGLISTNAME, &p, 5000));
  ASSERT_EQ(p.body.size(), 40u);
  PRO2LOGLISTNAME listName;
  std::memcpy(&listName, p.body.data(), sizeof(listName));
  EXPECT_EQ(listName.source.com, 6);
  EXPECT_STREQ(listName.deviceName, "..\\CELL Z4");
  int lines = 0;
  while (watcher->NextUnsolicited(PACKET_ID_LOGLISTMESSAGE, &p, 1000)) {
    EXPECT_EQ(p.body.size(), 52u);
    ++lines;
  }
  EXPECT_GE(lines, 3);  // at least the part's begin, a seam and its end

  for (int i = 0; i < 500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);  // switching on has ended
  EXPECT_EQ(cfg.LogOff(), 1);
  for (int i = 0; i < 500 && (cfg.IsLogging() || cfg.IsLogSwitchBusy()); ++i) Sleep(10);
  ASSERT_TRUE(watcher->NextUnsolicited(PACKET_ID_DELLOGLIST, &p, 5000));
  const uint8_t source[8] = {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(p.body, std::vector<uint8_t>(source, source + 8));

  bool found = false;
  for (const auto& path : FilesIn(dir)) {
    const std::wstring name = path.filename().wstring();
    if (name.find(L"PART000000000042") == std::wstring::npos) continue;
    found = true;
    // The machine's name cannot climb out of the job's folder.
    EXPECT_EQ(path.parent_path(), dir / "COM06");
    EXPECT_EQ(name.find(L".."), std::wstring::npos);
    const std::vector<uint8_t> bytes = Load(path);
    PRO2LOGHEADER header;
    size_t used = 0;
    ASSERT_TRUE(ParsePro2LogHeader(bytes.data(), bytes.size(), header, used));
    EXPECT_EQ(std::string(header.magic, 8), "PRO2LOG3");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.plcData), 16), "PART000000000042");
  }
  EXPECT_TRUE(found) << "no file named by the part number in " << dir.string();
}

// What the server's notices told the users, as "caption|text".
std::mutex g_noticesLock;
std::vector<std::wstring> g_notices;
void KeepNotice(const wchar_t* caption, const wchar_t* text) {
  std::lock_guard<std::mutex> hold(g_noticesLock);
  g_notices.push_back(std::wstring(caption) + L"|" + text);
}
std::vector<std::wstring> Notices() {
  std::lock_guard<std::mutex> hold(g_noticesLock);
  return g_notices;
}

// A PLC that the running job cannot reach is told to the users once, not
// again for every part that misses its number.
TEST_F(Server, APlcThatTheJobCannotReachIsToldOnce) {
  // A port of the loopback held without listening: connections are refused.
  SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  int size = sizeof(a);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&a), &size), 0);
  const uint16_t port = ntohs(a.sin_port);
  {
    std::lock_guard<std::mutex> hold(g_noticesLock);
    g_notices.clear();
  }
  SetUserNoticeSink(KeepNotice);
  const std::filesystem::path dir = std::filesystem::current_path() / "joblogs_noplc";
  std::filesystem::remove_all(dir);
  CPro2LogCfgClient cfg;
  ASSERT_TRUE(cfg.IsOwner());
  std::unique_ptr<CPro2LogJobClient> job = cfg.AddJob();
  ASSERT_TRUE(job);
  job->SetPathSpec(dir.wstring(), L"%COM\\%Z4 %PNS.LOG");
  ASSERT_EQ(job->AddHost(0, 0), 1);
  jobtext::ComSet set{};
  jobtext::SetCom(set, 6, true);
  ASSERT_EQ(job->SetComLogged(0, &set), 1);
  PRO2SPSSETTINGS s = {1, kLoopback, port, 1, 0, 100, port, 1, 0, 200, 16};
  ASSERT_TRUE(job->SetSpsSettings(s));
  ASSERT_EQ(cfg.LogOn(), 1);
  for (int i = 0; i < 500 && !protolog::Workers()->HasHandlerOfKind(kHandlerFile); ++i) Sleep(10);
  ASSERT_TRUE(protolog::Workers()->HasHandlerOfKind(kHandlerFile));
  for (int part = 0; part < 3; ++part)
    for (const Msg& m : {Name("CELL Z4", 631, 77), Status(5), Block(), Event(2), Sample(), Event(5, 1)})
      Deliver(6, m);
  // The worker hands each message to its handlers before its live list:
  // once the list has begun the third part, the file handler has asked the
  // PLC for each part.
  auto watcher = Other();
  ASSERT_TRUE(watcher);
  PACKET_HEADER add{};
  add.id = PACKET_ID_LOGDLG_ADD;
  add.dst = CPipeTestClient::LocalServer();
  ASSERT_TRUE(watcher->Post(add, nullptr));
  int begun = 0;
  Z4Packet p;
  while (begun < 3 && watcher->NextUnsolicited(PACKET_ID_LOGLISTMESSAGE, &p, 10000)) {
    PRO2LOGLISTMSG line;
    ASSERT_EQ(p.body.size(), sizeof(line));
    std::memcpy(&line, p.body.data(), sizeof(line));
    if (line.record.kind == kRecPartBegin) ++begun;
  }
  ASSERT_EQ(begun, 3);
  const std::vector<std::wstring> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  const std::wstring reach =
      L"Logging|The logging jobs cannot reach the PLC at 127.0.0.1:" + std::to_wstring(port) + L".";
  EXPECT_EQ(notices[0].rfind(reach, 0), 0u) << std::string(notices[0].begin(), notices[0].end());

  SetUserNoticeSink(nullptr);
  for (int i = 0; i < 500 && cfg.IsLogSwitchBusy(); ++i) Sleep(10);
  EXPECT_EQ(cfg.LogOff(), 1);
  for (int i = 0; i < 500 && (cfg.IsLogging() || cfg.IsLogSwitchBusy()); ++i) Sleep(10);
  closesocket(held);
}

}  // namespace
