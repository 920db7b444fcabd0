// The server role decides what a local client's request may do by the
// client's token and the rights beside the program: a client whose account
// the rights deny "Change log settings" and "Turn logging on/off" gets the
// refusals of those requests from Z4Tool.exe itself; once the rights grant
// them (written and announced as the security editor does), the same
// requests take effect. The rights file is made with Windows' own
// descriptor language, not with the program's code. What would make the
// service write files or connect somewhere takes effect only for an
// administrator: under Wine a pipe server that acts as its client gets its
// own token, so the service runs once with a token whose Administrators
// group is disabled (Windows' own restricted token) and once with the full
// one.
#include <winsock2.h>
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/protocol/Packet.h"
#include "foundation/names/ServerNames.h"
#include "tests/app/RoleRunner.h"
#include "tests/server/support/PipeTestClient.h"
#include "tests/support/TestPaths.h"

using namespace roles;

namespace {

constexpr DWORD kAnswerMs = 30000;

std::wstring OwnUserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(8) BYTE buffer[512];
  DWORD length = 0;
  std::wstring text;
  LPWSTR sid = nullptr;
  if (token && GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  if (token) CloseHandle(token);
  return text;
}

// "Access.BIN" beside the program: the self-relative descriptor of the
// descriptor-language text, DACL only, as the whole file.
bool WriteRights(const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, &size))
    return false;
  std::ofstream out(z4test::ProgramPath("Access.BIN"), std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(sd), size);
  LocalFree(sd);
  return static_cast<bool>(out.flush());
}

PACKET_HEADER ToServer(uint16_t id, uint32_t length) {
  PACKET_HEADER h{};
  h.id = id;
  h.dst = CPipeTestClient::LocalServer();
  h.length = length;
  return h;
}

// The u32 answer of a switching request, or 0xFFFFFFFF when none came.
uint32_t Switch(CPipeTestClient& client, uint16_t id, uint32_t value) {
  Z4Packet answer;
  if (!client.Request(ToServer(id, 4), &value, &answer, kAnswerMs) || answer.body.size() < 4)
    return 0xFFFFFFFF;
  uint32_t result = 0;
  std::memcpy(&result, answer.body.data(), 4);
  return result;
}

// The body length of the claim's answer, or -1 when none came.
int ClaimConfiguration(CPipeTestClient& client) {
  Z4Packet answer;
  if (!client.Request(ToServer(PACKET_ID_LOGCFG, 0), nullptr, &answer, kAnswerMs)) return -1;
  return static_cast<int>(answer.body.size());
}

bool Connect(CPipeTestClient& client) {
  // The service role makes its pipe a moment after it started.
  for (int i = 0; i < 600; ++i) {
    if (client.Connect(z4::kServerPipe, 2000)) return true;
    Sleep(100);
  }
  return false;
}

TEST(ServerRights, AClientThatTheRightsDenyIsRefusedUntilTheRightsGrantIt) {
  StartClean();
  const std::wstring sid = OwnUserSid();
  ASSERT_FALSE(sid.empty());
  // Everyone holds every right, except this account the two of logging.
  ASSERT_TRUE(WriteRights(L"D:(D;;0x18;;;" + sid + L")(A;;0xFFFF;;;WD)"));
  HANDLE server = StartZ4Tool(L"/SERVICE");
  ASSERT_NE(server, nullptr);
  {
    CPipeTestClient client;
    ASSERT_TRUE(Connect(client)) << "no server pipe";

    EXPECT_EQ(ClaimConfiguration(client), 0) << "the claim is answered unchanged: refused";
    EXPECT_EQ(Switch(client, PACKET_ID_ALLLOGJOBSONOFF, 0), 0u);
    EXPECT_EQ(Switch(client, PACKET_ID_PRO2LOGONOFF, 0), 0u);
    EXPECT_EQ(Switch(client, PACKET_ID_TOGGLELOGJOB, 0), 0u);

    // The editor's way: the file written, then the update announced; the
    // server reloads before it passes the update on to its clients.
    ASSERT_TRUE(WriteRights(L"D:(A;;0xFFFF;;;WD)"));
    ASSERT_TRUE(client.Post(ToServer(PACKET_ID_SECURITY_UPD, 0), nullptr));
    Z4Packet update;
    ASSERT_TRUE(client.NextUnsolicited(PACKET_ID_SECURITY_UPD, &update, kAnswerMs));

    // Every job (there is none) switched: done.
    EXPECT_EQ(Switch(client, PACKET_ID_ALLLOGJOBSONOFF, 0), 1u);
    EXPECT_EQ(ClaimConfiguration(client), 8) << "the owner id of a granted claim";
  }
  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_EQ(WaitForSingleObject(server, 30000), WAIT_OBJECT_0);
  TerminateProcess(server, 99);  // nothing when it has ended
  CloseHandle(server);
}

