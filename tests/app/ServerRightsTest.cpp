// The server role decides what a local client's request may do by the
// client's token and the rights beside the program: a client whose account
// the rights deny "Change log settings" and "Turn logging on/off" gets the
// refusals of those requests from Z4Tool.exe itself; once the rights grant
// them (written and announced as the security editor does), the same
// requests take effect. The rights file is made with Windows' own
// descriptor language, not with the program's code.
#include <winsock2.h>
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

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

}  // namespace
