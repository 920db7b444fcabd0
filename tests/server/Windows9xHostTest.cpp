// The server process on Windows 9x (Wine's per-program version setting): the
// switch host publishes its process id and pipe handle in the registry, and
// client processes link through anonymous pipes duplicated across processes.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/server/support/PipeTestClient.h"
#include "tests/support/TestPaths.h"

namespace {

// A copy of the host under its own name, so that the setting touches no
// other run of the host.
constexpr const wchar_t* kWine98Key = L"Software\\Wine\\AppDefaults\\z4switchhost98.exe";

struct Windows98ForTheHost {
  Windows98ForTheHost() {
    RegSetKeyValueW(HKEY_CURRENT_USER, kWine98Key, L"Version", REG_SZ, L"win98", sizeof(L"win98"));
  }
  ~Windows98ForTheHost() { RegDeleteTreeW(HKEY_CURRENT_USER, kWine98Key); }
};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD Published(const std::wstring& key, const wchar_t* name) {
  DWORD value = 0, size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return 0;
  return value;
}

bool Pattern(const uint8_t* b, uint8_t block) {
  for (int i = 0; i < 256; ++i)
    if (b[i] != static_cast<uint8_t>(block + i)) return false;
  return true;
}

TEST(Windows9xServer, ClientsLinkThroughTheRegistryRendezvous) {
  Windows98ForTheHost win98;
  std::wstring dir = Wide(z4test::ScratchDir());
  std::wstring ready = dir + L"\\host98.ready", stop = dir + L"\\host98.stop";
  DeleteFileW(ready.c_str());
  DeleteFileW(stop.c_str());
  std::wstring key = L"Software\\ZNT\\Z4ToolSwitch98_" + std::to_wstring(GetCurrentProcessId());
  std::wstring exe = Wide(z4test::BinaryPath("tests/server/z4switchhost98.exe"));
  std::wstring command = L"\"" + exe + L"\" --port 0 --bind 127.0.0.1 --stand-in --registry-key \"" + key + L"\" --ready \"" +
                         ready + L"\" --stop \"" + stop + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  for (int i = 0; i < 600 && !Exists(ready); ++i) {
    if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
  }
  ASSERT_TRUE(Exists(ready)) << "the host did not start";

  // The 9x path publishes the rendezvous (the NT path never does).
  EXPECT_EQ(Published(key, L"PID"), pi.dwProcessId);
  EXPECT_NE(Published(key, L"HSP"), 0u);

  {
    CPipeTestClient a, b;
    ASSERT_TRUE(a.ConnectAnonymous(key));
    ASSERT_TRUE(b.ConnectAnonymous(key));
    EXPECT_NE(a.ClientId(), b.ClientId());
    EXPECT_EQ(+a.LastAnswer().a, pi.dwProcessId);  // the switch names its process
    uint8_t block[256];
    for (uint8_t n : {7, 8, 200}) {
      ASSERT_TRUE(a.ReadBlock(CPipeTestClient::LocalServer(), 1, n, block, nullptr, 10000)) << int(n);
      EXPECT_TRUE(Pattern(block, n));
      ASSERT_TRUE(b.ReadBlock(CPipeTestClient::LocalServer(), 2, n, block, nullptr, 10000)) << int(n);
      EXPECT_TRUE(Pattern(block, n));
    }
    // A client that goes away does not hold up the other.
    a.Drop();
    ASSERT_TRUE(b.ReadBlock(CPipeTestClient::LocalServer(), 2, 9, block, nullptr, 10000));
  }

  HANDLE f = CreateFileW(stop.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "the host did not stop";
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The rendezvous is withdrawn with the switch.
  EXPECT_EQ(Published(key, L"PID"), 0u);
  EXPECT_EQ(Published(key, L"HSP"), 0u);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace
