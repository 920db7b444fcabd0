/*
 * Packs calendar times into the 16-bit time and date words of ZIP entries, either from given parts
 * or from the local clock.
 */
#include "foundation/zip/ZipRecords.h"

#include <ctime>
#include <mutex>

namespace z4zip {

DosStamp MakeDosStamp(int year, int month, int day, int hour, int minute, int second) {
  // Only the year is checked; the other parts must already be in range, or their bits would spill
  // into neighbouring fields.
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 59;
  }
  DosStamp s;
  // Halving drops odd seconds: 59 is stored as 29 and reads back as 58.
  s.time = static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  s.date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  return s;
}

DosStamp DosStampNow() {
  // std::localtime shares one buffer; the lock keeps concurrent writers apart.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  std::time_t now = std::time(nullptr);
  const std::tm* t = std::localtime(&now);
  if (!t) return MakeDosStamp(1980, 1, 1, 0, 0, 0);
  return MakeDosStamp(t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min,
                      t->tm_sec);
}

}  // namespace z4zip
