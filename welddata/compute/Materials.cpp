/*
 * Supplies the materials the computations use and moves them into and out of weld records. Table
 * materials are 256-byte entries reached through one process-wide pointer; default materials are a
 * list swapped as a whole under a lock. GetMaterialBlock extracts a descriptor from a record and
 * matches it against the list, SetMaterialBlock writes one back and refills the dependent bytes
 * through ApplyMaterialDefaults, and SetMaterialEntry writes a table entry. DeriveMaterialValues
 * lies between them, scaling nine values across the diameter classes.
 */
#include "welddata/compute/Materials.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "welddata/compute/Compute.h"
#include "welddata/record/GasTable.h"

namespace {

// The built-in materials: the curves rise (or fall) linearly over the wire
// feed speed from the listed start to end values.
struct BuiltinMaterial {
  // Eight characters padded with blanks; BuiltinTable copies exactly eight, without a terminator.
  const char* name;
  // mode selects CalcInterpolate's point spacing and ends up in record byte 159. family is the
  // process the entry fits, with 5 also serving 8 and 9. base is the wire feed where the curves
  // begin.
  uint8_t mode, family, diameter, gas, base;
  uint8_t start[4];    // entry bytes 14-15 and 28-29
  uint8_t params[4];   // entry bytes 16-19
  uint8_t extra;       // entry byte 31
  uint8_t from[7], to[7];  // curves 64, 80, 96, 112, 128, 144, 160
};

// Computations find an entry by the position kept in the record, so reordering rows would give
// existing records other curves. New rows belong at the end, with kBuiltinMaterialCount raised to
// match.
const BuiltinMaterial kBuiltin[kBuiltinMaterialCount] = {
    {"SG2     ", 1, 1, 10, 3, 20, {40, 20, 70, 5}, {30, 150, 60, 40}, 0,
     {40, 80, 60, 120, 30, 40, 60}, {200, 200, 190, 60, 80, 90, 180}},
    {"SG2     ", 1, 2, 12, 7, 20, {45, 25, 70, 5}, {32, 160, 64, 44}, 1,
     {42, 82, 64, 118, 32, 42, 62}, {210, 210, 200, 58, 84, 92, 190}},
    {"SG3     ", 2, 1, 10, 3, 30, {40, 20, 70, 5}, {30, 150, 60, 40}, 0,
     {44, 84, 62, 122, 34, 44, 64}, {204, 204, 194, 64, 84, 94, 184}},
    {"CrNi    ", 1, 0, 10, 1, 20, {50, 30, 70, 5}, {0, 0, 80, 60}, 0,
     {40, 90, 70, 140, 60, 50, 80}, {180, 220, 230, 90, 140, 120, 230}},
    {"CrNi    ", 2, 0, 12, 1, 25, {55, 32, 70, 5}, {0, 0, 84, 64}, 0,
     {42, 92, 72, 138, 62, 52, 82}, {182, 222, 232, 92, 142, 122, 232}},
    {"AlMg5   ", 1, 0, 12, 0, 30, {60, 40, 70, 5}, {0, 0, 90, 70}, 0,
     {50, 70, 50, 150, 70, 40, 90}, {220, 190, 210, 100, 150, 110, 240}},
    {"AlSi5   ", 1, 4, 12, 0, 30, {60, 40, 70, 5}, {0, 150, 90, 70}, 0,
     {50, 70, 50, 150, 70, 40, 90}, {220, 190, 210, 60, 150, 110, 240}},
    {"SG2     ", 1, 4, 10, 3, 20, {40, 20, 70, 5}, {0, 140, 70, 50}, 0,
     {40, 80, 60, 160, 40, 40, 70}, {200, 200, 190, 40, 90, 90, 200}},
    {"CuSi3   ", 2, 4, 10, 0, 20, {48, 22, 70, 5}, {0, 130, 66, 46}, 0,
     {44, 76, 58, 150, 42, 38, 66}, {196, 196, 186, 50, 88, 86, 196}},
    {"SG2     ", 1, 5, 10, 3, 20, {40, 20, 70, 5}, {0, 140, 70, 50}, 0,
     {40, 80, 60, 170, 40, 40, 70}, {200, 200, 190, 30, 90, 90, 200}},
    {"CrNi    ", 2, 5, 10, 8, 20, {50, 30, 70, 5}, {0, 140, 76, 56}, 0,
     {40, 90, 70, 160, 60, 50, 80}, {180, 220, 230, 40, 140, 120, 230}},
    {"AlMg5   ", 1, 5, 12, 0, 30, {60, 40, 70, 5}, {0, 150, 90, 70}, 0,
     {50, 70, 50, 170, 70, 40, 90}, {220, 190, 210, 50, 150, 110, 240}},
};

struct BuiltinTable {
  uint8_t bytes[1 + kBuiltinMaterialCount * kMaterialEntrySize] = {};
  // Entry bytes not assigned here stay 0 from the member initializer.
  BuiltinTable() {
    bytes[0] = kBuiltinMaterialCount;
    for (int i = 0; i < kBuiltinMaterialCount; ++i) {
      const BuiltinMaterial& m = kBuiltin[i];
      uint8_t* e = bytes + 1 + i * kMaterialEntrySize;
      e[0] = m.mode;
      memcpy(e + 1, m.name, 8);
      e[9] = m.family;
      e[10] = m.diameter;
      e[11] = m.gas;
      e[14] = m.start[0];
      e[15] = m.start[1];
      e[28] = m.start[2];
      e[29] = m.start[3];
      memcpy(e + 16, m.params, 4);
      e[30] = m.base;
      e[31] = m.extra;
      // Sixteen points per curve, with both ends exact at k = 0 and k = 15. From 80 to 200 the
      // step is 8; from 40 to 200 the second point is 40 + 160 / 15 = 50, truncated.
      for (int c = 0; c < 7; ++c)
        for (int k = 0; k < 16; ++k)
          e[64 + 16 * c + k] = uint8_t(m.from[c] + (m.to[c] - m.from[c]) * k / 15);
    }
  }
};

// Null stands for the built-in table. The pointer is not owned, so an installed table must outlive
// its use.
std::atomic<const uint8_t*> g_table{nullptr};
// Covers only the pointer exchange; the list behind it is const and is read without the lock.
std::mutex g_defaultsLock;
std::shared_ptr<const DefaultMaterialList> g_defaults;

// Names are fixed eight-byte fields, so the padding takes part in the comparison.
bool NameEquals(const char* a, const char* b) { return memcmp(a, b, 8) == 0; }

// CalcBaseCurrent and CalcBaseTime make the same test before reading record bytes 1-6 as curve
// parameters, so the three must change together.
bool PulseAuto(int process, int t) {  // base current and time from the curve parameters
  return t != kMaterialNormal &&
         ((process == 4 && (t & 0x20)) || ((process == 5 || process == 8 || process == 9) && (t & 0x40)));
}

// One row for each of A0-A8, one column per diameter class, in 8.8 fixed point. Class 2 (1.0 mm)
// is 256, a factor of one, in every row and so serves as the reference. DeriveMaterialValues also
// divides by these factors, so none may be 0.
const int kScale[9][6] = {
    {159, 192, 256, 320, 384, 481}, {210, 223, 256, 348, 420, 512}, {256, 256, 256, 256, 256, 256},
    {358, 307, 256, 205, 179, 154}, {192, 225, 256, 289, 353, 417}, {210, 223, 256, 348, 420, 512},
    {195, 220, 256, 276, 297, 312}, {179, 218, 256, 333, 435, 550}, {243, 251, 256, 269, 282, 294}};

}  // namespace

