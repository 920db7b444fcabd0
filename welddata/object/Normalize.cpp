// Normalization: whatever a record came from, bring it into a consistent
// state before it is shown and after every change.
#include <algorithm>
#include <cstring>

#include "welddata/compute/Compute.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/object/WeldStatus.h"

namespace {

// Brings a record into a consistent state in place. Normalize first repairs the bytes that other
// rules depend on, then refreshes the cell states, limits the editable cells to their ranges and
// finally settles what spans several programs, such as the chain of following programs. That order
// matters, because the range step reads mode and option bits as well as cell states. ApplyField
// handles the side effects of a single edit by comparing the record with its copy from before the
// edit, and then runs the whole pass. Corrections to the program chain are reported when a status
// display exists.
void Flash(unsigned id, int a, int b = 0) {
  if (IWeldStatus* s = WeldStatus()) s->FlashError(FormatWeldText(id, a, b));
}

void ClampByte(uint8_t& v, int lo, int hi) {
  if (v < lo) v = uint8_t(std::max(lo, 0));
  else if (v > hi) v = uint8_t(std::min(hi, 255));
}

// Programs count from 1 and bits from 0, so program 3 is mask 0x04. Zero would make the shift
// count negative, so callers check a stored program number first.
bool Present(const uint8_t* r, int program) { return r[Off::Programs] & (1 << (program - 1)); }

}  // namespace

void SchweissDaten::Normalize(bool redraw) {
  // A read-only sheet keeps its bytes exactly as given. NormalizeRecord and NormalizeSettings
  // clear the flag on their own sheet for this reason.
  if (m_readOnly || m_kind == kKindNone) return;
  if (m_kind == kKindDeviceSettings) NormalizeSettingsBlock();
  else if (m_kind == kKindMaterial) NormalizeMaterialSheet();
  else if (IsPartKind(m_kind)) NormalizePartBefore();
  // The repairs above may have switched modes or options, and ClampCells skips cells by their
  // state, so stale states would make it limit the wrong ones.
  UpdateStates();
  ClampCells();
  if (IsPartKind(m_kind)) NormalizePartAfter();
  // The later steps can change bytes again. Both branches refresh the states; this one also asks
  // the host for a new layout if a cell appeared or vanished.
  if (redraw) CheckVisibilityChanged();
  else UpdateStates();
}

void SchweissDaten::NormalizeSettingsBlock() {
  uint8_t* r = m_record.data();
  r[6] &= 0x17;
  if (ReadU32(r + 245) == 0) {
    r[3] &= 0x01;
    r[5] = uint8_t((r[5] & 0x01) | 0x80);
  }
  // ClampCells uses this byte as the upper limit of kind 22 cells without the contrast style; with
  // 0 only the value 0 would be left.
  if (r[2] == 0) r[2] = 1;
}

void SchweissDaten::NormalizeMaterialSheet() {
  uint8_t* r = m_record.data();
  if (r[22] & 0x80) {
    r[22] = kMaterialNormal;
  } else if (r[22] != kMaterialNormal) {
    // Each of these bits in byte 22 needs the bit one place higher in byte 31. With byte 22 at
    // 0x50 and byte 31 at 0x20, only 0x10 remains.
    if (!(r[31] & 0x20)) r[22] &= uint8_t(~0x10);
    if (!(r[31] & 0x80)) r[22] &= uint8_t(~0x40);
    if (!(r[31] & 0x40)) r[22] &= uint8_t(~0x20);
  }
}

void SchweissDaten::ApplyDefaultMaterialRule() {
  uint8_t* r = m_record.data();
  // Without a default material list there is nothing to apply.
  auto list = GetDefaultMaterials();
  if (!list || list->empty()) return;
  const MaterialDescriptor& first = list->front();
  // A record that already has the first default material at index 0 is not written again, so its
  // other material bytes stay as they are.
  if (r[Off::MaterialIndex] != 0 || memcmp(r + Off::MaterialName, first.name, 8) != 0)
    ::SetMaterialBlock(r, first, 0);
}

