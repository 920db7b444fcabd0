/*
 * Turns a cell's flags and the shown record into the cell's state bits. UpdateCellStates drives
 * the rules: a cell must pass CellVisible, then CellGreyed is asked, and CellEditable only if the
 * cell is not greyed. CellDiffers then compares the record with the reference and the snapshot.
 * The rules read the record at fixed offsets without a null check, so UpdateCellStates tests the
 * pointer before calling them.
 */
#include "welddata/sheet/SheetState.h"

#include <cstring>

#include "welddata/compute/Compute.h"
#include "welddata/record/WeldRecord.h"

namespace {

using namespace Fmt;

bool IsPart(const SheetContext& ctx) { return ctx.kind < 245; }
bool Tig(const SheetContext& ctx) { return IsTigProcess(ctx.kind); }
int MaterialType(const SheetContext& ctx) { return ctx.record[ctx.kind == kKindMaterial ? 22 : 159]; }
int DiameterCode(const SheetContext& ctx) { return ctx.record[ctx.kind == kKindMaterial ? 31 : 165] & 15; }
// Outside TIG, a non-zero end crater byte makes program 7 count as present even when its program
// bit is clear. CellVisible and CellGreyed use this as an exception to their program, mode and
// release rules.
bool EndCraterP7(const DispRect& c, const SheetContext& ctx) {
  return c.Program() == 7 && !Tig(ctx) && ctx.record[Off::EndCrater] != 0;
}
int BitNumber(const DispRect& c) { return c.caption & 15; }

}  // namespace

uint32_t DeviceTypeCode(const uint8_t* block) { return ReadU32(block + 251); }

// The whole 32-bit value is compared, so a code with a higher byte set gives 0, and CellVisible
// then hides the kind 39 cell.
unsigned DeviceModelNameId(uint32_t code) {
  switch (code) {
    case 'A': return 61300;
    case '4': return 61301;
    case '5': return 61302;
    case '6': return 61303;
    case '7': return 61304;
    case '8': return 61305;
    case '1': return 61306;
    case '2': return 61307;
    case '9': case 'y': return 61308;
    case 'B': return 61309;
    default: return 0;
  }
}

bool SheetDoubleWire(const SheetContext& ctx) {
  return IsPart(ctx) && (ctx.record[Off::Options175] & k175DoubleWire);
}