const uint8_t* BuiltinMaterialTable() {
  // Built on first use; the language guarantees one construction even when several threads arrive
  // together.
  static const BuiltinTable table;
  return table.bytes;
}

void SetMaterialTable(const uint8_t* table) { g_table.store(table); }

const uint8_t* GetMaterialTable() {
  // One load serves both the test and the result, so a concurrent reset to null cannot slip in
  // between.
  const uint8_t* t = g_table.load();
  return t ? t : BuiltinMaterialTable();
}

int MaterialTableCount(const uint8_t* table) { return table ? table[0] : 0; }

const uint8_t* MaterialTableEntry(const uint8_t* table, int position) {
  if (!table || position < 0 || position >= table[0]) return nullptr;
  // The 1 skips the count byte: position 11 starts at byte 2817.
  return table + 1 + position * kMaterialEntrySize;
}

// Null until a list has been set, which FindDefaultMaterial treats as no match.
std::shared_ptr<const DefaultMaterialList> GetDefaultMaterials() {
  std::lock_guard<std::mutex> lock(g_defaultsLock);
  return g_defaults;
}

void SetDefaultMaterials(std::shared_ptr<const DefaultMaterialList> list) {
  std::lock_guard<std::mutex> lock(g_defaultsLock);
  g_defaults = std::move(list);
}

