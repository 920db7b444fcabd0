/*
 * Lets WinVerifyTrust check a file's Authenticode signature without showing a window, then
 * compares the signing certificate with the expected signer. The certificate is read from the
 * state that the verification leaves open, so the order is verify, fetch the signer, compare,
 * close the state. The answer stays false unless each step up to the comparison succeeds.
 */
#include "app/update/SetupTrust.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cwctype>

namespace z4 {
namespace {

std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s) c = wchar_t(std::towupper(c));
  return s;
}

bool SignerMatches(PCCERT_CONTEXT cert, const std::wstring& expected) {
  wchar_t name[512] = {};
  ::CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
  // The name must match exactly, case included; the thumbprint below ignores case, spaces and
  // colons.
  if (expected == name) return true;
  BYTE hash[20];
  DWORD size = sizeof(hash);
  if (!::CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &size) || size != 20) return false;
  std::wstring hex;
  for (BYTE b : hash) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    // High half first: 0xAF gives A, then F.
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  std::wstring wanted;
  // A thumbprint part written as ab:cd 12 becomes ABCD12, the form that hex has.
  for (wchar_t c : Upper(expected))
    if (c != L' ' && c != L':') wanted += c;
  return wanted == hex;
}

}  // namespace

bool IsTrustedSetup(const std::wstring& path, const std::wstring& expectedSigner) {
  if (expectedSigner.empty()) return false;
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  bool trusted = false;
  if (verdict == ERROR_SUCCESS) {
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (signer && signer->csCertChain > 0 && signer->pasCertChain && signer->pasCertChain[0].pCert)
      trusted = SignerMatches(signer->pasCertChain[0].pCert, expectedSigner);
  }
  // Needed after a failed verdict too: it frees the state, and with it the certificate used above.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return trusted;
}

}  // namespace z4
