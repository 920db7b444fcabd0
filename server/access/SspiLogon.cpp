/*
 * Passes NTLM messages between two state records through a table of function pointers, until the
 * server record holds a context a token can be taken from. Each step acquires that side's
 * credentials on its first call, reads the other side's last message and writes its own;
 * FinishStep then sets the flags the next step depends on. LogonUserThroughSspi runs the steps
 * strictly in turn and releases both records at the end, whichever step failed.
 */
#include "server/access/SspiLogon.h"

#include <vector>

#include "foundation/osversion/Windows9x.h"

namespace {

SspiLoader g_loader = nullptr;
// An array rather than a constant, as the security functions take the package name through a
// non-const pointer.
wchar_t kNtlm[] = L"NTLM";
// These three are positive, so the tests for `< 0` let them pass as success.
constexpr SECURITY_STATUS kContinueNeeded = 0x00090312;
constexpr SECURITY_STATUS kCompleteNeeded = 0x00090313;
constexpr SECURITY_STATUS kCompleteAndContinue = 0x00090314;

template <typename T>
bool Find(HMODULE library, const char* name, T& out) {
  out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return out != nullptr;
}

// desc points at the object's own buffer, so the object must not be copied: the copy's desc would
// lead to the first one's buffer.
struct TokenBuffers {
  SecBuffer buffer{};
  SecBufferDesc desc{};
  TokenBuffers(BYTE* data, DWORD length) {
    buffer = SecBuffer{length, SECBUFFER_TOKEN, data};
    desc = SecBufferDesc{SECBUFFER_VERSION, 1, &buffer};
  }
};

// The step's end shared by both sides.
BOOL FinishStep(const SspiFunctions& f, SspiSideState& state, SECURITY_STATUS status, TokenBuffers& out,
                DWORD& outputLength, BOOL& done) {
  if (status < 0) return FALSE;
  // Stays set if a later step fails, so that Release still deletes the context.
  state.haveContext = TRUE;
  if (status == kCompleteNeeded || status == kCompleteAndContinue) {
    if (f.completeAuthToken(&state.context, &out.desc) < 0) return FALSE;
  }
  // SSPI has replaced the capacity in cbBuffer with the size of the message written, which the
  // other side takes as its input length.
  outputLength = out.buffer.cbBuffer;
  state.established = TRUE;
  done = status != kContinueNeeded && status != kCompleteAndContinue;
  return TRUE;
}

// The flags let this run on a side that failed before its first success, and make a second call do
// nothing.
void Release(const SspiFunctions& f, SspiSideState& state) {
  if (state.haveContext) f.deleteContext(&state.context);
  if (state.haveCredentials) f.freeCredentials(&state.credentials);
  state.haveContext = state.haveCredentials = FALSE;
}

}  // namespace

BOOL LoadSspiFunctions(SspiFunctions& f) {
  if (IsWindows9x()) return FALSE;
  HMODULE library = LoadLibraryW(L"security.dll");
  if (!library) return FALSE;
  // Stops at the first function not found, so after FALSE the table may be half filled. The
  // library stays loaded because the pointers lead into it.
  return Find(library, "AcceptSecurityContext", f.acceptContext) &&
         Find(library, "CompleteAuthToken", f.completeAuthToken) &&
         Find(library, "DeleteSecurityContext", f.deleteContext) &&
         Find(library, "FreeContextBuffer", f.freeContextBuffer) &&
         Find(library, "FreeCredentialsHandle", f.freeCredentials) &&
         Find(library, "QuerySecurityContextToken", f.queryContextToken) &&
         Find(library, "AcquireCredentialsHandleW", f.acquireCredentials) &&
         Find(library, "InitializeSecurityContextW", f.initializeContext) &&
         Find(library, "QuerySecurityPackageInfoW", f.queryPackageInfo);
}

void SetSspiLoader(SspiLoader loader) { g_loader = loader; }