bool CellVisible(const DispRect& c, const SheetContext& ctx) {
  const uint8_t* r = ctx.record;
  const uint32_t f = c.format, s = c.style;
  const bool dw = SheetDoubleWire(ctx);
  const int mode = r[Off::Mode];
  const int p = c.Program();
  // 1. monitoring
  if ((f & Monitoring) && !dw && r[Off::WindowWidth] == 0) return false;
  // 2. style bits and the Liftarc / diameter conditions
  if (s & Sty::Types79y) {
    uint32_t t = DeviceTypeCode(r);
    if (t != '7' && t != '9' && t != 'y') return false;
  }
  if (s & Sty::NotTypes81) {
    uint32_t t = DeviceTypeCode(r);
    if (t == '8' || t == '1') return false;
  }
  if (s & Sty::MaterialCell) {
    if (ctx.kind != kKindMaterial && !(r[Off::Options175] & k175FromDescriptor)) return false;
    if (MaterialType(ctx) == kMaterialNormal) return false;
  }
  if ((s & Sty::Contrast) && r[225] == 0) return false;
  if ((s & Sty::Process7) && ctx.kind != 7) return false;
  if ((s & Sty::Process6) && ctx.kind != 6) return false;
  if ((s & Sty::LiftArc3) && r[Off::Liftarc] != 3) return false;
  if ((f & LiftArc) && r[Off::Liftarc] == 0) return false;
  if ((f & Fmt::Diameter) &&
      (ctx.kind == kKindMaterial ? (r[31] & 15) == 0 : r[Off::Diameter] == 0))
    return false;
  // 3. bit chain
  if ((f & Chain) && c.kind == kBit) {
    // A bit cell shows only when the bit below it is set; bit 0 has no predecessor. With a byte of
    // 0x07, bits 0 to 3 show and bit 4 stays hidden. Bit 6 may skip this test when the end crater
    // is on.
    int b = BitNumber(c);
    bool exempt = b == 6 && IsPart(ctx) && !Tig(ctx) && r[Off::EndCrater] != 0;
    if (b > 0 && !exempt && !(r[c.offset] & (1 << (b - 1)))) return false;
    if (ctx.reducedProgramSet && b >= 4) return false;
  }
  // 4. forced
  if (f & Forced) return !((f & SingleWire) && dw);
  // 5. operator level
  if (IsPart(ctx)) {
    if ((f & Level1) && r[Off::Level] < 1) return false;
    if ((f & Level2) && r[Off::Level] < 2) return false;
  }
  // 6. material qualification
  if (f & Fmt::Material) {
    int t = r[159];
    if (t == kMaterialNormal) return false;
    bool ok = (ctx.kind == 0 && (t & 0x10)) || (ctx.kind == 4 && (t & 0x20)) ||
              ((ctx.kind == 5 || ctx.kind == 8 || ctx.kind == 9) && (t & 0x40));
    if (!ok) return false;
  }
  // 7. mode, wire, slope, laser and switch conditions
  if (f & F11) {
    if (mode != 3 || EndCraterP7(c, ctx)) return false;
  }
  if ((f & F10) && mode == 2 && !EndCraterP7(c, ctx)) return false;
  // Value 4 passes here in every mode and is only greyed later, in mode 1. Value 5 is hidden in
  // mode 2 but greyed in modes 1 and 3.
  switch (c.ModeValue()) {
    case 1: case 5: if (mode == 2) return false; break;
    case 2: if (mode != 3) return false; break;
    case 3: if (mode == 3) return false; break;
    case 6: if (mode == 1 || mode == 3) return false; break;
    case 7: if (mode != 0) return false; break;
    default: break;
  }
  if ((f & Robot) && !((r[Off::Options175] & k175RobotSpeed) && mode != 3)) return false;
  // The wire conditions belong to part records; the material sheet's cells
  // carry both and are shown.
  if (IsPart(ctx) && (f & DoubleWire) && !dw) return false;
  if (IsPart(ctx) && (f & SingleWire) && dw) return false;
  if ((f & ProgramSlope) && !(r[Off::Options175] & k175ProgramSlope)) return false;
  if ((f & NoLaser) && (r[Off::Options123] & k123Laser)) return false;
  if ((f & Laser) && !(r[Off::Options123] & k123Laser)) return false;
  if ((s & Sty::Bit175_4) && !(r[Off::Options175] & k175Bit4)) return false;
  if ((s & Sty::Pulse) && p && CalcPulseTime(p, r) == 0) return false;
  for (auto [bit, byte] : {std::pair{Switch96, 96}, std::pair{Switch112, 112}}) {
    if (!(f & bit)) continue;
    // A program cell tests its own bit, so P3 looks at 0x04. A cell without a program needs one of
    // bits 1 to 6, so a byte of 0x01 shows the P1 cell but hides the general one.
    if (p ? !(r[byte] & (1 << (p - 1))) : !(r[byte] & 0x7E)) return false;
  }
  // 8. kinds bound to a process or to double pulse
  if ((c.kind == 69 || c.kind == 70) && (!p || ctx.kind != 9)) return false;
  if ((c.kind == 87 || c.kind == 89) && !(r[Off::Options123] & k123DoublePulse)) return false;
  // 9. double pulse
  if ((f & NoDoublePulse) && (r[Off::Options123] & k123DoublePulse)) return false;
  if ((f & DoublePulse) && !(r[Off::Options123] & k123DoublePulse)) return false;
  // 10. program cells decide
  if (p) {
    // P1 and P2 need no program bit here; P5, for example, needs 0x10. Program cells return here
    // and so never reach the conditions word or the empty-text tests.
    if (p <= 2) return true;
    return (r[Off::Programs] & (1 << (p - 1))) || EndCraterP7(c, ctx);
  }
  // 11. conditions word
  if ((c.conditions & Cnd::Gas) && r[Off::GasQuantity] == 0) return false;
  if ((c.conditions & Cnd::LiftArcOn) && !(r[Off::Options175] & k175LiftArc)) return false;
  // 12. texts that may be empty
  if (c.kind == 39) return DeviceModelNameId(DeviceTypeCode(r)) != 0;
  if (c.kind == 50) return false;  // no text rule gives this kind a text
  return true;
}

