#pragma once
// Small record builders shared by the welding data tests.
#include <cstring>
#include <string>

#include "welddata/record/WeldRecord.h"

struct Rec {
  uint8_t b[256] = {};
  explicit Rec(int process = 0) { b[Off::Process] = uint8_t(process); }
  uint8_t& operator[](int i) { return b[i]; }
  Rec& Text(int offset, const char* text, int length) {
    memset(b + offset, ' ', length);
    memcpy(b + offset, text, strlen(text));
    return *this;
  }
  std::string Str(int offset, int length) const { return std::string(reinterpret_cast<const char*>(b + offset), length); }
};
