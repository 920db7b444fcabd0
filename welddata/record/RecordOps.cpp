#include "welddata/record/RecordOps.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "welddata/record/GasTable.h"
#include "welddata/texts/WeldTexts.h"

const uint8_t kGasCodes[8] = {0, 4, 5, 6, 7, 8, 12, 16};

// Each name fills its 8 bytes with space padding and no NUL, so it has to be read by length, not
// as a C string.
const DefaultGasBlock& BuiltinGasBlock() {
  static const DefaultGasBlock block = {
      {0, 4, 5, 6, 7, 8, 12, 16},
      {{'9', '9', '.', '9', '9', '9', 'A', 'r'},
       {'A', 'r', '+', 'O', ' ', ' ', ' ', ' '},
       {'A', 'r', '+', 'O', '+', 'C', 'O', '2'},
       {'A', 'r', '+', 'C', 'O', '2', '+', 'O'},
       {'A', 'r', '<', '9', '%', 'C', 'O', '2'},
       {'A', 'r', '>', '9', '%', 'C', 'O', '2'},
       {'A', 'r', '+', 'H', 'e', '+', ' ', ' '},
       {'C', 'O', '2', ' ', ' ', ' ', ' ', ' '},
       {'1', '0', '0', '%', 'H', 'e', ' ', ' '}}};
  return block;
}