bool ParseDefaultMaterialBlock(const void* data, size_t size, DefaultMaterialList& out) {
  // Clearing first means a refused block leaves the list empty rather than stale.
  out.clear();
  if (size < 4) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t count = ReadU32(p);
  // Dividing the available bytes avoids overflow from a huge count: 68 bytes hold (68 - 4) / 32 =
  // 2 descriptors, so a count of 3 is refused.
  if (count > (size - 4) / sizeof(MaterialDescriptor)) return false;
  out.resize(count);
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (count) memcpy(out.data(), p + 4, count * sizeof(MaterialDescriptor));
  return true;
}

std::vector<uint8_t> DefaultMaterialBlock(const DefaultMaterialList& list) {
  std::vector<uint8_t> out(4 + list.size() * sizeof(MaterialDescriptor));
  uint32_t n = uint32_t(list.size());
  // Writes the count low byte first whatever the byte order of the host.
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(n >> (8 * i));
  if (n) memcpy(out.data() + 4, list.data(), n * sizeof(MaterialDescriptor));
  return out;
}

// Fills out for all six classes from the stored descriptor bytes or, without them, back from the
// record's working values. TIG processes and processes from 10 up leave it all zero.
void DeriveMaterialValues(const uint8_t* r, DerivedMaterialValues& out) {
  out = {};
  int process = r[Off::Process];
  if (IsTigProcess(process) || process >= 10) return;
  bool pulsed = process == 0 || process == 4 || process == 5 || process == 8 || process == 9;
  if (r[Off::Options175] & k175FromDescriptor) {
    // Byte 157 feeds both A1 and A5. The rest of this order is the inverse of the one
    // GetMaterialBlock uses.
    int v[9] = {r[152], r[157], r[153], r[154], r[151], r[157], r[155], r[156], r[158]};
    // A non-normal type with a diameter in the low four bits of byte 165 is meant for that wire
    // alone, so its values are used unscaled. Otherwise a stored A0 of 100 becomes 100 * 481 / 256
    // = 188 in class 5.
    bool fixed = r[159] != kMaterialNormal && (r[165] & 15) != 0;
    for (int k = 0; k < 9; ++k)
      for (int i = 0; i < 6; ++i) out.a[k][i] = fixed ? v[k] : RoundFixed8(v[k] * kScale[k][i]);
    return;
  }
  // The working values belong to this diameter, so they are scaled from its class to the others;
  // an unlisted diameter counts as class 0.
  int c = DiameterClass(r[Off::Diameter]);
  // A3 and A4 are derived for processes 1 and 2 as well: their defaults
  // would otherwise write 0 into "I-Ignition".
  int v[9] = {r[7], r[8], (process == 0 || process == 4) ? r[9] : 0, r[10], r[13],
              pulsed ? TrimmedMean(r + 72, 7) : 0, pulsed ? TrimmedMean(r + 80, 7) : 0,
              pulsed ? TrimmedMean(r + 88, 7) : 0,
              process == 9 ? 250 : (pulsed ? TrimmedMean(r + 24, 7) : 0)};
  for (int k = 0; k < 9; ++k)
    for (int i = 0; i < 6; ++i) {
      // An A0 of 100 at 1.2 mm (factor 320) becomes 100 * 256 / 320 = 80 at 1.0 mm.
      int value = v[k] * kScale[k][i] / kScale[k][c];
      // Bit 0 of A0 is carried over instead of scaled: 101 at 1.2 mm scales to 80 and becomes 81.
      if (k == 0) value = (value & ~1) | (v[0] & 1);
      out.a[k][i] = value;
    }
}