// The process's token with the Administrators group for deny only, as a
// primary token; null when Windows refuses to make it.
HANDLE TokenWithoutAdministrators() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own)) return nullptr;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  HANDLE restricted = nullptr;
  if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &admins)) {
    SID_AND_ATTRIBUTES disabled{admins, 0};
    if (!CreateRestrictedToken(own, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted))
      restricted = nullptr;
    FreeSid(admins);
  }
  CloseHandle(own);
  return restricted;
}

bool IsAdministrator(HANDLE token) {
  HANDLE probe = nullptr;
  if (!DuplicateToken(token, SecurityImpersonation, &probe)) return false;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  BOOL member = FALSE;
  if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &admins)) {
    if (!CheckTokenMembership(probe, admins, &member)) member = FALSE;
    FreeSid(admins);
  }
  CloseHandle(probe);
  return member != FALSE;
}

// "Z4Tool.exe /SERVICE" under that token; the process or null.
HANDLE StartServiceRoleAs(HANDLE token) {
  std::wstring command = L"\"" + Exe() + L"\" /SERVICE";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessAsUserW(token, nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

void StopServiceRole(HANDLE server) {
  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_EQ(WaitForSingleObject(server, 30000), WAIT_OBJECT_0);
  TerminateProcess(server, 99);  // nothing when it has ended
  CloseHandle(server);
}

void Put32(std::vector<uint8_t>& body, size_t at, uint32_t v) {
  std::memcpy(body.data() + at, &v, 4);
}

uint32_t Get32(const std::vector<uint8_t>& body, size_t at) {
  uint32_t v = 0;
  if (body.size() >= at + 4) std::memcpy(&v, body.data() + at, 4);
  return v;
}

std::vector<uint8_t> WireText(const std::u16string& text) {
  std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

std::u16string TextOf(const std::vector<uint8_t>& body) {
  std::u16string text(body.size() / 2, u'\0');
  std::memcpy(&text[0], body.data(), text.size() * 2);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// The answer body of a request, or false when none came.
bool Ask(CPipeTestClient& client, uint16_t id, const std::vector<uint8_t>& body,
         std::vector<uint8_t>* answer) {
  Z4Packet reply;
  if (!client.Request(ToServer(id, uint32_t(body.size())), body.empty() ? nullptr : body.data(), &reply,
                      kAnswerMs))
    return false;
  *answer = reply.body;
  return true;
}

// Waits until no switch-on or switch-off thread of the job list runs.
void WaitForTheJobList(CPipeTestClient& client) {
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> state(5, 0);
    Z4Packet answer;
    ASSERT_TRUE(client.Request(ToServer(PACKET_ID_GETSTATE, 5), state.data(), &answer, kAnswerMs));
    if (answer.body.size() >= 2 && answer.body[1] == 0) return;
    Sleep(100);
  }
  FAIL() << "the job list stays busy";
}

// A change of a held job's configuration: its request, and the answer of
// an administrator's and of anybody else's.
struct JobChange {
  const char* what;
  uint16_t id;
  std::function<std::vector<uint8_t>(uint32_t job)> body;
  std::function<bool(const std::vector<uint8_t>&answer)> taken, refused;
};

// The configuration claimed, one job added, the changes made in order and
// read back; the claim given back, then logging switched on by the
// switch that any client may send.
void ChangeTheJobs(bool administrator) {
  const char* who = administrator ? "administrator" : "not an administrator";
  CPipeTestClient client;
  ASSERT_TRUE(Connect(client)) << "no server pipe";
  ASSERT_EQ(ClaimConfiguration(client), 8) << who << ": the rights grant everybody the claim";
  std::vector<uint8_t> answer;
  ASSERT_TRUE(Ask(client, PACKET_ID_LOGCFGADDJOB, {}, &answer));
  ASSERT_EQ(answer.size(), 4u) << who << ": adding a job writes and connects nothing";
  const uint32_t job = Get32(answer, 0);
  auto handleBody = [](uint32_t size) {
    return [size](uint32_t job) {
      std::vector<uint8_t> b(size, 0);
      Put32(b, 0, job);
      return b;
    };
  };
  auto byteIs = [](size_t at, uint8_t value) {
    return [at, value](const std::vector<uint8_t>& a) { return a.size() > at && a[at] == value; };
  };
  const std::u16string folder = u"C:\\logs of the service";
  const JobChange changes[] = {
      {"a server of the job", PACKET_ID_JOBADDSVR,
       [](uint32_t job) {
         std::vector<uint8_t> b(19, 0);
         Put32(b, 0, job);
         Put32(b, 8, 0x0100007F);
         const uint16_t port = 45598;
         std::memcpy(b.data() + 12, &port, 2);
         return b;
       },
       byteIs(18, 1), byteIs(18, 0)},
      {"its COM ports", PACKET_ID_JOBSETCOMLOGGED,
       [](uint32_t job) {
         std::vector<uint8_t> b(25, 0);
         Put32(b, 0, job);
         return b;  // none: the service's own logging starts no handler
       },
       byteIs(24, 1), byteIs(24, 0)},
      {"the job included", PACKET_ID_JOBINCLUDE,
       [](uint32_t job) {
         std::vector<uint8_t> b(5, 1);
         Put32(b, 0, job);
         return b;
       },
       byteIs(4, 1), byteIs(4, 0)},
      {"separate seams", PACKET_ID_LOGJOB_SETOPTION,
       [](uint32_t job) {
         std::vector<uint8_t> b(5, 1);
         Put32(b, 0, job);
         return b;
       },
       byteIs(4, 1), byteIs(4, 0)},
      {"PLC settings", PACKET_ID_JOBSETSPSSETTIG, handleBody(23),
       [](const std::vector<uint8_t>& a) { return a.size() == 23; },
       [](const std::vector<uint8_t>& a) { return a.empty(); }},
      {"logging on", PACKET_ID_LOGCFGLOG_ON, [](uint32_t) { return std::vector<uint8_t>(); }, byteIs(0, 1),
       [](const std::vector<uint8_t>& a) { return a.size() == 1 && a[0] == 0; }},
  };
  for (const JobChange& c : changes) {
    ASSERT_TRUE(Ask(client, c.id, c.body(job), &answer)) << who << ": " << c.what << ": no answer";
    if (administrator)
      EXPECT_TRUE(c.taken(answer)) << who << ": " << c.what;
    else
      EXPECT_TRUE(c.refused(answer)) << who << ": " << c.what;
  }
  if (!administrator) {
    // The PLC test would connect to the PLC and write it: refused as a test
    // that reached no PLC, "access denied".
    ASSERT_TRUE(Ask(client, PACKET_ID_JOBSETTESTSPS, handleBody(2080)(job), &answer));
    ASSERT_EQ(answer.size(), 2080u);
    EXPECT_EQ(int32_t(Get32(answer, 2076)), -1);
    EXPECT_EQ(Get32(answer, 2064), 5u) << "the fetch's Windows error";
    EXPECT_EQ(Get32(answer, 2072), 5u) << "the write's Windows error";
  }
  // The folder and names have no answer: read back.
  std::vector<uint8_t> paths = handleBody(4)(job);
  const std::vector<uint8_t> folderText = WireText(folder), spec = WireText(u"%COM.LOG");
  paths.insert(paths.end(), folderText.begin(), folderText.end());
  paths.insert(paths.end(), spec.begin(), spec.end());
  ASSERT_TRUE(client.Post(ToServer(PACKET_ID_JOBSETPATHSPEC, uint32_t(paths.size())), paths.data()));
  ASSERT_TRUE(Ask(client, PACKET_ID_JOBLOGPATH, handleBody(4)(job), &answer));
  EXPECT_EQ(TextOf(answer) == folder, administrator) << who << ": the log folder";
  // Reading stays as the rights say.
  ASSERT_TRUE(Ask(client, PACKET_ID_JOBGETSIZE, handleBody(4)(job), &answer));
  EXPECT_EQ(Get32(answer, 0), administrator ? 1u : 0u) << who << ": the job's servers";
  WaitForTheJobList(client);
  ASSERT_TRUE(Ask(client, PACKET_ID_LOGCFGISLOGGING, {}, &answer));
  EXPECT_EQ(answer, std::vector<uint8_t>(1, administrator ? 1 : 0)) << who;

  // Logging off is anybody's with the right; on, an administrator's.
  ASSERT_TRUE(client.Post(ToServer(PACKET_ID_LOGCFGDONE, 0), nullptr));
  EXPECT_EQ(Switch(client, PACKET_ID_PRO2LOGONOFF, 0), 1u) << who << ": off";
  WaitForTheJobList(client);
  EXPECT_EQ(Switch(client, PACKET_ID_PRO2LOGONOFF, 1), administrator ? 1u : 0u) << who << ": on";
  EXPECT_EQ(Switch(client, PACKET_ID_ALLLOGJOBSONOFF, 1), administrator ? 1u : 0u) << who << ": every job";
  EXPECT_EQ(Switch(client, PACKET_ID_TOGGLELOGJOB, 0), administrator ? 1u : 0u) << who << ": one job";
  EXPECT_EQ(Switch(client, PACKET_ID_ALLLOGJOBSONOFF, 0), 1u) << who << ": every job off";
}

TEST(ServerRights, OnlyAnAdministratorMakesTheServiceWriteWhereAJobSaysOrSwitchesLoggingOn) {
  HANDLE restricted = TokenWithoutAdministrators();
  ASSERT_NE(restricted, nullptr);
  ASSERT_FALSE(IsAdministrator(restricted)) << "Windows' check sees the restricted token as a user's";
  HANDLE own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
  const bool ownIsAdministrator = IsAdministrator(own);
  for (HANDLE token : {restricted, own}) {
    const bool administrator = token == own;
    if (administrator && !ownIsAdministrator) continue;
    StartClean();
    ASSERT_TRUE(WriteRights(L"D:(A;;0xFFFF;;;WD)"));
    HANDLE server = StartServiceRoleAs(token);
    ASSERT_NE(server, nullptr) << GetLastError();
    ChangeTheJobs(administrator);
    StopServiceRole(server);
  }
  CloseHandle(own);
  CloseHandle(restricted);
}

}  // namespace