namespace {

// The text ends at the first NUL, then trailing spaces are dropped; leading spaces stay. A field
// of "Ar", two spaces and a NUL gives 2.
size_t TrimmedLength(const uint8_t* p, size_t length) {
  if (length > 255) length = 255;
  size_t n = 0;
  while (n < length && p[n] != 0) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes exactly 20 characters of a formatted line; the formats give more,
// and the field must not get a NUL.
void PutLine(uint8_t* dst, const std::string& text) {
  for (int i = 0; i < 20; ++i) dst[i] = i < int(text.size()) ? uint8_t(text[i]) : ' ';
}

std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

std::wstring StrfPacked(unsigned id, const std::tm& tm) {
  std::wstring fmt = WeldText(id);
  wchar_t buf[64];
  // wcsftime returns 0 when the result does not fit, which gives an empty text here.
  size_t n = wcsftime(buf, 64, fmt.c_str(), &tm);
  return std::wstring(buf, n);
}

}  // namespace

std::wstring DeviceStringToText(const void* text, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(text);
  return WeldTexts().FromAnsi(reinterpret_cast<const char*>(p), TrimmedLength(p, length));
}

std::string DeviceStringToTextA(const void* text, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(text);
  return std::string(reinterpret_cast<const char*>(p), TrimmedLength(p, length));
}

std::string FormatVersion(unsigned version) {
  return Printf("%d.%d.%d.%d", int(version / 1000 % 10), int(version / 100 % 10),
                int(version / 10 % 10), int(version % 10));
}

unsigned ParseVersion(const char* t, size_t length) {
  if (length < 6 || !IsDigit(t[0]) || t[1] != '.' || !IsDigit(t[2]) || t[3] != '.' ||
      !IsDigit(t[4]) || t[5] != '.')
    return 0;
  unsigned v = unsigned(t[0] - '0') * 1000 + unsigned(t[2] - '0') * 100 + unsigned(t[4] - '0') * 10;
  if (length > 6 && IsDigit(t[6])) v += unsigned(t[6] - '0');
  return v;
}

unsigned NormalizeVersionNumber(unsigned version) {
  std::string s = FormatVersion(version);
  return ParseVersion(s.data(), s.size());
}

std::wstring FormatVersionText(unsigned version) {
  wchar_t buf[64];
  if (version == 0) return WeldText(61253);
  // Numbers below 1000 are split into hundreds and two digits, so 105 reads "Z4g 1.05"; from 1000
  // on the four-part form is used.
  if (version < 1000) {
    swprintf(buf, 64, L"Z4g %d.%02d", int(version / 100), int(version % 100));
    return buf;
  }
  std::string v = FormatVersion(version);
  swprintf(buf, 64, L"Z4Tool %hs", v.c_str());
  return buf;
}

std::wstring FormatPackedDate(uint32_t value) {
  PackedDateTime d{value};
  if (!d.DateValid()) return L"-";
  std::tm tm{};
  tm.tm_year = d.Year() - 1900;
  tm.tm_mon = d.Month() - 1;
  tm.tm_mday = d.Day();
  return StrfPacked(61283, tm);
}

std::wstring FormatPackedTime(uint32_t value) {
  PackedDateTime d{value};
  if (!d.TimeValid()) return L"-";
  std::tm tm{};
  tm.tm_year = 101;  // 1 January 2001
  tm.tm_mday = 1;
  tm.tm_hour = d.Hour();
  tm.tm_min = d.Minute();
  return StrfPacked(61282, tm);
}

std::wstring FormatDataStamp(const void* text, size_t length, uint32_t value, unsigned version) {
  std::wstring s = DeviceStringToText(text, length) + L"; " + FormatPackedDate(value) + L", " +
                   FormatPackedTime(value);
  if (version != 0) s += L"; " + FormatVersionText(version);
  return s;
}

unsigned GetProcessNameId(int process) {
  static const unsigned ids[11] = {60401, 60402, 60403, 60408, 60404, 60405,
                                   60409, 60410, 60406, 60407, 60411};
  // The ids do not follow the process order, hence the table; a process out of range gets the name
  // of process 0.
  return process >= 0 && process <= 10 ? ids[process] : 60401;
}

// Makes the process byte and bits 0x80 and 0x10 agree. Process 3 with just one of the bits set
// turns into 7 or 6; with both or neither it stays 3 and both are cleared. For 7 and 6 the process
// wins and the bits are forced to match, so a second call changes nothing.
void SyncRecordType(uint8_t* r) {
  uint8_t& s = r[Off::Switches39];
  switch (r[Off::Process]) {
    case 3: {
      bool ac = s & 0x80, pulse = s & 0x10;
      if (ac && !pulse) r[Off::Process] = 7;
      else if (!ac && pulse) r[Off::Process] = 6;
      else s &= uint8_t(~0x90);
      break;
    }
    case 7: s = uint8_t((s | 0x80) & ~0x10); break;
    case 6: s = uint8_t((s | 0x10) & ~0x80); break;
    default: break;
  }
}

bool BuildTextLines(uint8_t* r, int bank, int group, int part, bool useGroups) {
  int process = r[Off::Process];
  if (process > 10) return false;
  const IWeldTexts& texts = WeldTexts();
  std::string proc = texts.ToAnsi(texts.Text(GetProcessNameId(process)));
  std::string mode = texts.ToAnsi(texts.Text(61230 + r[Off::Mode]));
  PutLine(r + Off::Line2, Printf("%-9s %-10s       ", proc.c_str(), mode.c_str()));

  bool tig = IsTigProcess(process);
  // The length is given because the 8-byte fields may be full, without a NUL; a NUL inside still
  // ends the printed text through c_str().
  std::string material(reinterpret_cast<const char*>(r + (tig ? 0 : Off::MaterialName)), 8);
  std::string gas(reinterpret_cast<const char*>(r + (tig ? 112 : Off::GasName)), 8);
  if (!(r[Off::Options123] & k123DoublePulse)) {
    if (r[Off::Diameter] == 0)
      PutLine(r + Off::Line3, Printf("%-9s                      ", material.c_str()));
    else
      PutLine(r + Off::Line3, Printf("%-9s %.1f mm               ", material.c_str(),
                                     r[Off::Diameter] / 10.0));
  }
  if (!(r[Off::Options123] & k123Laser)) {
    // Without groups the place becomes one running number with 31 parts to a group and 4 groups to
    // a bank: group 2, part 5 is 2 * 31 + 5 = 67, and in bank 1 it is (4 + 2) * 31 + 5 = 191.
    std::string line;
    if (useGroups)
      line = bank == 0 ? Printf("%-9s G %02d  T %02d       ", gas.c_str(), group, part)
                       : Printf("%-9s B%02d G%01d T%02d   ", gas.c_str(), bank, group, part);
    else
      line = bank == 0 ? Printf("%-9s N:%03d           ", gas.c_str(), group * 31 + part)
                       : Printf("%-9s N:%04d          ", gas.c_str(), (bank * 4 + group) * 31 + part);
    PutLine(r + Off::Line4, line);
  }
  return true;
}

bool GetGasBlock(const uint8_t* r, GasEntry& e) {
  int process = r[Off::Process];
  if (process > 10) return false;
  if (IsTigProcess(process)) {
    memcpy(e.name, r + 112, 8);
    // Marks an entry that has only a name; SetGasBlock refuses this code for a record that is not
    // TIG.
    e.code = 0xFF;
  } else {
    memcpy(e.name, r + Off::GasName, 8);
    e.code = r[Off::Gas];
  }
  return true;
}

bool SetGasBlock(uint8_t* r, const GasEntry& e) {
  int process = r[Off::Process];
  if (process > 10) return false;
  if (IsTigProcess(process)) {
    memcpy(r + 112, e.name, 8);
    return true;
  }
  if (e.code >= 251) return false;
  memcpy(r + Off::GasName, e.name, 8);
  r[Off::Gas] = e.code;
  // The index must follow the code, so code 7 stores index 4. A code not in the table leaves the
  // index unchanged.
  for (int i = 0; i < 8; ++i)
    if (kGasCodes[i] == e.code) r[Off::GasIndex] = uint8_t(i);
  return true;
}

namespace {

bool AllBytes(const uint8_t* p, int n, uint8_t v) {
  for (int i = 0; i < n; ++i)
    if (p[i] != v) return false;
  return true;
}

// In a gas block at byte 8, the 8 codes put the first name at byte 16, so bytes 21 to 23 are the
// end of "99.999Ar".
bool HasGasMarker(const uint8_t* block) { return memcmp(block + 21, "9Ar", 3) == 0; }

// Clears the whole field first so that no old characters remain behind a shorter text; the text
// must fit the field.
void Put(uint8_t* dst, const char* text, int fieldLength) {
  memset(dst, 0, fieldLength);
  memcpy(dst, text, strlen(text));
}

bool ReadsDottedDigits(const uint8_t* p) {
  return IsDigit(char(p[0])) && p[1] == '.' && IsDigit(char(p[2])) && p[3] == '.' &&
         IsDigit(char(p[4])) && p[5] == '.';
}

}  // namespace

// Works out the data version from both blocks, writes it as text at bytes 236 and 246 of the
// second and returns it as a number. Returns 0 and writes nothing if either block starts with 8
// bytes of 0xFF or of 0.
unsigned StampDataVersion(uint8_t* first, uint8_t* second) {
  if (AllBytes(first, 8, 0xFF) || AllBytes(first, 8, 0) || AllBytes(second, 8, 0xFF) ||
      AllBytes(second, 8, 0))
    return 0;
  if (!HasGasMarker(first)) {
    memcpy(second + 236, "0.1.0.0", 7);
    memcpy(second + 246, second + 236, 10);
    const uint8_t* v = first + 170;
    if ((v[0] == '1' || v[0] == '2') && v[1] == '.' && IsDigit(char(v[2])) && IsDigit(char(v[3]))) {
      second[238] = v[0];
      second[240] = v[2];
      second[242] = v[3];
      memcpy(second + 246, second + 236, 10);
      return ParseVersion(reinterpret_cast<const char*>(second + 246), 10);
    }
    return 100;
  }
  const DefaultGasBlock gases = CurrentGasBlock();
  // Has to come before the marker test, because the built-in table also carries the marker and
  // would be taken for the later case.
  if (memcmp(second + 8, &gases, sizeof(DefaultGasBlock)) == 0) {
    Put(second + 236, "1.2.5.0--", 10);
    memcpy(second + 246, second + 236, 10);
    return 1250;
  }
  if (HasGasMarker(second)) {
    // A readable text at 236 is kept. The one at 246 decides the returned version and is replaced
    // only if it cannot be read.
    if (!ReadsDottedDigits(second + 236)) Put(second + 236, "1.2.7.3--", 10);
    if (ReadsDottedDigits(second + 246))
      return ParseVersion(reinterpret_cast<const char*>(second + 246), 10);
    Put(second + 246, "1.2.7.3--", 10);
    return 1273;
  }
  Put(second + 236, "1.2.7.1--", 10);
  memcpy(second + 246, second + 236, 10);
  return 1271;
}