bool CellGreyed(const DispRect& c, const SheetContext& ctx) {
  const uint8_t* r = ctx.record;
  const uint32_t f = c.format;
  const int mode = r[Off::Mode];
  const bool dw = SheetDoubleWire(ctx);
  // CellVisible has already hidden an unforced cell that fails this test, so it matters for forced
  // cells. The same holds for the double pulse, wire, slope and laser tests below.
  if (IsPart(ctx) && (((f & Level1) && r[Off::Level] == 0) || ((f & Level2) && r[Off::Level] < 2)))
    return true;
  int mv = c.ModeValue();
  if ((mv == 4 && mode == 1) || ((mv == 5 || mv == 6) && (mode == 1 || mode == 3))) return true;
  bool dp = r[Off::Options123] & k123DoublePulse;
  if (((f & NoDoublePulse) && dp) || ((f & DoublePulse) && !dp)) return true;
  if ((c.conditions & Cnd::Gas) && r[Off::GasQuantity] == 0) return true;
  if ((c.conditions & Cnd::LiftArcOn) && !(r[Off::Options175] & k175LiftArc)) return false;
  if ((IsPart(ctx) && (((f & DoubleWire) && !dw) || ((f & SingleWire) && dw))) ||
      ((f & ProgramSlope) && !(r[Off::Options175] & k175ProgramSlope)) ||
      ((f & NoLaser) && (r[Off::Options123] & k123Laser)) ||
      ((f & Laser) && !(r[Off::Options123] & k123Laser)))
    return true;
  if ((f & FixedDiameter) && MaterialType(ctx) != kMaterialNormal && DiameterCode(ctx) != 0) return true;
  if ((f & Chain) && c.kind == kBit) {
    int b = BitNumber(c);
    uint8_t v = r[c.offset];
    bool own = v & (1 << b);
    bool exempt = b == 5 && IsPart(ctx) && !Tig(ctx) && r[Off::EndCrater] != 0;
    // Only the end of the chain may change, so that no gap opens in it. With v = 0x07, bits 0 and
    // 1 are greyed, bit 2 can be cleared, bit 3 can be set, and bit 4 is greyed because bit 3 is
    // clear. Bit 5 is exempt with the end crater on, since bit 6 may then be set outside the
    // chain.
    if (own && b < 7 && (v & (1 << (b + 1))) && !exempt) return true;
    if (!own && b > 0 && !(v & (1 << (b - 1)))) return true;
    if (b >= 4 && ctx.reducedProgramSet) return true;
  }
  if ((f & (F10 | F11)) && mode == 3) {
    int p = c.Program();
    if (EndCraterP7(c, ctx)) return (f & F11) != 0;
    if (p < 2) return false;
    // The release bit chooses between the two flags: for P3, bit 2 set greys an F10 cell and bit 2
    // clear greys an F11 cell.
    bool released = r[Off::Release] & (1 << (p - 1));
    if ((f & F10) && released) return true;
    if ((f & F11) && !released) return true;
  }
  return false;
}

bool CellEditable(const DispRect& c, const SheetContext& ctx) {
  const uint8_t* r = ctx.record;
  // Read-only mode comes first: nothing at all can be changed then.
  if (ctx.readOnly) return false;
  if (c.kind == 50) return false;
  int process = ctx.kind;
  // These exceptions stand before the Editable test because some of them open a cell that lacks
  // the flag.
  if ((process == 1 || process == 2) && (r[Off::Options123] & k123DoublePulse) && c.offset == 254) {
    if (c.kind == 16) return false;
    if (c.kind == 20) return true;
  }
  if (c.kind == kCaption && c.caption == 152) return true;
  if (c.kind == 39 && r[c.offset] >= 133 && r[c.offset] <= 143) return true;
  if (!(c.format & Editable)) return false;
  if (c.kind == 17 && (r[Off::Options175] & k175AutoChar)) return false;
  int t = r[159];
  bool typed = t != 0 && t != kMaterialNormal;
  bool automatic = typed && process != 9 && MaterialAutoBit(process, t);
  // In processes 0, 4, 5 and 8 this pair and kinds 44 and 45 are opposites: these are open while
  // automatic is false, the others while it is true.
  if (c.kind == 40 || c.kind == 41) return process == 9 || !automatic;
  if (c.kind == 44 || c.kind == 45) {
    if (process == 9 || !typed) return false;
    if (process == 0 || process == 4 || process == 5 || process == 8) return automatic;
    return true;
  }
  return true;
}

