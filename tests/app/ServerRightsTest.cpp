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
#include <iterator>
#include <string>
#include <vector>

#include "devicelink/pipeio/OverlappedIo.h"
#include "devicelink/pipeio/PipeIo.h"
#include "devicelink/protocol/Packet.h"
#include "foundation/names/ServerNames.h"
#include "server/rules/SwitchRules.h"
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
  client.showsNotices = true;  // as a tray: it hears what the users are told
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
  // A refusal that has no answer is told to the trays.
  Z4Packet notice;
  const bool told = client.NextUnsolicited(PACKET_ID_TRAYMESSAGE, &notice, administrator ? 300 : 5000);
  EXPECT_EQ(told, !administrator) << who << ": the notice of the refused folder";
  if (told) {
    std::u16string units(notice.body.size() / 2, u'\0');
    std::memcpy(&units[0], notice.body.data(), units.size() * 2);
    const size_t end = units.find(u'\0');
    EXPECT_EQ(units.substr(0, end), u"Logging");
    const std::u16string text = units.substr(end + 1);
    EXPECT_NE(text.find(folder), std::u16string::npos);
    EXPECT_NE(text.find(u"%COM.LOG"), std::u16string::npos);
    EXPECT_NE(text.find(u"only an administrator may change where the logging jobs write"),
              std::u16string::npos);
  }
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

// The well-known pipe opened for one request, retried while the switch is
// between two; INVALID_HANDLE_VALUE when it never came.
HANDLE OpenWellKnownPipe() {
  for (int i = 0; i < 300; ++i) {
    HANDLE h = CreateFileW(z4::kServerPipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    WaitNamedPipeW(z4::kServerPipe, 100);
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteConnectPipe(HANDLE wellKnown, uint32_t number) {
  PACKET_HEADER h = ToServer(PACKET_ID_CONNECTPIPE, sizeof(CONNECTPIPE_BODY));
  h.dst.ipv4 = 0;
  CONNECTPIPE_BODY body{number, 0, 0};
  return WritePacket(wellKnown, h, &body) != FALSE;
}

// A request for a link that names a pipe of another process: the service
// opens it for identification only, to see whose it is, and writes nothing
// to it, so it links no third process. The stand-in's pipe listens before
// it is named.
TEST(ServerRights, TheServiceOpensNoPipeOfAnotherProcessThatARequestNames) {
  StartClean();
  ASSERT_TRUE(WriteRights(L"D:(A;;0xFFFF;;;WD)"));
  HANDLE server = StartZ4Tool(L"/SERVICE");
  ASSERT_NE(server, nullptr);
  {
    CPipeTestClient first;
    ASSERT_TRUE(Connect(first)) << "no server pipe";
    const uint32_t number = 0x6E000000u | (GetCurrentProcessId() & 0xFFFF);
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring readyName = L"Z4TestImpostorReady" + tag, doneName = L"Z4TestImpostorDone" + tag;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, doneName.c_str());
    std::wstring command = L"\"" + Wide(z4test::BinaryPath("tests/app/z4_server_standin.exe")) + L"\" pipe " +
                           GetClientPipeName(number) + L" " + readyName + L" " + doneName;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    EndIfLeft impostor{pi.hProcess};
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0) << "the stand-in's pipe does not listen";

    HANDLE wellKnown = OpenWellKnownPipe();
    ASSERT_NE(wellKnown, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteConnectPipe(wellKnown, number));
    // The switch takes one request after the other: a client served next
    // was asked for after that request had been handled.
    CPipeTestClient next;
    EXPECT_TRUE(Connect(next)) << "no client served after the request";
    CloseHandle(wellKnown);
    SetEvent(done);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD written = 99;
    GetExitCodeProcess(pi.hProcess, &written);
    EXPECT_EQ(written, 0u) << "1: the service wrote to the other process's pipe";
    CloseHandle(ready);
    CloseHandle(done);
  }
  EXPECT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_EQ(WaitForSingleObject(server, 30000), WAIT_OBJECT_0);
  TerminateProcess(server, 99);  // nothing when it has ended
  CloseHandle(server);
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

// The whole of a file's bytes, or empty when it cannot be opened.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A rights file that is there but damaged: the service under a token
// without the Administrators group is refused what the rights guard, under
// the full token it is granted; the server's protocol names the file, a
// tool started meanwhile tells its user, and nobody writes over the file.
TEST(ServerRights, ADamagedRightsFileGrantsAdministratorsAloneAndStaysAsItWas) {
  HANDLE restricted = TokenWithoutAdministrators();
  ASSERT_NE(restricted, nullptr);
  HANDLE own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own));
  const bool ownIsAdministrator = IsAdministrator(own);
  const std::string path = z4test::ProgramPath("Access.BIN");
  for (HANDLE token : {restricted, own}) {
    const bool administrator = token == own;
    if (administrator && !ownIsAdministrator) continue;
    const char* who = administrator ? "administrator" : "not an administrator";
    StartClean();
    ASSERT_TRUE(WriteRights(L"D:(A;;0xFFFF;;;WD)"));
    std::string damaged = FileText(path);
    ASSERT_GT(damaged.size(), 20u);
    damaged[16] = char(0xF0);  // the list's offset far past the end
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(damaged.data(), std::streamsize(damaged.size()));
    }
    const size_t logBefore = ActivityLog("Z4ToolServer.Log").size();
    HANDLE server = StartServiceRoleAs(token);
    ASSERT_NE(server, nullptr) << GetLastError();
    {
      CPipeTestClient client;
      ASSERT_TRUE(Connect(client)) << "no server pipe";
      EXPECT_EQ(Switch(client, PACKET_ID_ALLLOGJOBSONOFF, 0), administrator ? 1u : 0u) << who;
      EXPECT_EQ(ClaimConfiguration(client), administrator ? 8 : 0) << who;
    }
    StopServiceRole(server);
    EXPECT_NE(ActivityLog("Z4ToolServer.Log").find("The access rights file cannot be read (", logBefore),
              std::string::npos)
        << who << ": " << ActivityLog("Z4ToolServer.Log").substr(logBefore);
    EXPECT_NE(Messages().find("62762\tThe access rights file cannot be read ("), std::string::npos)
        << who << ": the tool that stopped the service said nothing: " << Messages();
    EXPECT_EQ(FileText(path), damaged) << who << ": the file was written over";
  }
  CloseHandle(own);
  CloseHandle(restricted);
}

