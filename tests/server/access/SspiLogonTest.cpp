// The NTLM handshake of a process with itself, through the seam of the
// security library's table: the four steps in their order with their
// buffers handed across, the identity of the logon, the completion of a
// token, and the release of every context and credential on every way out.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "server/access/SspiLogon.h"

namespace {

// What the scripted library saw and answers.
struct Script {
  std::vector<SECURITY_STATUS> steps;   // answers of the four steps in order
  SECURITY_STATUS acquire[2] = {0, 0};  // client, server
  SECURITY_STATUS query = 0;
  bool load = true;

  std::string calls;                // I initialize, A accept, C complete, Q token
  std::vector<std::string> inputs;  // the input token each step got ("" none)
  std::vector<ULONG> credentialUses;
  std::wstring user, domain, password;
  ULONG userLength = 99, domainLength = 99, passwordLength = 99, flags = 0;
  int contextsDeleted = 0, credentialsFreed = 0, buffersFreed = 0;
  size_t step = 0;
  HANDLE token = nullptr;
};
Script* g_script = nullptr;
SecPkgInfoW g_package{};

SECURITY_STATUS Next(char kind, PSecBufferDesc in, PSecBufferDesc out, PCtxtHandle context) {
  Script& s = *g_script;
  s.calls += kind;
  s.inputs.push_back(in ? std::string(static_cast<char*>(in->pBuffers[0].pvBuffer), in->pBuffers[0].cbBuffer)
                        : std::string());
  // Each step's output names it, so that the next step's input shows whose it is.
  const std::string made = std::string(1, kind) + std::to_string(s.step + 1);
  memcpy(out->pBuffers[0].pvBuffer, made.data(), made.size());
  out->pBuffers[0].cbBuffer = ULONG(made.size());
  context->dwLower = 100 + s.step;
  const SECURITY_STATUS status = s.step < s.steps.size() ? s.steps[s.step] : SEC_E_INTERNAL_ERROR;
  ++s.step;
  return status;
}

SECURITY_STATUS SEC_ENTRY QueryPackage(LPWSTR name, PSecPkgInfoW* info) {
  if (std::wstring(name) != L"NTLM") return SEC_E_SECPKG_NOT_FOUND;
  g_package.cbMaxToken = 64;
  *info = &g_package;
  return SEC_E_OK;
}
SECURITY_STATUS SEC_ENTRY FreeBuffer(PVOID) {
  ++g_script->buffersFreed;
  return SEC_E_OK;
}
SECURITY_STATUS SEC_ENTRY Acquire(LPWSTR, LPWSTR package, ULONG use, PVOID, PVOID identity, SEC_GET_KEY_FN,
                                  PVOID, PCredHandle credentials, PTimeStamp) {
  Script& s = *g_script;
  if (std::wstring(package) != L"NTLM") return SEC_E_SECPKG_NOT_FOUND;
  s.credentialUses.push_back(use);
  if (auto* id = static_cast<SEC_WINNT_AUTH_IDENTITY_W*>(identity)) {
    s.user.assign(reinterpret_cast<wchar_t*>(id->User), id->UserLength);
    s.domain.assign(reinterpret_cast<wchar_t*>(id->Domain), id->DomainLength);
    s.password.assign(reinterpret_cast<wchar_t*>(id->Password), id->PasswordLength);
    s.userLength = id->UserLength, s.domainLength = id->DomainLength, s.passwordLength = id->PasswordLength;
    s.flags = id->Flags;
  }
  credentials->dwLower = use;
  return s.acquire[use == SECPKG_CRED_OUTBOUND ? 0 : 1];
}
SECURITY_STATUS SEC_ENTRY Initialize(PCredHandle, PCtxtHandle, SEC_WCHAR*, ULONG, ULONG, ULONG,
                                     PSecBufferDesc in, ULONG, PCtxtHandle context, PSecBufferDesc out,
                                     PULONG, PTimeStamp) {
  return Next('I', in, out, context);
}
SECURITY_STATUS SEC_ENTRY Accept(PCredHandle, PCtxtHandle, PSecBufferDesc in, ULONG, ULONG,
                                 PCtxtHandle context, PSecBufferDesc out, PULONG, PTimeStamp) {
  return Next('A', in, out, context);
}
SECURITY_STATUS SEC_ENTRY Complete(PCtxtHandle, PSecBufferDesc) {
  g_script->calls += 'C';
  return SEC_E_OK;
}
SECURITY_STATUS SEC_ENTRY DeleteContext(PCtxtHandle) {
  ++g_script->contextsDeleted;
  return SEC_E_OK;
}
SECURITY_STATUS SEC_ENTRY FreeCredentials(PCredHandle) {
  ++g_script->credentialsFreed;
  return SEC_E_OK;
}
SECURITY_STATUS SEC_ENTRY QueryToken(PCtxtHandle, void** token) {
  Script& s = *g_script;
  s.calls += 'Q';
  if (s.query < 0) return s.query;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &s.token);
  *token = s.token;
  return SEC_E_OK;
}