BOOL SspiClientStep(const SspiFunctions& f, SspiSideState& state, SEC_WINNT_AUTH_IDENTITY_W& identity,
                    BYTE* input, DWORD inputLength, BYTE* output, DWORD& outputLength, BOOL& done) {
  TimeStamp expiry;
  if (!state.haveCredentials) {
    if (f.acquireCredentials(nullptr, kNtlm, SECPKG_CRED_OUTBOUND, nullptr, &identity, nullptr, nullptr,
                             &state.credentials, &expiry) < 0)
      return FALSE;
    state.haveCredentials = TRUE;
  }
  TokenBuffers out(output, outputLength);
  TokenBuffers in(input, inputLength);
  ULONG attributes = 0;
  // The first call has neither context nor input; later ones pass the stored context in and out
  // together with the server's message. `identity` matters only when the credentials are acquired.
  SECURITY_STATUS status = f.initializeContext(
      &state.credentials, state.established ? &state.context : nullptr, nullptr, 0, 0, SECURITY_NATIVE_DREP,
      state.established ? &in.desc : nullptr, 0, &state.context, &out.desc, &attributes, &expiry);
  return FinishStep(f, state, status, out, outputLength, done);
}

BOOL SspiServerStep(const SspiFunctions& f, SspiSideState& state, BYTE* input, DWORD inputLength,
                    BYTE* output, DWORD& outputLength, BOOL& done) {
  TimeStamp expiry;
  if (!state.haveCredentials) {
    if (f.acquireCredentials(nullptr, kNtlm, SECPKG_CRED_INBOUND, nullptr, nullptr, nullptr, nullptr,
                             &state.credentials, &expiry) < 0)
      return FALSE;
    state.haveCredentials = TRUE;
  }
  TokenBuffers out(output, outputLength);
  TokenBuffers in(input, inputLength);
  ULONG attributes = 0;
  SECURITY_STATUS status =
      f.acceptContext(&state.credentials, state.established ? &state.context : nullptr, &in.desc, 0,
                      SECURITY_NATIVE_DREP, &state.context, &out.desc, &attributes, &expiry);
  return FinishStep(f, state, status, out, outputLength, done);
}

HANDLE LogonUserThroughSspi(LPCWSTR domain, LPCWSTR user, LPCWSTR password) {
  SspiFunctions f;
  if (!(g_loader ? g_loader(f) : LoadSspiFunctions(f))) return nullptr;
  PSecPkgInfoW info = nullptr;
  if (f.queryPackageInfo(kNtlm, &info) < 0 || !info) return nullptr;
  const DWORD maxToken = info->cbMaxToken;
  f.freeContextBuffer(info);

  std::vector<BYTE> clientBuffer(maxToken, 0), serverBuffer(maxToken, 0);
  SEC_WINNT_AUTH_IDENTITY_W identity{};
  identity.User = reinterpret_cast<unsigned short*>(const_cast<LPWSTR>(user));
  // lstrlenW returns 0 for null, so a missing domain becomes an empty one.
  identity.UserLength = lstrlenW(user);
  identity.Domain = reinterpret_cast<unsigned short*>(const_cast<LPWSTR>(domain));
  identity.DomainLength = lstrlenW(domain);
  identity.Password = reinterpret_cast<unsigned short*>(const_cast<LPWSTR>(password));
  identity.PasswordLength = lstrlenW(password);
  identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;

  SspiSideState client, server;
  BOOL done = FALSE;
  DWORD clientLength = maxToken, serverLength = maxToken;
  HANDLE token = nullptr;
  // Negotiate, challenge, authenticate, accept: NTLM always takes these four.
  bool ok = SspiClientStep(f, client, identity, nullptr, 0, clientBuffer.data(), clientLength, done) &&
            SspiServerStep(f, server, clientBuffer.data(), clientLength, serverBuffer.data(), serverLength, done);
  if (ok) {
    // Back to the capacity: the length now holds the size of the first message, and a longer
    // second one would not fit into it.
    clientLength = maxToken;
    ok = SspiClientStep(f, client, identity, serverBuffer.data(), serverLength, clientBuffer.data(),
                        clientLength, done);
  }
  if (ok) {
    serverLength = maxToken;
    ok = SspiServerStep(f, server, clientBuffer.data(), clientLength, serverBuffer.data(), serverLength, done);
  }
  // Must happen before Release deletes the server's context. The handle belongs to the caller.
  if (ok && f.queryContextToken(&server.context, &token) < 0) token = nullptr;
  Release(f, client);
  Release(f, server);
  SecureZeroMemory(clientBuffer.data(), clientBuffer.size());
  SecureZeroMemory(serverBuffer.data(), serverBuffer.size());
  return token;
}
