/*
 * Checks the texts that sheet cells show: a fixture record is loaded, a cell is looked up, and the
 * result of GetCellText is compared. Many checks write a raw byte into the record after loading,
 * so the text depends on that byte and not on how loading may have adjusted it. A cell index is
 * reused while bytes and flags change, because the text is asked for afresh each time. Units are a
 * global setting, put in place for a scope before the texts are read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/object/WeldSettings.h"

namespace {

// Installs its own settings object globally for one scope. It is passed by pointer, so the
// destructor must withdraw it before the member goes away; a leftover would also change the units
// of later tests.
struct Units {
  DefaultWeldSettings settings;
  explicit Units(bool metric) {
    settings.metric = metric;
    SetWeldSettings(&settings);
  }
  ~Units() { SetWeldSettings(nullptr); }
};

// The text of the cell of a kind and offset after the record was set and
// the byte put in place (bypassing normalization).
std::wstring TextOf(SchweissDaten& s, int kind, int offset, int value, int program = -1) {
  int i = FindCell(s, kind, offset, program);
  // A missing cell yields a text that matches no expected one, so the check fails there and index
  // -1 is not used.
  if (i < 0) return L"<no cell>";
  if (offset < 256) s.MutableRecord()[offset] = uint8_t(value);
  return s.GetCellText(i);
}

}  // namespace

TEST(WeldCellText, NumbersInMetricAndEnglishUnits) {
  // Both texts of a row come from the same byte. Gas flow is stored in fifths of a litre, so 25 is
  // 5.0 l/min. Corrections are centred on 125 in the same steps: 0 reads (0 - 125) / 5 = -25.0.
  struct Case {
    int process, kind, offset, value;
    const wchar_t *metric, *english;
  } cases[] = {
      {0, 6, 120, 25, L"0.50", L"0.50"},        // gas preflow
      {0, 33, 23, 125, L"12.5", L"500"},        // wire speed, inch/min
      {0, 33, 16, 0, L"0.0", L"0"},
      {0, 8, 24, 125, L"0.0", L"0.0"},          // correction
      {0, 8, 24, 0, L"-25.0", L"-25.0"},
      {0, 34, 79, 25, L"5.0", L"10.6"},         // gas flow: 5 l/min is 10.6 cfh
      {0, 34, 79, 250, L"50.0", L"105.9"},
      {0, 3, 13, 50, L"200", L"200"},           // current x 4
      {0, 9, 5, 125, L"50.0", L"50.0"},         // percent
      {0, 5, 7, 7, L"0.7", L"0.7"},
      {0, 11, 12, 3, L"", L""},                 // no such operator level
      {0, 11, 12, 1, L"Expert", L"Expert"},
      {0, 12, 15, 2, L"Extern", L"Extern"},
      {0, 13, 40, 8, L"End", L"End"},
      {0, 19, 11, 12, L"1.2", L"1.2"},
      {0, 61, 72, 50, L"5.0", L"5.0"},
      {0, 62, 80, 100, L"200", L"200"},
      {0, 44, 88, 126, L"2", L"2"},
      {7, 29, 144, 125, L"50.0", L"50.0"},      // balance AC
      {4, 45, 168, 115, L"-1.0", L"-1.0"},
  };
  for (bool metric : {true, false}) {
    Units units(metric);
    for (const Case& c : cases) {
      Rec r = PlausiblePart(c.process);
      SchweissDaten s;
      s.SetData(r.b);
      EXPECT_EQ(TextOf(s, c.kind, c.offset, c.value), metric ? c.metric : c.english)
          << "kind " << c.kind << " offset " << c.offset << " metric " << metric;
    }
  }
}

TEST(WeldCellText, ListsCaptionsAndComputedValues) {
  Rec r = PlausiblePart(0);
  SchweissDaten s;
  s.SetData(r.b);
  // CV rule: the P2 voltage shows "CV" in mode 1.
  s.MutableRecord()[Off::Mode] = 1;
  int v2 = FindCell(s, 16, 255, 2);
  ASSERT_GE(v2, 0);
  EXPECT_EQ(s.GetCellText(v2), L"CV");
  s.MutableRecord()[Off::Mode] = 0;
  EXPECT_NE(s.GetCellText(v2), L"CV");
  // A bit cell reads its two texts.
  int pump = -1;
  for (size_t i = 0; i < s.Cells().size(); ++i)
    if (s.Cells()[i].kind == kBit && s.Cells()[i].offset == 39 && (s.Cells()[i].caption & 15) == 0) pump = int(i);
  ASSERT_GE(pump, 0);
  // Bit 3 stays set in both values, so only bit 0 can account for the change from On to OFF.
  s.MutableRecord()[39] = 0x09;
  EXPECT_EQ(s.GetCellText(pump), L"On");
  s.MutableRecord()[39] = 0x08;
  EXPECT_EQ(s.GetCellText(pump), L"OFF");
  // The caption "T-Ign.pulse" becomes "Start-Seq." with Lift Arc.
  int caption = -1;
  // The search goes by the displayed text, so it has to run before the Lift Arc flag changes that
  // text; the index is used again afterwards.
  for (size_t i = 0; i < s.Cells().size(); ++i)
    if (s.Cells()[i].kind == kCaption && s.GetCellText(int(i)) == L"T-Ign.pulse") caption = int(i);
  ASSERT_GE(caption, 0);
  s.MutableRecord()[Off::Options175] |= k175LiftArc;
  EXPECT_EQ(s.GetCellText(caption), L"Start-Seq.");
  EXPECT_EQ(TextOf(s, 38, 255, 0), L"Char. (Manual)");
  s.MutableRecord()[Off::Options175] |= k175AutoChar;
  EXPECT_EQ(TextOf(s, 38, 255, 0), L"Char. (Auto)");
  EXPECT_EQ(TextOf(s, 37, 255, 0), L"I-Puls");
  EXPECT_EQ(TextOf(s, 23, 136, 'S'), L"SG2");
  // The byte written is the first letter the field should already have, so the rest of the text
  // comes from the fixture.
  EXPECT_EQ(TextOf(s, kText, 176, 'P'), L"Part one");
}

TEST(WeldCellText, UnitCaptionsFollowTheUnits) {
  Rec r = PlausiblePart(0);
  for (bool metric : {true, false}) {
    Units units(metric);
    SchweissDaten s;
    s.SetData(r.b);
    int inch = 0, cfh = 0, mmin = 0;
    for (size_t i = 0; i < s.Cells().size(); ++i) {
      if (s.Cells()[i].kind != kCaption) continue;
      std::wstring t = s.GetCellText(int(i));
      inch += t == L"inch/min";
      cfh += t == L"cfh";
      mmin += t == L"m/min";
    }
    if (metric) {
      EXPECT_EQ(inch + cfh, 0);
      EXPECT_GT(mmin, 2);
    } else {
      EXPECT_GT(inch, 2);
      EXPECT_EQ(cfh, 1);
    }
  }
}

TEST(WeldCellText, DoublePulseCaptionsAndDeviceSettings) {
  Rec r = PlausiblePart(1);
  r[Off::Options123] |= k123DoublePulse;
  SchweissDaten s;
  s.SetData(r.b);
  bool udp = false, idp = false;
  for (size_t i = 0; i < s.Cells().size(); ++i) {
    std::wstring t = s.GetCellText(int(i));
    udp |= t == L"U-DP";
    idp |= t == L"I-DP";
  }
  EXPECT_TRUE(udp);
  EXPECT_TRUE(idp);

  uint8_t block[256] = {};
  block[2] = 3;
  block[251] = '7';
  // Low byte first: 0x02 * 256 + 0x9A = 666, shown with two decimals as 6.66.
  block[237] = 0x9A;  // version 666
  block[238] = 0x02;
  block[1] = 12;
  block[239] = 0xAB;
  SchweissDaten d;
  d.SetDeviceData(block);
  EXPECT_EQ(TextOf(d, 39, 0, block[0]), L"Z4x 6.66");
  EXPECT_EQ(TextOf(d, 46, 239, 0xAB), L"AB");
  EXPECT_EQ(TextOf(d, 22, 1, 12), L"?");
}

TEST(WeldCellText, MaterialSheetCodesAndMaskedTexts) {
  MaterialDescriptor m{};
  memcpy(m.name, "ALU     ", 8);
  m.type = 0x10;
  m.flags = 0x25;
  SchweissDaten s;
  s.SetMaterialData(&m);
  // The low four bits hold a diameter code, 7 below the diameter in tenths: 5 stands for 12, shown
  // as 1.2.
  EXPECT_EQ(TextOf(s, 42, 31, 0x05), L"1.2");
  EXPECT_EQ(TextOf(s, 42, 31, 0x00), L"all");
  // A masked text cell shows one '*' per character.
  Rec r = PlausiblePart(0);
  SchweissDaten p;
  p.SetData(r.b);
  int name = FindCell(p, kText, 176);
  ASSERT_GE(name, 0);
  // Blanks fill the 20 bytes of the field and must not be counted: three letters give three stars.
  memcpy(p.MutableRecord() + 176, "abc                 ", 20);
  const_cast<DispRect&>(p.Cells()[name]).caption |= 4;
  EXPECT_EQ(p.GetCellText(name), L"***");
}
