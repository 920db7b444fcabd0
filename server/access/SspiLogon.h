#pragma once
// A logon for processes that may not call LogonUserW: the process runs both
// sides of an NTLM handshake with itself and takes the server side's token.
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <sspi.h>

// The nine functions of the security library the handshake uses.
struct SspiFunctions {
  ACCEPT_SECURITY_CONTEXT_FN acceptContext = nullptr;
  COMPLETE_AUTH_TOKEN_FN completeAuthToken = nullptr;
  DELETE_SECURITY_CONTEXT_FN deleteContext = nullptr;
  FREE_CONTEXT_BUFFER_FN freeContextBuffer = nullptr;
  FREE_CREDENTIALS_HANDLE_FN freeCredentials = nullptr;
  QUERY_SECURITY_CONTEXT_TOKEN_FN queryContextToken = nullptr;
  ACQUIRE_CREDENTIALS_HANDLE_FN_W acquireCredentials = nullptr;
  INITIALIZE_SECURITY_CONTEXT_FN_W initializeContext = nullptr;
  QUERY_SECURITY_PACKAGE_INFO_FN_W queryPackageInfo = nullptr;
};

// One side of the handshake.
struct SspiSideState {
  BOOL established = FALSE;
  BOOL haveCredentials = FALSE;
  BOOL haveContext = FALSE;
  CredHandle credentials{};
  CtxtHandle context{};
};

// Fills the table from "security.dll"; FALSE on Windows 9x or when a
// function is missing.
BOOL LoadSspiFunctions(SspiFunctions& table);
// Where the table comes from (tests hand in their own); NULL restores
// LoadSspiFunctions.
using SspiLoader = BOOL (*)(SspiFunctions& table);
void SetSspiLoader(SspiLoader loader);

BOOL SspiClientStep(const SspiFunctions& f, SspiSideState& state, SEC_WINNT_AUTH_IDENTITY_W& identity,
                    BYTE* input, DWORD inputLength, BYTE* output, DWORD& outputLength, BOOL& done);
BOOL SspiServerStep(const SspiFunctions& f, SspiSideState& state, BYTE* input, DWORD inputLength,
                    BYTE* output, DWORD& outputLength, BOOL& done);

// Note the order: domain first. The token or NULL; every handle and buffer
// of the handshake is released on every way out.
HANDLE LogonUserThroughSspi(LPCWSTR domain, LPCWSTR user, LPCWSTR password);
