/*
 * Maps port types 1 to 7 to fixed rows, filled in the field order of Z4LineSettings.
 */
#include "devicelink/serial/LineSettings.h"

bool LineSettingsFor(uint32_t t, Z4LineSettings& s) {
  switch (t) {
    case 1: case 2: case 3:
      s = {38400, false, false, false, 31, 31, 61, false};
      return true;
    case 4:
      s = {115200, false, false, false, 31, 310, 61, true};
      return true;
    case 5: case 6:
      // At 9600 baud TimeoutMultiplier gives 19599 / 9600 = 2 ms per byte; the faster rates give
      // 1.
      s = {9600, true, true, false, 255, 255, 55, true};
      return true;
    case 7:
      s = {38400, true, false, true, 31, 31, 61, true};
      return true;
    default:
      return false;
  }
}
