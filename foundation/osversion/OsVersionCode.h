#pragma once
// One number that codes the Windows family, version and edition. The mapping
// from the reported version facts is plain code; GetOSVersionCode() (in
// GetOSVersionCode.h) gathers the facts from the running system.
#include <cstdint>

struct OsVersionFacts {
  bool available = false;        // GetVersionEx answered at all
  bool extended = false;         // the extended structure was filled
  uint32_t platformId = 0;       // 0 Win32s, 1 the 9x family, 2 NT
  uint32_t major = 0;
  uint32_t minor = 0;
  wchar_t serviceLetter = 0;     // second character of the service text (9x)
  uint8_t productType = 0;       // 1 workstation, 2 domain controller, 3 server
  uint16_t suiteMask = 0;
  // Without extended information on NT 4.0: the registry's ProductType text
  // ("LANMANNT", "SERVERNT", "WINNT", ...); empty when the read failed.
  wchar_t nt4ProductType[16] = {};
  bool hasProductInfo = false;   // GetProductInfo found and succeeded
  uint32_t productInfoType = 0;
};

constexpr uint32_t kOsCodeXpOrLater = 0x10000;

uint32_t OsVersionCodeFrom(const OsVersionFacts& facts);

// The only decision the program takes on the code.
inline bool IsXpOrLaterCode(uint32_t code) { return code >= kOsCodeXpOrLater; }
