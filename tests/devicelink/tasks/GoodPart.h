#pragma once
// A current-format part record that every device of version 6.50 takes as
// it is (no adaptation refuses it), told apart by its tag.
#include <cstring>

#include "tests/welddata/RecordFixtures.h"
#include "welddata/record/RecordOps.h"

namespace tasktest {

inline Rec GoodPart(int tag) {
  Rec r = PlausiblePart(1);
  r[175] |= 0x80 | 0x40;
  r[159] = 138;
  memcpy(r.b + 128, "Ar+CO2  ", 8);
  r[200] = uint8_t(tag);
  r[201] = uint8_t(tag >> 8);
  SyncRecordType(r.b);
  return r;
}

}  // namespace tasktest