void SchweissDaten::NormalizePartBefore() {
  uint8_t* r = m_record.data();
  const int process = m_kind;
  const bool tig = IsTigProcess(process);
  // 1. Records of the older layout.
  if (!(r[Off::Options175] & k175NewLayout)) {
    // This block runs once per record, since its last step sets k175NewLayout. All seven programs
    // are switched on here.
    r[Off::Programs] = 127;
    if (!tig) {
      if (r[119]) r[119] = 0xFF;
      if (r[112]) r[112] = 0xFF;
      memset(r + 65, 5, 6);
      r[64] = 0;
    }
    for (int off : {96, 63, 111})
      if (r[off]) r[off] = 0xFF;
    r[159] = kMaterialNormal;
    r[Off::Options123] &= 0xE4;  // bits 2, 5, 6, 7
    r[Off::Options175] = uint8_t((r[Off::Options175] & 0x1E) | k175NewLayout);
  }
  // 2. Fixed bits.
  if (!(r[Off::Options123] & 0x10)) {
    // Bit 4 serves as a marker: byte 125 is cleared only on the pass that sets it, and values
    // entered later survive.
    r[Off::Options123] |= 0x10;
    r[125] = 0;
  }
  r[31] = 127;
  r[Off::Release] &= 0x7F;
  r[Off::MotorMonitor] &= 0x7E;
  if (tig) {
    // 3. TIG: no double wire.
    r[Off::Options175] &= uint8_t(~k175DoubleWire);
    r[151] &= 0x7E;
  } else {
    // 4. The other processes.
    if (process <= 2) {
      r[112] &= 0x7E;
      r[119] &= 0x7E;
    }
    // Bit 3 marks that the start slope has had its default. Later passes then leave the user's
    // choice alone, apart from the processes below that always clear it.
    if (!(r[Off::Options123] & 0x08)) {
      if ((process == 4 || process == 5) && r[159] == kMaterialNormal) r[Off::Options123] &= uint8_t(~k123StartSlope);
      else r[Off::Options123] |= k123StartSlope;
      r[Off::Options123] |= 0x08;
    }
    if (process == 8) {
      r[Off::Options175] = uint8_t((r[Off::Options175] & ~(k175DoubleWire | k175ProgramSlope)) | k175LiftArc);
      r[Off::Options123] &= uint8_t(~(k123DpFast | k123StartSlope | k123Laser));
    }
    if (process == 9) {
      r[Off::Switches39] &= uint8_t(~0x20);
      r[Off::Options175] = uint8_t((r[Off::Options175] & 0xD4) | k175LiftArc);
      r[Off::Options123] = uint8_t((r[Off::Options123] & ~(k123StartSlope | k123Laser)) | k123DpFast);
      ApplyDefaultMaterialRule();
      // Modes 1 and 3 become 2 before the mode rules in step 6 run, so those rules already see the
      // final mode.
      if (r[Off::Mode] == 1 || r[Off::Mode] == 3) r[Off::Mode] = 2;
    }
    if (process == 10) {
      r[Off::Options175] &= uint8_t(~(k175DoubleWire | k175AutoChar));
      r[Off::Options123] &= uint8_t(~(k123StartSlope | k123DoublePulse));
      ApplyDefaultMaterialRule();
    }
    if (process != 10 && r[Off::GasQuantity] == 0) r[Off::GasQuantity] = 25;
    r[Off::Switches39] |= 0x08;
    // Double wire wins over lift arc, program slope and laser. Testing it after the process rules
    // means that a process which forbids it has already removed it.
    if (r[Off::Options175] & k175DoubleWire) {
      r[Off::Options175] &= uint8_t(~(k175LiftArc | k175ProgramSlope));
      r[Off::Options123] &= uint8_t(~k123Laser);
      r[Off::Switches39] &= uint8_t(~0x20);
    }
  }
  // 5. Programs 1 and 2 always exist.
  r[Off::OnLostArc] &= 0x7F;
  // For 0x55 the full set gives 0x57, while the reduced set keeps programs 1 to 4 only and gives
  // 0x07.
  r[Off::Programs] = uint8_t((r[Off::Programs] & (m_reduced ? 0x0F : 0x7F)) | 0x03);
  // 6. Mode rules.
  if (r[Off::Mode] != 0) r[Off::Options123] &= uint8_t(~k123DpFast);
  if (r[Off::Mode] == 1) {
    r[Off::Options175] &= uint8_t(~(k175RobotSpeed | k175DoubleWire));
    r[40] = 2;
  }
  // 7. Bytes that hold other data than text lines.
  if (r[Off::Options123] & k123DoublePulse) r[216] = 0;
  if (r[Off::Options123] & k123Laser) r[236] = r[237] = 0;
}

