/*
 * Builds the user stamp afresh on each call from the local user name, the device-format time and
 * the low 16 bits of the product version.
 */
#include "workspace/views/win/UserStamp.h"

#include <windows.h>

#include <vector>

#include "devicelink/serial/Z4Com.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/texts/Texts.h"

devicestamp::AccessStamp CurrentAccessStamp() {
  devicestamp::AccessStamp s;
  // Zero-filled, so an untouched buffer reads as an empty name.
  std::vector<char> name(4096, 0);
  DWORD size = 4096;
  GetLocalUserNameA(name.data(), &size);
  s.user = name.data();
  s.time = GetDeviceDateTime();
  s.version = static_cast<uint16_t>(GetProductVersionNumber() & 0xFFFF);
  return s;
}
