/*
 * Reads and stores one machine secret, with the built-in text standing in while none is set.
 */
#include "devicelink/serial/CachePassword.h"

#include "foundation/profile/MachineSecret.h"

const char kDefaultCachePassword[] = "K.T.O.M ab yef Quenvlad7";

namespace {
const wchar_t kValue[] = L"CachePassword";
}  // namespace

std::string GetCachePassword() {
  std::string password;
  // Only kUnset selects the default; in any other state the caller gets what the read left in
  // password.
  if (ReadMachineSecret(kValue, password) == MachineSecretState::kUnset) return kDefaultCachePassword;
  return password;
}

bool SetCachePassword(const std::string& password) {
  return WriteMachineSecret(kValue, password, kDefaultCachePassword);
}