void SchweissDaten::ClampCells() {
  uint8_t* r = m_record.data();
  const int mode = r[Off::Mode];
  const bool robot = r[Off::Options175] & k175RobotSpeed;
  for (const DispRect& c : m_cells) {
    // The byte behind a hidden or locked cell is left as it is, even outside the range.
    if (!(c.state & State::Visible) || !(c.state & State::Editable) || !(c.format & Fmt::Editable)) continue;
    // The two format tests are exact opposites: robot cells count with robot speed outside mode 3,
    // F11 cells in all other cases. Two cells on one byte with different ranges therefore do not
    // both limit it.
    if ((c.format & Fmt::Robot) && !(robot && mode != 3)) continue;
    if ((c.format & Fmt::F11) && !(!robot || mode == 3)) continue;
    // In number cells these members hold the lowest and highest stored value, not a caption.
    const int lo = c.caption, hi = int(c.parameter);
    const int p = c.Program();
    if (c.offset >= kRecordSize) continue;
    uint8_t& v = r[c.offset];
    switch (c.kind) {
      case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
      case 31: case 32: case 33: case 34: case 35: case 46: case 48: case 63: case 64: case 70:
      case 86: case 87: case 88: case 89:
        ClampByte(v, lo, hi);
        break;
      case 11: case 12: case 13:
        if (v > hi) v = uint8_t(hi);
        break;
      case 19:
        // No wire (0) and 0.8 mm are choices of their own, not invalid.
        if (!IsValidDiameter(v)) v = 10;
        break;
      case 22: {
        int limit = (c.style & Sty::Contrast) ? 8 : r[2];
        if (v > limit) v = uint8_t(limit);
        break;
      }
      case 29:
        // Allowed are 0, 50 to 200, and 250; the gaps snap to an edge. So 25 becomes 0, 30 becomes
        // 50, 210 becomes 200 and 225 becomes 250.
        if (v <= 25) v = 0;
        else if (v < 50) v = 50;
        else if (v > 200 && v < 225) v = 200;
        else if (v >= 225) v = 250;
        break;
      case 42: {
        // Only the diameter code is replaced (by 1.0 mm); the qualification
        // bits stay.
        int code = v & 15;
        if (code != 0 && !IsValidDiameter(code + 7)) v = uint8_t((v & 0xF0) | 3);
        break;
      }
      case 43: {
        if (c.offset + 1 >= kRecordSize) break;
        int w = ReadU16(r + c.offset);
        // std::clamp is undefined when the upper bound lies below the lower one, so the upper
        // bound is raised to at least lo.
        int clamped = std::clamp(w, lo, std::max(lo, hi));
        if (clamped != w) WriteU16(r + c.offset, uint16_t(clamped));
        break;
      }
      case 59:
        if (m_kind == 9) {
          // The reverse value the cell shows and edits.
          if (p) {
            uint8_t& b = r[143 + p];
            if (b == 0) b = 1;
            else if (b > 250) b = 250;
          }
        } else if (p && CalcPulseTime(p, r) != 0) {
          ClampByte(v, lo, hi);
        } else {
          // Without pulse time the byte is a plain number from 1 to 32 and the cell's own range
          // does not apply, matching the split in GetCellText.
          if (v == 0) v = 1;
          else if (v > 32) v = 32;
        }
        break;
      case 69:
        if (m_kind == 9) {
          if (v == 0) v = 1;
          else if (v > 250) v = 250;
        }
        break;
      case 94:
        if (v > 141) v = 141;
        break;
      default:
        break;
    }
  }
}

