/*
 * Turns reported version facts into one number by plain branching, with no call to the system.
 * OsVersionCodeFrom settles the platform first, then passes the 9x family and most known NT
 * versions to a helper that picks the edition. Codes of known versions grow from 9x through NT 4.0
 * to 6.2, which lets IsXpOrLaterCode decide with one comparison.
 */
#include "foundation/osversion/OsVersionCode.h"

#include <cwchar>

namespace {

constexpr uint16_t kSuiteEnterprise = 0x0002;
constexpr uint16_t kSuiteDatacenter = 0x0080;
constexpr uint16_t kSuitePersonal = 0x0200;
constexpr uint16_t kSuiteBlade = 0x0400;
constexpr uint8_t kWorkstation = 1;
constexpr uint8_t kDomainController = 2;
constexpr uint8_t kServer = 3;

uint32_t Win9xCode(const OsVersionFacts& f) {
  if (f.major != 4) return 0xF0;
  switch (f.minor) {
    case 0:
      // The letter separates releases that share a minor number: 4.0 with 'B' gives 0x20, without
      // a letter 0x10.
      return f.serviceLetter == L'B' ? 0x20 : f.serviceLetter == L'C' ? 0x30 : 0x10;
    case 10:
      return f.serviceLetter == L'A' ? 0x50 : 0x40;
    case 90:
      return 0x60;
    default:
      return 0xF0;
  }
}

uint32_t Nt4Code(const OsVersionFacts& f) {
  if (f.extended) {
    if (f.productType == kServer) return (f.suiteMask & kSuiteEnterprise) ? 0x200 : 0x100;
    return 0x300;
  }
  // The match is exact and case-sensitive; the empty text of a failed read ends at 0x300.
  const wchar_t* t = f.nt4ProductType;
  if (std::wcscmp(t, L"LANMANNT") == 0) return 0x100;
  if (std::wcscmp(t, L"SERVERNT") == 0) return 0x200;
  return 0x300;
}

uint32_t Win2000Code(const OsVersionFacts& f) {
  if (f.productType == kWorkstation) return (f.suiteMask & kSuitePersonal) ? 0x1000 : 0x2000;
  if (f.productType == kDomainController) return 0x7000;
  // Datacenter is tested before enterprise, so a mask with both bits, 0x0082, gives 0x5000.
  if (f.suiteMask & kSuiteDatacenter) return 0x5000;
  if (f.suiteMask & kSuiteEnterprise) return 0x4000;
  return 0x3000;
}

uint32_t Win52Code(const OsVersionFacts& f) {
  if (f.productType == kWorkstation) return 0x700000;
  if (f.suiteMask & kSuiteDatacenter) return 0x400000;
  if (f.suiteMask & kSuiteEnterprise) return 0x300000;
  if (f.suiteMask & kSuiteBlade) return 0x200000;
  return 0x100000;
}

uint32_t Win62Code(const OsVersionFacts& f) {
  if (!f.hasProductInfo) return 0x1000000;
  switch (f.productInfoType) {
    case 2: case 3: case 5: case 11: case 26:
      return 0x1010000;  // home editions
    case 6: case 16:
      return 0x1020000;  // business
    case 4: case 27:
      return 0x1030000;  // enterprise
    case 1: case 28:
      return 0x1040000;  // ultimate
    default:
      return 0x1000000;  // edition unknown
  }
}

}  // namespace

uint32_t OsVersionCodeFrom(const OsVersionFacts& f) {
  // Must come first: the default platformId of 0 would otherwise be reported as Win32s.
  if (!f.available) return 0x1;
  switch (f.platformId) {
    case 0:
      return 0x2;
    case 1:
      return Win9xCode(f);
    case 2:
      break;
    default:
      return 0xFFFF00;
  }
  if (f.major == 4) return Nt4Code(f);
  if (f.major == 5 && f.minor == 0) return Win2000Code(f);
  if (f.major == 5 && f.minor == 1) return (f.suiteMask & kSuitePersonal) ? 0x10000 : 0x20000;
  if (f.major == 5 && f.minor == 2) return Win52Code(f);
  if (f.major == 6 && f.minor == 2) return Win62Code(f);
  // An unlisted NT version such as 6.1 lands here, and this code still passes IsXpOrLaterCode.
  return 0xFFFF00;
}