bool MaterialFitsProcess(const uint8_t* r, const MaterialDescriptor& d) {
  int process = r[Off::Process];
  if (process == 10 || IsTigProcess(process)) return d.type == kMaterialNormal;
  if (process > 10) return false;
  // A normal type or empty flags puts no restriction on processes 0-9; otherwise the upper four
  // flag bits name the processes allowed.
  if (d.type == kMaterialNormal || d.flags == 0) return true;
  switch (process) {
    case 0: return d.flags & 0x20;
    case 1: case 2: return d.flags & 0x10;
    case 4: return d.flags & 0x40;
    default: return d.flags & 0x80;  // 5, 8, 9
  }
}

bool EntryFitsProcess(const uint8_t* r, const uint8_t* entry) {
  int process = r[Off::Process];
  return entry[9] == process || ((process == 8 || process == 9) && entry[9] == 5);
}

// Takes the process separately, so a process other than the record's own can be tested. A table
// material is judged by its entry, and a position outside the table fits nothing.
bool ProcessFitsMaterial(int process, const uint8_t* r) {
  if (IsTableMaterial(r)) {
    const uint8_t* e = MaterialTableEntry(GetMaterialTable(), r[Off::MaterialNo]);
    return e && (e[9] == process || ((process == 8 || process == 9) && e[9] == 5));
  }
  if (r[159] == kMaterialNormal || r[165] == 0) return true;
  switch (process) {
    case 0: return r[165] & 0x20;
    case 1: case 2: return r[165] & 0x10;
    case 4: return r[165] & 0x40;
    case 5: case 8: case 9: return r[165] & 0x80;
    default: return false;
  }
}

int CompareMaterials(int process, const MaterialDescriptor& a, const MaterialDescriptor& b) {
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(&a);
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(&b);
  // TIG processes and cold wire use the name only; the others every
  // parameter byte (the curve parameters only when the type has them).
  if (!IsTigProcess(process) && process != 10) {
    // Byte 22 is the type. Two normal types compare bytes 8-22; a single non-normal one extends
    // this to 8-31, where the flags and curve parameters lie.
    int last = a.type == kMaterialNormal && b.type == kMaterialNormal ? 22 : 31;
    if (memcmp(pa + 8, pb + 8, last - 8 + 1) != 0) return 0;
  }
  return NameEquals(a.name, b.name) ? 2 : 1;
}

// A full match returns true and replaces d with the list's copy, so bytes the comparison skipped
// come from the list. Equal parameters under another name return false with d untouched, but index
// still gives the first such entry.
bool FindDefaultMaterial(int process, MaterialDescriptor& d, int& index) {
  index = kMaterialNotFound;
  std::shared_ptr<const DefaultMaterialList> list = GetDefaultMaterials();
  if (!list) return false;
  // Stops below 127 so that no real position can be mistaken for kMaterialNotFound.
  for (size_t i = 0; i < list->size() && i < kMaterialNotFound; ++i) {
    int c = CompareMaterials(process, (*list)[i], d);
    if (c == 2) {
      d = (*list)[i];
      index = int(i);
      return true;
    }
    if (c == 1 && index == kMaterialNotFound) index = int(i);
  }
  return false;
}

// Accepts a copy of an entry as well as a pointer into the table. Among identical entries the
// first position is returned. entry must not be null.
int MaterialEntryIndex(const uint8_t* table, const uint8_t* entry) {
  for (int i = 0; i < MaterialTableCount(table); ++i) {
    const uint8_t* e = MaterialTableEntry(table, i);
    if (e == entry || memcmp(e, entry, kMaterialEntrySize) == 0) return i;
  }
  return -1;
}

// Matches the identity bytes that SetMaterialEntry writes, not the stored position, so an entry is
// still found after it moved within the table.
const uint8_t* FindMaterialEntry(const uint8_t* r) {
  const uint8_t* table = GetMaterialTable();
  for (int i = 0; i < MaterialTableCount(table); ++i) {
    const uint8_t* e = MaterialTableEntry(table, i);
    if (e[0] == r[151] && e[9] == r[152] && e[10] == r[153] && e[11] == r[154] &&
        memcmp(e + 1, r + Off::MaterialName, 8) == 0)
      return e;
  }
  return nullptr;
}

