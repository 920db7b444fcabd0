/*
 * Builds the flag word from single record bytes, where order counts: the 0x0400 and 0x2000 tests
 * read bits that earlier lines set.
 */
#include "welddata/record/MeasureFlags.h"

uint16_t GetMessRecordFlags(const uint8_t r[256]) {
  if (r[0] >= 251) return 0x0002;
  uint16_t w = r[160];
  if (r[11] != 0) w |= 0x0100;
  if (r[11] != 0 && (r[175] & 0x02)) w |= 0x0200;
  if (r[14] <= 2 && !(w & 0x0200)) w |= 0x0400;
  if (r[15] == 3) w |= 0x0800;
  if ((r[14] == 3 || r[14] == 6 || r[14] == 7) && r[87] != 0) w |= 0x1000;
  if ((r[175] & 0x01) && !(w & 0x0800)) w |= 0x2000;
  if (r[39] & 0x01) w |= 0x4000;
  if (r[39] & 0x04) w |= 0x8000;
  return w;
}