// Whether a token has the Administrators group for deny only: the
// restricted token the service runs with below, not this process's.
bool AdministratorsDenyOnly(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  std::vector<uint8_t> buffer(size);
  if (!size || !GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) return false;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  PSID admins = nullptr;
  if (!ConvertStringSidToSidW(L"S-1-5-32-544", &admins)) return false;
  bool denyOnly = false;
  for (DWORD i = 0; i < groups->GroupCount; ++i)
    if (EqualSid(groups->Groups[i].Sid, admins) &&
        (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY))
      denyOnly = true;
  LocalFree(admins);
  return denyOnly;
}

// A process that makes a pipe and asks for a link on it gets its answer
// written by the service, and with it the service's token at the level of
// identification only: it may see who the service is, never act as it.
// Under Wine a pipe server that acts as its client gets its own token (not
// the service's): the test then shows that nothing of the service's came.
TEST(ServerRights, APipeThatARequestNamesLetsItsServerIdentifyTheServiceButNeverActAsIt) {
  HANDLE restricted = TokenWithoutAdministrators();
  ASSERT_NE(restricted, nullptr);
  StartClean();
  ASSERT_TRUE(WriteRights(L"D:(A;;0xFFFF;;;WD)"));
  HANDLE server = StartServiceRoleAs(restricted);
  ASSERT_NE(server, nullptr) << GetLastError();
  {
    CPipeTestClient first;
    ASSERT_TRUE(Connect(first)) << "no server pipe";
  }
  const uint32_t number = 0x6F000000u | (GetCurrentProcessId() & 0xFFFF);
  HANDLE reply =
      CreateNamedPipeW(GetClientPipeName(number).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(reply, INVALID_HANDLE_VALUE);
  {
    CPipeListen listen(reply);
    HANDLE wellKnown = OpenWellKnownPipe();
    ASSERT_NE(wellKnown, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteConnectPipe(wellKnown, number));
    ASSERT_TRUE(listen.Wait(kAnswerMs, nullptr)) << "the service did not open the pipe of the asking process";
    CPacketReader reader(MaxBodyLength);
    Z4Packet answer;
    ASSERT_TRUE(ReadPacket(
        [&](uint8_t* buffer, DWORD count) {
          return OverlappedTransfer(reply, false, buffer, count, nullptr, kAnswerMs);
        },
        reader, answer));
    CloseHandle(wellKnown);
    ASSERT_EQ(answer.body.size(), sizeof(CONNECTPIPE_BODY));
  }
  ASSERT_TRUE(ImpersonateNamedPipeClient(reply)) << GetLastError();
  HANDLE token = nullptr;
  const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
  ASSERT_TRUE(RevertToSelf());
  ASSERT_TRUE(opened) << GetLastError();
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof(level), &size));
  const bool services = AdministratorsDenyOnly(token);
  CloseHandle(token);
  CloseHandle(reply);
  if (services) {
    EXPECT_EQ(level, SecurityIdentification) << "the pipe's server may act as the service";
  }
  StopServiceRole(server);
  CloseHandle(restricted);
}

}  // namespace
