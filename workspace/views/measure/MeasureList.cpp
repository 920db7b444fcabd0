/*
 * Finds and shortens records in a packed byte list and turns a record's part fields and time into
 * display text. Records vary in length, so GetRecord has to walk from the list head; CutSamples
 * finds its record that way and then moves the bytes behind the cut, which makes earlier pointers
 * to later records stale.
 */
#include "workspace/views/measure/MeasureList.h"

#include <cstdio>
#include <cstring>

#include "workspace/model/ListBlocks.h"

namespace measure {

uint32_t RecordSampleCount(const uint8_t* record) {
  uint32_t n;
  // Copied bytewise because the count may be unaligned: behind a first record of one sample it
  // sits at offset 578.
  std::memcpy(&n, record + kRecordCountOffset, 4);
  return n;
}

const uint8_t* GetRecord(const uint8_t* list, size_t size, uint32_t n) {
  if (!list || size < kListHead) return nullptr;
  uint32_t count = ListCount(list, size);
  if (n >= count) return nullptr;
  size_t at = kListHead;
  for (uint32_t k = 0;; ++k) {
    if (size - at < kRecordHead + 8) return nullptr;
    uint32_t samples = RecordSampleCount(list + at);
    size_t room = samples ? samples : 1;
    // Dividing the remaining bytes avoids an overflow that multiplying a huge count could cause.
    // Passing this check also keeps the next offset within size, so size - at cannot wrap.
    if (room > (size - at - kRecordHead) / 8) return nullptr;
    if (k == n) return list + at;
    at += kRecordHead + room * 8;
  }
}

bool ListValid(const uint8_t* list, size_t size) {
  return MeasureRecordsSize(list, size, nullptr);
}

bool CutSamples(std::vector<uint8_t>& list, uint32_t n, uint32_t first, uint32_t end) {
  const uint8_t* rec = GetRecord(list.data(), list.size(), n);
  if (!rec) return false;
  size_t at = size_t(rec - list.data());
  uint32_t count = RecordSampleCount(rec);
  if (first >= end || end > count) return false;
  size_t from = at + kRecordHead + 8 * size_t(first);
  size_t to = at + kRecordHead + 8 * size_t(end);
  uint32_t left = count - (end - first);
  // GetRecord steps over one slot even for a count of 0, so that slot has to stay. Here first is
  // 0, and from is the record's first slot.
  if (left == 0) {
    // Keep one zeroed sample slot.
    std::memset(list.data() + from, 0, 8);
    from += 8;
  }
  list.erase(list.begin() + long(from), list.begin() + long(to));
  std::memcpy(list.data() + at + kRecordCountOffset, &left, 4);
  return true;
}

PartPosition GetMeasureRecordPart(const uint8_t* r) {
  PartPosition p;
  const uint8_t* part = r + kRecordPartRecord;
  // This bit selects the packed form: byte 161 holds the part in bits 0 to 4 and the group in bits
  // 5 and 6, so 0x65 is group 3, part 5.
  if (part[123] & 0x20) {
    p.bank = part[162] & 0x0F;
    p.group = (part[161] >> 5) & 3;
    p.part = part[161] & 0x1F;
  } else {
    p.bank = 0;
    p.group = r[9];
    p.part = r[8];
  }
  return p;
}

CivilTime CivilFromFileTime(uint64_t ft) {
  uint64_t seconds = ft / 10000000ULL;
  long long days = (long long)(seconds / 86400);
  long long rest = (long long)(seconds % 86400);
  // Days since 1601-01-01 to days since 1970-01-01, then the civil calendar.
  long long z = days - 134774 + 719468;
  // Days now count from 1 March of year 0, in eras of 400 years, so a leap day ends its year. File
  // time 0 gives z 584694, era 4 and doe 306, which comes out as 1 January 1601.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  CivilTime t;
  // January and February close the year that began in March, so they belong to the next calendar
  // year.
  t.year = int(y + (m <= 2));
  t.month = int(m);
  t.day = int(d);
  t.hour = int(rest / 3600);
  t.minute = int(rest / 60 % 60);
  t.second = int(rest % 60);
  return t;
}

std::wstring FormatTime(const std::wstring& format, const CivilTime& t) {
  std::wstring out;
  wchar_t buffer[16];
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    wchar_t c = format[++i];
    int value;
    switch (c) {
      case L'Y':
        std::swprintf(buffer, 16, L"%04d", t.year);
        out += buffer;
        continue;
      case L'm':
        value = t.month;
        break;
      case L'd':
        value = t.day;
        break;
      case L'H':
        value = t.hour;
        break;
      case L'M':
        value = t.minute;
        break;
      case L'S':
        value = t.second;
        break;
      case L'%':
        out += L'%';
        continue;
      default:
        out += L'%';
        out += c;
        continue;
    }
    std::swprintf(buffer, 16, L"%02d", value);
    out += buffer;
  }
  return out;
}

std::wstring RecordLineText(const std::wstring& format, const std::wstring& time, const PartPosition& p,
                            bool useGroups) {
  // Without groups the parts are numbered through, 31 to a key: bank 1, group 2, part 5 gives key
  // 6 and number 191.
  int key = p.group + 4 * p.bank;
  int a = useGroups ? key : 0;
  int b = useGroups ? p.part : key * 31 + p.part;
  // The format comes from the string table; its text argument is the time,
  // cut and padded to 40 characters here rather than by the format.
  std::wstring cell = time.substr(0, 40);
  cell.resize(40, L' ');
  std::wstring f = format;
  size_t s = f.find(L"%-40.40s");
  if (s == std::wstring::npos) return cell;
  // The argument is wide, and %ls says so whatever the library takes a plain %s to mean.
  f.replace(s, 8, L"%ls");
  wchar_t buffer[256];
  std::swprintf(buffer, 256, f.c_str(), cell.c_str(), a, b);
  return buffer;
}

}  // namespace measure