void SchweissDaten::NormalizePartAfter() {
  uint8_t* r = m_record.data();
  const int process = m_kind;
  // 1. Process 8: programs without pulse.
  if (process == 8)
    for (int p = 1; p <= 7; ++p) {
      if (CalcPulseTime(p, r) != 0) continue;
      r[23 + p] = 250;
      r[79 + p] = uint8_t(CalcBaseCurrent(p, r));
      r[167 + p] = r[159] == kMaterialNormal ? 10 : 125;
      if (r[143 + p] > 250) r[143 + p] = 250;
    }
  // 2. The program chain.
  const int mode = r[Off::Mode];
  const int programs = m_reduced ? 4 : 7;
  for (int n = 1; n <= 7; ++n) {
    uint8_t& v = r[Off::NextProgram + n];
    if (Present(r, n) && v >= 1 && v <= 7) {
      // A program cannot follow itself, so the link is cut. In mode 3 the test further down then
      // turns the 0 into 8, and both messages appear.
      if (v == n) {
        v = 0;
        Flash(64038, n);
      } else if (!Present(r, v) && v <= programs) {
        // The program named as next is switched on instead of dropping the link: if program 2
        // names 5, bit 0x10 is set.
        r[Off::Programs] |= uint8_t(1 << (v - 1));
        Flash(64037, v, n);
      } else if (v > programs) {
        // A program the reduced set removed: the sequence ends here rather
        // than pointing at nothing.
        v = 8;
      }
    }
    if (mode == 3 && v == 0 && Present(r, n)) {
      v = 8;
      Flash(64039, n);
    }
    if (IsTigProcess(process) && mode == 2) {
      v = 0;
      if (n > 1) r[Off::ProgramTime + n] = 0;
    }
  }
  int highest = 0;
  for (int n = 1; n <= 7; ++n)
    if (Present(r, n)) highest = n;
  // Closes gaps below the highest program, so programs 1, 2 and 4 (0x0B) become 0x0F.
  r[Off::Programs] |= uint8_t((1 << highest) - 1);
  // 3. Automatic characteristic.
  if (r[Off::Options175] & k175AutoChar) {
    if (process <= 2)
      for (int p = 1; p <= 7; ++p) r[167 + p] = uint8_t(CalcAutoCharacteristic(p, r));
    else if ((process == 4 || process == 5) && r[159] != kMaterialNormal)
      r[Off::Options175] &= uint8_t(~k175AutoChar);
  }
}

void SchweissDaten::ApplyField(int cell) {
  uint8_t* r = m_record.data();
  const uint8_t* before = m_preEdit.data();
  if (m_kind == kKindMaterial && ValidCell(cell)) {
    const DispRect& c = m_cells[cell];
    if (c.kind == kBit && c.offset == 22 && (c.caption & 15) == 7 && ((r[22] ^ before[22]) & 0x80)) {
      // Switching bit 7 off instead sets byte 31 to 243 (0xF3), which has all three bits that
      // NormalizeMaterialSheet demands, so the choices in byte 22 become possible.
      if (r[22] & 0x80) r[22] = kMaterialNormal;
      else r[31] = 243;
    }
  } else if (IsPartKind(m_kind)) {
    if (r[Off::Mode] != before[Off::Mode]) {
      if (r[Off::Mode] == 2) {
        memset(r + 40, 0, 7);
        memset(r + 33, 0, 6);
      } else if (r[Off::Mode] == 3) {
        // Programs without a successor are linked to the next one present, the last to 8: with 1
        // to 3 present the links are 2, 3, 8. This must precede Normalize, which would turn each
        // such 0 into 8 and report it.
        for (int n = 1; n <= 7; ++n) {
          uint8_t& v = r[Off::NextProgram + n];
          if (v == 0) v = uint8_t(n < 7 && Present(r, n + 1) ? n + 1 : 8);
        }
      }
    }
    bool diameter = r[Off::Diameter] != before[Off::Diameter];
    if (diameter) ApplyMaterialDefaults(r);
    if ((diameter || memcmp(r + 1, before + 1, 6) != 0) && m_kind <= 2) memset(r + 24, 125, 7);
  }
  Normalize(true);
}