BOOL ScriptedLibrary(SspiFunctions& f) {
  if (!g_script->load) return FALSE;
  f.acceptContext = Accept;
  f.completeAuthToken = Complete;
  f.deleteContext = DeleteContext;
  f.freeContextBuffer = FreeBuffer;
  f.freeCredentials = FreeCredentials;
  f.queryContextToken = QueryToken;
  f.acquireCredentials = Acquire;
  f.initializeContext = Initialize;
  f.queryPackageInfo = QueryPackage;
  return TRUE;
}

class SspiLogon : public testing::Test {
 protected:
  void SetUp() override { SetSspiLoader(ScriptedLibrary); }
  void TearDown() override {
    SetSspiLoader(nullptr);
    g_script = nullptr;
  }
};

}  // namespace

TEST_F(SspiLogon, FourStepsHandTheirTokensAcrossAndTheServerSidesTokenIsTheLogon) {
  Script s;
  s.steps = {SEC_I_CONTINUE_NEEDED, SEC_I_CONTINUE_NEEDED, SEC_E_OK, SEC_E_OK};
  g_script = &s;
  HANDLE token = LogonUserThroughSspi(L"", L"welder", L"arc");
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token, s.token);
  CloseHandle(token);
  EXPECT_EQ(s.calls, "IAIAQ");
  // The first client step has no input; each later one gets the other side's output.
  EXPECT_EQ(s.inputs, (std::vector<std::string>{"", "I1", "A2", "I3"}));
  EXPECT_EQ(s.credentialUses, (std::vector<ULONG>{SECPKG_CRED_OUTBOUND, SECPKG_CRED_INBOUND}));
  EXPECT_EQ(s.user, L"welder");
  EXPECT_EQ(s.userLength, 6u);
  EXPECT_EQ(s.domainLength, 0u);  // an empty domain stays empty
  EXPECT_EQ(s.password, L"arc");
  EXPECT_EQ(s.flags, ULONG(SEC_WINNT_AUTH_IDENTITY_UNICODE));
  EXPECT_EQ(s.contextsDeleted, 2);
  EXPECT_EQ(s.credentialsFreed, 2);
  EXPECT_EQ(s.buffersFreed, 1);  // the package information
}

TEST_F(SspiLogon, EveryWayOutReleasesWhatWasMade) {
  struct Case {
    const char* what;
    std::vector<SECURITY_STATUS> steps;
    SECURITY_STATUS clientAcquire, serverAcquire, query;
    bool load;
    bool token;
    const char* calls;
    int contexts, credentials;
  } cases[] = {
      {"completion needed",
       {SEC_I_CONTINUE_NEEDED, SEC_I_CONTINUE_NEEDED, SEC_I_COMPLETE_NEEDED, SEC_E_OK},
       0,
       0,
       0,
       true,
       true,
       "IAICAQ",
       2,
       2},
      {"completion and continue",
       {SEC_I_CONTINUE_NEEDED, SEC_I_COMPLETE_AND_CONTINUE, SEC_E_OK, SEC_E_OK},
       0,
       0,
       0,
       true,
       true,
       "IACIAQ",
       2,
       2},
      {"wrong password",
       {SEC_I_CONTINUE_NEEDED, SEC_I_CONTINUE_NEEDED, SEC_E_OK, SEC_E_LOGON_DENIED},
       0,
       0,
       0,
       true,
       false,
       "IAIA",
       2,
       2},
      {"first step refused", {SEC_E_INVALID_TOKEN}, 0, 0, 0, true, false, "I", 0, 1},
      {"client credentials refused", {}, SEC_E_NO_CREDENTIALS, 0, 0, true, false, "", 0, 0},
      {"server credentials refused",
       {SEC_I_CONTINUE_NEEDED},
       0,
       SEC_E_NO_CREDENTIALS,
       0,
       true,
       false,
       "I",
       1,
       1},
      {"no token",
       {SEC_I_CONTINUE_NEEDED, SEC_I_CONTINUE_NEEDED, SEC_E_OK, SEC_E_OK},
       0,
       0,
       SEC_E_NO_IMPERSONATION,
       true,
       false,
       "IAIAQ",
       2,
       2},
      {"no library", {}, 0, 0, 0, false, false, "", 0, 0},
  };
  for (const Case& c : cases) {
    Script s;
    s.steps = c.steps;
    s.acquire[0] = c.clientAcquire;
    s.acquire[1] = c.serverAcquire;
    s.query = c.query;
    s.load = c.load;
    g_script = &s;
    HANDLE token = LogonUserThroughSspi(L"HALL", L"welder", L"arc");
    EXPECT_EQ(token != nullptr, c.token) << c.what;
    if (token) CloseHandle(token);
    EXPECT_EQ(s.calls, c.calls) << c.what;
    EXPECT_EQ(s.contextsDeleted, c.contexts) << c.what;
    EXPECT_EQ(s.credentialsFreed, c.credentials) << c.what;
    EXPECT_EQ(s.buffersFreed, c.load ? 1 : 0) << c.what;
  }
}
