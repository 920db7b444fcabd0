#pragma once
// The check a downloaded setup program passes before it is started: its
// Authenticode signature verifies, and its signer is the one the setting
// names, by subject name or by SHA-1 thumbprint (hex, any case). With no
// signer named nothing passes.
#include <windows.h>

#include <string>

namespace z4 {

bool IsTrustedSetup(const std::wstring& path, const std::wstring& expectedSigner);

}  // namespace z4