void GetMaterialBlock(const uint8_t* r, MaterialDescriptor& d, int& index) {
  memset(&d, 0, sizeof d);
  index = kMaterialNotFound;
  int process = r[Off::Process];
  uint8_t* out = reinterpret_cast<uint8_t*>(&d);
  if (IsTigProcess(process)) {
    // TIG records keep the material name in bytes 0-7, where other processes have parameters.
    memcpy(d.name, r, 8);
    d.type = kMaterialNormal;
    index = r[Off::MaterialIndex];
    FindDefaultMaterial(process, d, index);
    return;
  }
  memcpy(d.name, r + Off::MaterialName, 8);
  memcpy(out + 8, r + 1, 3);
  memcpy(out + 11, r + 4, 3);
  d.type = r[159];
  // Without stored descriptor bytes the values are derived and taken at class 2, the reference
  // column, so that reading them back through DeriveMaterialValues scales from the same base.
  if (!(r[Off::Options175] & k175FromDescriptor)) {
    DerivedMaterialValues v;
    DeriveMaterialValues(r, v);
    const int order[8] = {4, 0, 2, 3, 6, 7, 5, 8};  // descriptor bytes 14-21
    for (int k = 0; k < 8; ++k) out[14 + k] = uint8_t(std::clamp(v.a[order[k]][2], 0, 255));
    FindDefaultMaterial(process, d, index);
    return;
  }
  index = r[Off::MaterialIndex];
  memcpy(out + 14, r + 151, 8);
  d.type = r[159];
  if (d.type != kMaterialNormal) {
    int t = d.type;
    d.flags = r[165];
    if (process == 0 && (t & 0x10)) {
      // With an automatic type, record bytes 1 and 2 hold curve parameters, so the copies made
      // above are cleared and the bytes go to the curve fields.
      d.normal[0] = d.normal[1] = 0;
      // Keeps the diameter bits and this process's own bit: 0xB1 becomes 0x21. The masks in the
      // other branches do the same for their processes.
      d.flags &= 0x2F;
      d.baseOffset = r[1];
      d.baseSlope = r[2];
    } else if (PulseAuto(process, t)) {
      memset(out + 8, 0, 6);
      d.flags &= 0xCF;
      d.frequencyOffset = r[1];
      out[24] = r[2];
      out[25] = r[3];
      d.baseOffset1 = r[4];
      d.baseOffset2 = r[5];
      d.baseSlope1 = r[6];
    } else {
      d.flags &= 0x1F;
    }
  }
  FindDefaultMaterial(process, d, index);
}

bool SetMaterialBlock(uint8_t* r, const MaterialDescriptor& d, int index) {
  // Checked before the first write, so a refusal leaves the record unchanged.
  if (!MaterialFitsProcess(r, d)) return false;
  int process = r[Off::Process];
  const uint8_t* in = reinterpret_cast<const uint8_t*>(&d);
  if (IsTigProcess(process)) {
    memcpy(r, d.name, 8);
    r[Off::Options175] &= uint8_t(~k175FromDescriptor);
    r[Off::MaterialIndex] = uint8_t(index);
    return true;
  }
  memcpy(r + Off::MaterialName, d.name, 8);
  memcpy(r + 1, in + 8, 3);
  memcpy(r + 4, in + 11, 3);
  // Nine bytes: the eight values in 151-158 and the type in 159, which the steps below depend on.
  memcpy(r + 151, in + 14, 9);
  r[165] = 0;
  if (d.type != kMaterialNormal) {
    int t = d.type;
    r[165] = d.flags;
    // The low four bits store the diameter less 7, so 5 means 12 tenths; 0 keeps the record's
    // diameter.
    if (d.flags & 15) r[Off::Diameter] = uint8_t((d.flags & 15) + 7);
    if (process == 0 && (t & 0x10)) {
      // Overwrites the normal parameters copied above, since both share bytes 1-6.
      r[1] = d.baseOffset;
      r[2] = d.baseSlope;
    } else if (PulseAuto(process, t)) {
      r[1] = d.frequencyOffset;
      r[2] = in[24];
      r[3] = in[25];
      r[4] = d.baseOffset1;
      r[5] = d.baseOffset2;
      r[6] = d.baseSlope1;
    }
  }
  // Has to be set before ApplyMaterialDefaults, or DeriveMaterialValues would work from the
  // previous material's values instead of bytes 151-158.
  r[Off::Options175] |= k175FromDescriptor;
  r[Off::MaterialIndex] = uint8_t(index);
  ApplyMaterialDefaults(r);
  return true;
}

