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

// A plausible part record of a process: level 1, every program present, the
// new layout, a material without curve parameters, gas, a 1.0 mm wire and
// values inside the template ranges.
inline Rec PlausiblePart(int process) {
  Rec r(process);
  for (int i = 4; i <= 13; ++i) r[i] = 50;
  for (int off = 16; off <= 130; ++off) r[off] = 60;
  r[Off::Level] = 1;
  r[Off::Programs] = 0x7F;
  r[Off::Options175] = k175NewLayout;
  r[Off::Options123] = 0x1C;
  r[31] = 127;
  r[159] = kMaterialNormal;
  r[Off::GasQuantity] = 25;
  r[Off::Diameter] = 10;
  r[Off::Switches39] = 0x08;
  if (process == 6) r[Off::Switches39] |= 0x10;
  if (process == 7) r[Off::Switches39] |= 0x80;
  for (int p = 1; p <= 7; ++p) {
    r[23 + p] = 125;       // voltage corrections
    r[39 + p] = 8;         // next program: End
    r[71 + p] = 50;        // pulse times
    r[87 + p] = 125;       // base current corrections
    r[143 + p] = 60;       // wire feed 2
    r[167 + p] = 125;      // characteristic corrections
  }
  r[63] = r[96] = r[111] = 0;
  r[Off::TestAutoComp] = r[Off::OnAutoCompLimit] = 0;
  r[Off::EndCrater] = 0;
  r[Off::Mode] = 0;
  r[Off::WindowWidth] = 10;
  r[Off::Liftarc] = 0;
  r[120] = r[121] = 25;
  r[126] = r[160] = r[124] = r[103] = 50;
  r[127] = 10;
  r.Text(176, "Part one", 20);
  r.Text(Off::MaterialName, "SG2", 8);
  r.Text(Off::GasName, "Ar+CO2", 8);
  return r;
}
