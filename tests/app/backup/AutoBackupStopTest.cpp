// The stop of the scheduler while a run waits on its link: on a switch that
// takes every request and answers none, and on a switch whose well-known
// pipe is never read. Each stop ends within the limit of what the run
// waited for, the thread is waited for (never cut off), and the caller
// hears of every second the stop takes.
#include <winsock2.h>
#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/backup/AutoBackup.h"
#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/pipeio/OverlappedIo.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/names/ServerNames.h"
#include "foundation/profile/Profile.h"
#include "tests/devicelink/client/FakeSwitch.h"
#include "tests/support/TestPaths.h"

namespace {

// A well-known pipe of this process's account that takes a client and
// never reads what it writes.
class DeafPipe {
 public:
  DeafPipe() {
    HANDLE token = nullptr;
    alignas(8) BYTE user[512];
    DWORD size = 0;
    LPWSTR sid = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
        GetTokenInformation(token, TokenUser, user, sizeof(user), &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid))
      ConvertStringSecurityDescriptorToSecurityDescriptorW(
          (std::wstring(L"O:") + sid + L"D:(A;;GA;;;WD)").c_str(), SDDL_REVISION_1, &sd, nullptr);
    if (sid) LocalFree(sid);
    if (token) CloseHandle(token);
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
    m_name = L"\\\\.\\Pipe\\Z4TOOL_TEST_DEAF_" + std::to_wstring(GetCurrentProcessId());
    // No buffer: a write waits until it is read.
    m_pipe = CreateNamedPipeW(m_name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                              0, 0, 0, &sa);
    if (sd) LocalFree(sd);
    if (m_pipe != INVALID_HANDLE_VALUE) m_listen = std::make_unique<CPipeListen>(m_pipe);
  }
  ~DeafPipe() {
    m_listen.reset();
    if (m_pipe != INVALID_HANDLE_VALUE) CloseHandle(m_pipe);
  }
  const std::wstring& Name() const { return m_name; }
  // Whether a client opened it within ms.
  bool Opened(DWORD ms) { return m_listen && m_listen->Wait(ms, nullptr); }

 private:
  std::wstring m_name;
  HANDLE m_pipe = INVALID_HANDLE_VALUE;
  std::unique_ptr<CPipeListen> m_listen;
};

class AutoBackupStop : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = AutoBackupIniPath();
    std::filesystem::remove(ini);
    const std::string scratch = z4test::ScratchDir();
    Set(L"AutoBackupEnabled", L"1");
    Set(L"AutoBackupDateY", L"2025");
    Set(L"AutoBackupDateM", L"3");
    Set(L"AutoBackupDateD", L"5");
    Set(L"AutoBackupTimeH", L"10");
    Set(L"AutoBackupTimeM", L"30");
    Set(L"AutoBackupFrequenz", L"1");
    Set(L"AutoBackupPeriod", L"0");
    Set(L"AutoBackupPath", std::wstring(scratch.begin(), scratch.end()));
    Set(L"AutoBackupFileSpec", L"%SVR.z4b");
    Set(L"AutoBackupIPs", L"mute;127.0.0.1;45601|");
    Set(L"AutoBackupTestClock", L"2025-03-05 14:07:00");
    logPath = std::filesystem::path(scratch) /
              (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".Log");
    std::filesystem::remove(logPath);
    ASSERT_TRUE(log.Open(logPath.wstring().c_str()));
  }
  void TearDown() override {
    CZ4ToolClient::DestroyGlobal();
    SetServerPipeName(z4::kServerPipe);
    log.Close();
    std::filesystem::remove(ini);
  }
  void Set(const wchar_t* key, const std::wstring& value) {
    z4::CProfile(ini).WriteString(L"AutoBackup", key, value.c_str());
  }
  // Stops the scheduler; how long it took, the rounds it reported in *rounds.
  DWORD Stop(int* rounds) {
    *rounds = 0;
    const DWORD start = GetTickCount();
    EXPECT_TRUE(StopAutoBackupThread([&] { ++*rounds; }));
    return GetTickCount() - start;
  }
  std::wstring ini;
  std::filesystem::path logPath;
  CLogFile log;
};

TEST_F(AutoBackupStop, ARequestThatNoServerAnswersGivesUpAtTheStop) {
  std::atomic<int> requests{0};
  HANDLE asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  FakeSwitch mute([&](FakeSwitch&, FakeSwitch::Client&, Z4Packet&) {
    ++requests;
    SetEvent(asked);
  });
  SetServerPipeName(mute.PipeName().c_str());
  ASSERT_TRUE(StartAutoBackupThread(&log));
  ASSERT_EQ(WaitForSingleObject(asked, 60000), WAIT_OBJECT_0) << "the run asked nothing";
  int rounds = 0;
  // The request waits 5 s for its answer: the stop does not.
  EXPECT_LT(Stop(&rounds), 4000u);
  EXPECT_LT(rounds, 4);
  EXPECT_GE(requests.load(), 1);
  CloseHandle(asked);
}

TEST_F(AutoBackupStop, ALinkRequestThatTheSwitchNeverReadsEndsWithinItsLimitAndTheStopSaysSo) {
  DeafPipe deaf;
  SetServerPipeName(deaf.Name().c_str());
  ASSERT_TRUE(StartAutoBackupThread(&log));
  ASSERT_TRUE(deaf.Opened(60000)) << "the run did not try to link";
  int rounds = 0;
  // The write of the request for a link has 5 s; the stop waits for it.
  const DWORD took = Stop(&rounds);
  EXPECT_LT(took, 9000u);
  EXPECT_GE(rounds, int(took / kAutoBackupStopRoundMs) - 1) << took << " ms";
}

}  // namespace