// Refuses an entry that is null, unfit for the process or absent from the current table, all
// before writing. The rest copies the entry's fixed values and resets the per-program bytes.
bool SetMaterialEntry(uint8_t* r, const uint8_t* entry) {
  if (!entry || !EntryFitsProcess(r, entry)) return false;
  int position = MaterialEntryIndex(GetMaterialTable(), entry);
  if (position < 0) return false;
  int process = r[Off::Process];
  memset(r + 1, 0, 6);
  r[1] = uint8_t(position);
  // Mode 2 and processes 8 and 9 force lift arc, and a flag already set stays set. The flag
  // selects which pair of start values is used below.
  if (entry[0] == 2 || process == 8 || process == 9) r[Off::Options175] |= k175LiftArc;
  bool lift = r[Off::Options175] & k175LiftArc;
  r[7] = lift ? entry[28] : entry[14];
  r[13] = lift ? entry[29] : entry[15];
  r[Off::Diameter] = entry[10];
  int g = entry[11];
  // The program's gas block has codes for positions 0-7 and a ninth name
  // without a code; position 9 has neither. Nothing is read past the block.
  const DefaultGasBlock gases = CurrentGasBlock();
  if (g < 8) {
    r[Off::GasIndex] = uint8_t(g);
    r[Off::Gas] = gases.codes[g];
    memcpy(r + Off::GasName, gases.names[g], 8);
  } else if (g == 8) {
    memcpy(r + Off::GasName, gases.names[8], 8);
  }
  r[151] = entry[0];
  memcpy(r + 152, entry + 9, 3);
  r[155] = 0;
  // A mode of 1 or 2 here makes IsTableMaterial true, which sends later computations to the
  // entry's curves.
  r[159] = entry[0];
  r[Off::MaterialIndex] = 0;
  // The reverse of the step in SetMaterialBlock: 10 tenths is stored as 3.
  r[165] = uint8_t((entry[10] - 7) & 15);
  memcpy(r + Off::MaterialName, entry + 1, 8);
  const uint8_t wire2[7] = {30, 194, 50, 60, 70, 80, 90};
  // Must come before the curve calls, because WireFeedOfProgram averages in these bytes when
  // double wire is on.
  memcpy(r + 144, wire2, 7);
  auto curve = [&](int c, int p) {
    return CalcInterpolate(entry + c, WireFeedOfProgram(p, r), entry[0], entry[30]);
  };
  if (r[Off::Mode] == 2 && (r[Off::Options175] & k175RobotSpeed))
    for (int p = 1; p <= 7; ++p) r[55 + p] = uint8_t(std::clamp(curve(Curve::Slope, p), 0, 250));
  if (r[Off::Mode] == 3) {
    r[56] = '-';
    for (int i = 0; i < 6; ++i) r[57 + i] = uint8_t(60 + 15 * i);
  }
  memset(r + 64, 0, 7);
  switch (entry[9]) {
    case 0:
      r[8] = 0;
      r[9] = entry[18];
      r[10] = entry[19];
      // 125 is the neutral correction, so each program starts exactly on its curve.
      for (int i = 0; i < 7; ++i) r[24 + i] = r[72 + i] = r[80 + i] = r[88 + i] = 125;
      // Matches the bit ProcessFitsMaterial tests for this family; the other cases set theirs
      // likewise.
      r[165] |= 0x20;
      break;
    case 4:
      r[8] = 0;
      r[9] = entry[18];
      r[10] = entry[19];
      r[80] = entry[17];
      memset(r + 81, 0, 6);
      for (int i = 0; i < 7; ++i) r[24 + i] = r[72 + i] = r[88 + i] = r[168 + i] = 125;
      r[165] |= 0x40;
      break;
    case 1:
    case 2:
      r[8] = entry[16];
      r[80] = entry[17];
      r[9] = entry[18];
      r[10] = entry[19];
      r[Off::Options175] |= k175AutoChar;
      if (entry[31] == 0) {
        r[Off::Options123] &= uint8_t(~k123DoublePulse);
        memset(r + 24, 125, 7);
        memset(r + 81, 125, 7);
        memset(r + 88, 0, 7);
        memset(r + 72, 0, 7);
        memset(r + 217, 0xFF, 7);
        for (int i = 0; i < 7; ++i) r[168 + i] = uint8_t(curve(Curve::BaseTime, i + 1));
      } else {
        // Bit 0 of entry byte 31 moves to bit 7, so a value of 2 takes this branch with that bit
        // clear.
        r[Off::Options123] = uint8_t((r[Off::Options123] & ~k123DoublePulse) | ((entry[31] & 1) << 7));
        memset(r + 24, 125, 7);
        // Fourteen bytes, covering both per-program groups 81-87 and 88-94.
        memset(r + 81, 125, 14);
        memset(r + 72, 125, 7);
        for (int i = 0; i < 7; ++i) {
          r[168 + i] = uint8_t(curve(Curve::BaseTime, i + 1));
          r[217 + i] = uint8_t(curve(Curve::PulseTime, i + 1));
        }
      }
      r[165] |= 0x10;
      break;
    case 5:
      if (process == 8 || process == 9) {
        r[8] = 0;
        r[9] = 15;
        r[10] = entry[19];
        r[Off::Options175] |= k175AutoChar;
        r[112] = 9;
      } else {
        r[8] = 0;
        r[9] = entry[18];
        r[10] = entry[19];
      }
      for (int i = 0; i < 7; ++i) r[24 + i] = r[72 + i] = r[80 + i] = r[88 + i] = r[168 + i] = 125;
      r[165] |= 0x80;
      break;
    default:
      return true;
  }
  r[Off::Options175] |= k175FromDescriptor;
  return true;
}