bool CellDiffers(const DispRect& c, const SheetContext& ctx, const uint8_t* o) {
  if (!o) return false;
  const uint8_t* r = ctx.record;
  if (c.ModeValue() == 4 && r[Off::Mode] == 1) return false;
  if (c.kind > 94) return false;
  int p = c.Program(), off = c.offset;
  // An offset past the record gives 0 on both sides, so the cell counts as unchanged and nothing
  // beyond 256 bytes is read.
  auto byteAt = [&](const uint8_t* x) { return off < 256 ? x[off] : 0; };
  switch (c.kind) {
    case kBit: return ((r[off] ^ o[off]) >> BitNumber(c)) & 1;
    case kText: case 23: case 24: {
      int n = int(c.parameter);
      if (off + n > 256) n = 256 - off;
      // Trailing spaces and zero bytes count as padding, so "AB" followed by spaces equals "AB"
      // followed by zeros.
      auto trimmed = [&](const uint8_t* x) {
        int k = n;
        while (k > 0 && (x[off + k - 1] == ' ' || x[off + k - 1] == 0)) --k;
        return k;
      };
      int a = trimmed(r), b = trimmed(o);
      return a != b || memcmp(r + off, o + off, a) != 0;
    }
    // Calculated cells compare results, not bytes, so a byte change that leaves the result equal
    // is not marked.
    case 16: return CalcProgramVoltage(p ? p : c.caption, r) != CalcProgramVoltage(p ? p : c.caption, o);
    case 20: return CalcWeldingCurrent(c.caption, r) != CalcWeldingCurrent(c.caption, o);
    case 40: return CalcBaseCurrent(c.caption, r) != CalcBaseCurrent(c.caption, o);
    case 41: return ctx.kind == 9 ? r[off] != o[off] : CalcBaseTime(c.caption, r) != CalcBaseTime(c.caption, o);
    case 17: return r[167 + c.caption] != o[167 + c.caption];
    case kCaption:
      return c.caption == 17 && ((r[Off::Options175] ^ o[Off::Options175]) & k175LiftArc);
    // Kinds 25 and 26 split one 32-bit value into its upper 21 and lower 11 bits. Going from
    // 0x0801 to 0x0802 marks kind 26 only, since both shift down to 1.
    case 25: return (ReadU32(r + off) >> 11) != (ReadU32(o + off) >> 11);
    case 26: return (ReadU32(r + off) & 0x7FF) != (ReadU32(o + off) & 0x7FF);
    case 27: case 43: return ReadU16(r + off) != ReadU16(o + off);
    case 28: case 37: return r[Off::Process] != o[Off::Process];
    case 30: return (r[Off::Diameter] == 0) != (o[Off::Diameter] == 0);
    case 31: return r[off] != o[off] || (((r[151] ^ o[151]) >> (off - 136)) & 1);
    case 35: return r[off] != o[off] || ((r[175] ^ o[175]) & 3) || ((r[64] == 0) != (o[64] == 0));
    case 36: case 47: return ((r[175] ^ o[175]) & 3) || ((r[64] == 0) != (o[64] == 0));
    case 38: return (r[175] ^ o[175]) & k175AutoChar;
    case 42: return (r[off] ^ o[off]) & 15;
    case 49: return p && (CalcPulseTime(p, r) != CalcPulseTime(p, o) || CalcBaseTime(p, r) != CalcBaseTime(p, o));
    case 59:
      // In kind 9, or when the program's pulse time is 0, the compared byte depends on the
      // program: P3 uses byte 146.
      if (ctx.kind == 9 || (p && CalcPulseTime(p, r) == 0)) return p && r[143 + p] != o[143 + p];
      return r[off] != o[off];
    default: return byteAt(r) != byteAt(o);
  }
}

void UpdateCellStates(std::vector<DispRect>& cells, const SheetContext& ctx) {
  for (DispRect& c : cells) {
    // Clearing first keeps marks from an earlier pass off cells that are now hidden; bits outside
    // the mask survive.
    c.state &= ~(State::RuleBits | (1u << 31));
    if (ctx.kind == kKindNone || !ctx.record || !CellVisible(c, ctx)) continue;
    c.state |= State::Visible;
    bool editable = false;
    if (CellGreyed(c, ctx)) c.state |= State::Greyed;
    else if (CellEditable(c, ctx)) {
      c.state |= State::Editable;
      editable = true;
    }
    // Change marks need the Editable flag, even though CellEditable can open cells without it. A
    // greyed or locked cell can still be marked against the reference, but the snapshot mark
    // requires that it is editable now.
    if (c.format & Editable) {
      if (ctx.reference && CellDiffers(c, ctx, ctx.reference)) c.state |= State::ChangedAgainstReference;
      if (editable && ctx.snapshot && CellDiffers(c, ctx, ctx.snapshot)) c.state |= State::ChangedSinceSnapshot;
    }
  }
}