// Refills the working values from the material. Later steps deliberately overwrite earlier ones,
// so their order matters.
void ApplyMaterialDefaults(uint8_t* r) {
  int process = r[Off::Process];
  if (IsTigProcess(process) || process > 10) return;
  DerivedMaterialValues v;
  // Derived before any write, because without a descriptor it reads the same bytes that are
  // replaced below.
  DeriveMaterialValues(r, v);
  int c = DiameterClass(r[Off::Diameter]);
  auto A = [&](int k) { return uint8_t(std::clamp(v.a[k][c], 0, 255)); };
  if (process == 5) r[9] = 0;
  if (process == 8) {
    r[Off::Options175] |= k175AutoChar;
    r[112] = 9;
    r[9] = 15;
  }
  if (process == 9) {
    r[Off::Options175] &= uint8_t(~k175AutoChar);
    r[112] = 9;
    r[9] = 15;
  }
  r[7] = A(0);
  r[8] = A(1);
  r[13] = A(4);
  // Lift arc has fixed start values, so they must be written after the derived ones.
  if (process == 8 || process == 9 || (r[Off::Options175] & k175LiftArc)) {
    r[13] = 5;
    r[7] = 70;
  }
  if (process == 0 || process == 4 || process == 5 || process == 8 || process == 9) {
    if (process == 0 || process == 4) r[9] = A(2);
    r[10] = A(3);
    for (int i = 0; i < 7; ++i) {
      r[72 + i] = A(5);
      // Process 4 keeps its bytes 80-86.
      if (process != 4) r[80 + i] = A(6);
      if (process == 4 || process == 5 || process == 8) r[24 + i] = A(8);
      else if (process == 9) r[24 + i] = 2;
      r[88 + i] = A(7);
    }
  }
  // Precedes the characteristic below, since CalcWeldingCurrent reads these corrections when
  // double pulse is on.
  if (process == 1 || process == 2) memset(r + 81, 125, 7);
  if (process <= 2) {
    memset(r + 24, 125, 7);
    if (r[Off::Options175] & k175AutoChar)
      for (int i = 0; i < 7; ++i) r[168 + i] = uint8_t(CalcAutoCharacteristic(i + 1, r));
  }
  r[Off::Options123] |= 0x0C;
  if (process == 8 || process == 9 || ((process == 4 || process == 5) && r[159] == kMaterialNormal))
    r[Off::Options123] &= uint8_t(~0x04);
  int t = r[159];
  // Automatic types compute these values from curves, so the absolute values written above give
  // way to the neutral 125.
  if (t != kMaterialNormal) {
    if (process == 0 && (t & 0x10)) memset(r + 88, 125, 7);
    if (PulseAuto(process, t)) {
      memset(r + 88, 125, 7);
      memset(r + 168, 125, 7);
    }
  }
}
