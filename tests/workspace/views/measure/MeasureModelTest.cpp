// The measurement diagram's and alarm list's plain rules: channels, value
// texts, energy, times, ticks, averages, the smooth curve, layout, list
// walking and cutting, alarm codes and lines, and the table writers.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "MeasureTexts.h"
#include "welddata/record/MeasureFlags.h"
#include "workspace/views/measure/AlarmLines.h"
#include "workspace/views/measure/MeasureLayout.h"
#include "workspace/views/measure/MeasureList.h"
#include "workspace/views/measure/MeasureTables.h"

using namespace measure;

namespace {
// Packs one 8-byte sample: u goes to byte 6, i to byte 1, and each b parameter to the byte it is
// numbered after. The phase is stored plus one, because 0 in its bits means no valid phase. Events
// sit above the two lowest bits of byte 7, so 0x21 is stored as 0x84.
std::vector<uint8_t> Sample(int u, int i, int b0 = 0, int b2 = 0, int b3 = 0, int b5 = 0, int phase = 0,
                            int events = 0) {
  std::vector<uint8_t> s(8, 0);
  s[6] = uint8_t(u);
  s[1] = uint8_t(i);
  s[0] = uint8_t(b0);
  s[2] = uint8_t(b2);
  s[3] = uint8_t(b3);
  s[5] = uint8_t(b5);
  s[4] = uint8_t(phase + 1);
  s[7] = uint8_t(events << 2);
  return s;
}

// A record of n samples: part record byte 160 = interval, byte 9 = group key.
std::vector<uint8_t> Record(uint32_t n, uint8_t part, uint8_t key, uint8_t fill = 0) {
  // RecordBytes keeps one 8-byte sample slot even for n = 0, so an empty record takes as much room
  // as one with a single sample.
  std::vector<uint8_t> r(RecordBytes(n), 0);
  r[8] = part;
  r[9] = key;
  r[kRecordPartRecord + 160] = 5;
  std::memcpy(r.data() + kRecordCountOffset, &n, 4);
  // Each sample is filled with its own number, so a test can tell which ones survive a cut: fill
  // 10 and n = 4 give samples of 10, 11, 12 and 13.
  for (uint32_t k = 0; k < n; ++k) std::memset(r.data() + kRecordHead + 8 * k, fill + k, 8);
  return r;
}

// Joins records into a list: a blank head with the record count written over its bytes 30 to 33,
// then the records back to back without padding. A record's offset is therefore the head plus the
// sizes of all records before it.
std::vector<uint8_t> List(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> list(kListHead, ' ');
  uint32_t count = uint32_t(records.size());
  std::memcpy(list.data() + 30, &count, 4);
  for (const auto& r : records) list.insert(list.end(), r.begin(), r.end());
  return list;
}

// The result points into store and owns nothing, so store must outlive it. Calling again with the
// same store replaces the bytes under any earlier result.
Samples Of(uint16_t flags, const std::vector<std::vector<uint8_t>>& samples, std::vector<uint8_t>& store) {
  store.clear();
  for (const auto& s : samples) store.insert(store.end(), s.begin(), s.end());
  return Samples{flags, uint32_t(samples.size()), store.data()};
}
}  // namespace

// The same channel changes its meaning with the flag word: channel 4 is the second motor's current
// under 0x0305 but AutoComp under 0x0405. A channel that is not available still gives a heading,
// so callers have to ask for availability separately.
TEST(MeasureChannels, NamesUnitsAndAvailabilityFollowTheFlagWord) {
  auto t = TestTexts();
  struct Case {
    uint16_t flags;
    int channel;
    bool available;
    const wchar_t* heading;
  } cases[] = {
      {0x0002, 0, true, L"Voltage[V]"},        {0x0002, 1, true, L"Welding current[A]"},
      {0x0002, 2, false, L"unused[A]"},        {0x0002, 6, false, L"ENERGY[J/mm]"},
      {0x2105, 3, true, L"Wire feed[m/min]"},  {0x2105, 5, true, L"Robot speed[m/min]"},
      {0x2105, 6, true, L"ENERGY[J/mm]"},      {0x0105, 3, true, L"Wire feed 1[m/min]"},
      {0x0305, 4, true, L"Motor2 current[A]"}, {0x0305, 5, true, L"Wire feed 2[m/min]"},
      {0x0405, 4, true, L"AutoComp[V]"},       {0x1005, 4, true, L"Torch orientation[mm]"},
      {0x0805, 5, true, L"Angle[\u00b0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " ch " << c.channel);
    EXPECT_EQ(ChannelAvailable(c.flags, c.channel), c.available);
    EXPECT_EQ(ChannelHeading(c.flags, c.channel, true, t), c.heading);
  }
  EXPECT_EQ(ChannelUnit(0x0105, 3, false, t), L"inch/min");
  EXPECT_EQ(TimeHeading(t), L"Time[s]");
  EXPECT_EQ(PhaseName(7, t), L"End");
  EXPECT_EQ(PhaseName(8, t), L"-ERR-");
  EXPECT_EQ(EventName(5, t), L"Gas");
}

// Scales depend on flags as well as channel: a raw current of 100 reads 200, but 400 with 0x0200
// set. A raw wire feed of 85 is 8.5 metric or 85 x 4 = 340 otherwise. Channel 4 under 0x1002 is
// signed around 100: (55 - 100) / 10 = -4.5. An unavailable channel gives an empty text.
TEST(MeasureChannels, ValueTexts) {
  struct Case {
    uint16_t flags;
    int channel, raw;
    bool metric;
    const wchar_t* text;
  } cases[] = {
      {0x0002, 0, 123, true, L"24.6"}, {0x0002, 1, 100, true, L"200"}, {0x0202, 1, 100, true, L"400"},
      {0x0102, 2, 37, true, L"3.7"},   {0x0002, 2, 37, true, L""},     {0x0102, 3, 85, true, L"8.5"},
      {0x0102, 3, 85, false, L"340"},  {0x0202, 4, 55, true, L"5.5"},  {0x0402, 4, 55, true, L"11.0"},
      {0x1002, 4, 55, true, L"-4.5"},  {0x2002, 5, 77, true, L"1.54"}, {0x0202, 5, 77, false, L"308"},
      {0x0802, 5, 77, true, L"154"},   {0x2002, 6, 30, true, L"120"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " ch " << c.channel);
    EXPECT_EQ(ValueText(c.flags, c.channel, c.raw, c.metric), c.text);
  }
}

TEST(MeasureChannels, EnergyByTheFormula) {
  auto s = Sample(50, 100);
  // With the speed byte left at 0 there is nothing to divide by, so any power gives the cap of 250
  // directly.
  EXPECT_EQ(EnergyValue(0x2002, s.data()), 250);  // no speed, power not 0
  EXPECT_EQ(EnergyValue(0x2002, Sample(0, 0).data()), 0);
  EXPECT_EQ(EnergyValue(0x0002, s.data()), 0);  // no energy without 0x2000
  // I 100, U 50, s 40: p = 50 x 50 = 2500; d = 40 + round(40 x 170 / 256) = 40 + 27 = 67;
  // (2500 + 34) / 67 = 37.
  EXPECT_EQ(EnergyValue(0x2002, Sample(50, 100, 0, 40).data()), 37);
  // With two motors the current is not halved: 5000 + 34 over 67 = 75.
  EXPECT_EQ(EnergyValue(0x2202, Sample(50, 100, 0, 40).data()), 75);
  // Capped at 250: I 255, U 255, s 1: p = 127 x 255, d = 1 + 1 = 2.
  EXPECT_EQ(EnergyValue(0x2002, Sample(255, 255, 0, 1).data()), 250);
}

TEST(MeasureChannels, TimesAndAnIntervalOfZero) {
  EXPECT_EQ(TimeText(0x0005, 0, 10), L"0");
  // Interval 5 stands for 5 x 20 = 100 ms per sample, so index 3 is 0.30 s.
  EXPECT_EQ(TimeText(0x0005, 3, 10), L"0.30");
  // An index equal to the sample count is still valid and gives the total duration; only the one
  // after it is refused.
  EXPECT_EQ(TimeText(0x0005, 10, 10), L"1.00");
  EXPECT_EQ(TimeText(0x0005, 11, 10), L"");
  EXPECT_EQ(TimeText(0x0005, -1, 10), L"");
  // An interval of 0 counts as 20 ms: times keep growing.
  EXPECT_EQ(TimeText(0x0000, 50, 100), L"1.00");
  // The bit set in 0x0100 lies outside the interval field, which is 0 here, so the substitute of 1
  // (20 ms) comes back.
  EXPECT_EQ(Interval(0x0100), 1);
}

TEST(MeasureChannels, SteadyAverageSkipsTheRunEnds) {
  // Interval 5 (100 ms): n = (100 + 130) / 100 = 2. Phase 1 runs over
  // samples 2..9; the mean covers first + n .. last - n - 1 = 4..6.
  std::vector<std::vector<uint8_t>> s;
  // The voltage rises by 10 per sample, so a window that is off by one shows up in the mean:
  // samples 4..6 give 50, samples 5..7 would give 60.
  for (int i = 0; i < 12; ++i) s.push_back(Sample(10 * i, 0, 0, 0, 0, 0, i >= 2 && i <= 9 ? 1 : 0));
  std::vector<uint8_t> store;
  Samples samples = Of(0x0005, s, store);
  EXPECT_EQ(SteadyAverage(samples, 5, 0), (40 + 50 + 60) / 3);
  // A run of phase 0 at the start is too short for the window.
  EXPECT_EQ(SteadyAverage(samples, 0, 0), 0);
  // No valid phase (byte 4 bits 0..2 are 0).
  s[5][4] = 0;
  // Of copies the samples, so the changed one has to be packed again before it can be seen.
  samples = Of(0x0005, s, store);
  EXPECT_EQ(SteadyAverage(samples, 5, 0), 0);
  // Interval 0 is taken as 20 ms: n = 7, no division by zero.
  samples = Of(0x0000, s, store);
  // Even the full run 2..9 would be too short: 2 + 7 = 9 lies past 9 - 7 - 1 = 1.
  EXPECT_EQ(SteadyAverage(samples, 3, 0), 0);
  // The number of rows is the highest phase plus one, here 7 + 1.
  EXPECT_EQ(PhaseRows(samples), 8);  // the invalid phase reads as 7
}

TEST(MeasureLayout, TickSteps) {
  EXPECT_EQ(YTickStep(2, 16), 10);  // 10 x 2 >= 16: 5 x ys
  EXPECT_EQ(YTickStep(1, 16), 10);  // 10 < 16, 20 not below 16
  // The step is the last doubled value still below the limit; the next one, 80, is past 45.
  EXPECT_EQ(YTickStep(1, 45), 40);  // 10, 20, 40 < 45
  // Interval 2: m = 10, L = 2 x 5 x xs = 10 with xs 1; wide labels double it.
  auto narrow = [](long long) { return 4; };
  XTicks t = TimeTicks(true, 2, 1, 1000, narrow);
  EXPECT_EQ(t.step, 5);
  EXPECT_TRUE(t.labels);
  auto wide = [](long long) { return 30; };
  t = TimeTicks(true, 2, 1, 1000, wide);
  // The step is half the label distance: L = 40 gives 20, just as L = 10 gave 5.
  EXPECT_EQ(t.step, 20);  // L 10 -> 20 -> 40 (30 + 4 fits)
  t = TimeTicks(false, 2, 3, 1000, wide);
  // Without labels their width plays no part: 2 x 5 x 3 = 30 stays, although a label of 30 + 4
  // would not fit into it.
  EXPECT_EQ(t.step, 30);
  EXPECT_FALSE(t.labels);
  // Interval 0 does not stall the tick search.
  t = TimeTicks(true, 0, 1, 100, narrow);
  EXPECT_GT(t.step, 0);
  // Labels can be refused although they were asked for, so a caller must look at the returned flag
  // and not at the one it passed.
  EXPECT_FALSE(TimeTicks(true, 5, 1, 10, narrow).labels);
}

// Between two sample centres the curve must stay within the values of those two samples, so
// smoothing never shows a peak that was not measured.
TEST(MeasureLayout, SmoothCurveNeverOvershoots) {
  std::vector<double> y{100, 100, 0, 0, 100, 50};
  auto c = SmoothCurve(y, 4);
  ASSERT_EQ(c.size(), 24u);
  for (size_t col = 0; col < c.size(); ++col) {
    // With four columns per sample the centre of sample k is column 4k + 2. Column 13 thus lies
    // between samples 2 and 3, and columns 0 and 1 come before the first centre.
    size_t k = col < 2 ? 0 : (col - 2) / 4;
    // Past the last centre both bounds are the last sample, which forces the curve flat there.
    double a = y[k], b = y[std::min(k + 1, y.size() - 1)];
    EXPECT_GE(c[col], std::min(a, b) - 1e-9) << col;
    EXPECT_LE(c[col], std::max(a, b) + 1e-9) << col;
  }
  EXPECT_DOUBLE_EQ(c[0], 100);        // before the first centre
  EXPECT_DOUBLE_EQ(c[23], 50);        // past the last
  EXPECT_DOUBLE_EQ(c[2 + 4 * 3], 0);  // on the centre of sample 3
  auto one = SmoothCurve({42}, 5);
  for (double v : one) EXPECT_DOUBLE_EQ(v, 42);
  // Between two equal neighbours of differing outer points the spline bows; clamped flat.
  EXPECT_DOUBLE_EQ(CatmullRom(0, 10, 10, 0, 0.5), 10);
}

TEST(MeasureLayout, SizesAndFitting) {
  TextMetrics m;
  m.tmH = 14;
  m.labelColumn = 50;
  m.timeHeading = 44;
  m.legendNameColumn = 100;
  m.legendUnitColumn = 40;
  m.legendValueColumn = 90;
  Extent e{100, 200, 3};
  Geometry g = MakeGeometry(m, e, 2, 1);
  // The 200 is 100 samples at a horizontal scale of 2; the other terms do not grow with the scale.
  EXPECT_EQ(g.plot.Width(), 50 + 44 + 200 + 10);
  // Each of the 3 phase rows is the text height plus 4, so 14 + 4 = 18.
  EXPECT_EQ(g.plot.Height(), 3 * 18 + 200 + 12 * 14 + 62);
  EXPECT_EQ(g.legendItemWidth, 100 + 12 + 40 + 14 + 90);
  EXPECT_EQ(g.totalWidth, g.plot.Width() + 30 + g.legendItemWidth);
  EXPECT_EQ(g.totalHeight, g.plot.Height() + 20);
  EXPECT_EQ(g.xOrigin, 60);
  EXPECT_EQ(g.yBottom, 10 + 14 + 10 + 200);
  EXPECT_LE(g.cursorBottom, g.plot.bottom);
  EXPECT_EQ(g.PhaseRowTop(0), g.phaseBottom - 18 + 2);
  // At scale 2 sample 99 covers offsets 198 and 199 from the origin. Offset 200 is already outside
  // and gives -1, as does the pixel left of the origin.
  EXPECT_EQ(g.SampleAt(g.xOrigin + 2 * 99 + 1, 100), 99);
  EXPECT_EQ(g.SampleAt(g.xOrigin + 200, 100), -1);
  EXPECT_EQ(g.SampleAt(g.xOrigin - 1, 100), -1);
  int xs, ys;
  // One more step of the horizontal scale costs 100 pixels and one of the vertical scale 200. The
  // extra 300 and 400 therefore raise the scales from 2 and 1 to 5 and 3.
  FitScales(m, e, 2, 1, g.totalWidth + 300, g.totalHeight + 400, &xs, &ys);
  EXPECT_EQ(xs, 5);
  EXPECT_EQ(ys, 3);
  // A window without any room still gets the smallest scales, 1 and 2, and never 0.
  FitScales(m, e, 2, 1, 0, 0, &xs, &ys);
  EXPECT_EQ(xs, 1);
  EXPECT_EQ(ys, 2);
  // Here the picture has to fill the given size rather than fit inside it. The scales must be the
  // smallest that do so, which is why one step less in either direction has to fall short.
  OutputScales(m, e, 1024, 768, &xs, &ys);
  Geometry out = MakeGeometry(m, e, xs, ys);
  EXPECT_GE(out.totalWidth, 1024);
  EXPECT_GE(out.totalHeight, 768);
  EXPECT_LT(MakeGeometry(m, e, xs - 1, ys).totalWidth, 1024);
  EXPECT_LT(MakeGeometry(m, e, xs, ys - 1).totalHeight, 768);
}

TEST(MeasureList, WalkCountsAnEmptySampleSlotAndStaysInsideTheSize) {
  auto list = List({Record(3, 1, 0), Record(0, 2, 0), Record(2, 3, 0)});
  // The second record has no samples but still takes 8 bytes after its head; a walk that skipped
  // only the head would land inside it.
  ASSERT_EQ(list.size(), kListHead + (270 + 24) + (270 + 8) + (270 + 16));
  const uint8_t* r2 = GetRecord(list.data(), list.size(), 2);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2[8], 3);
  EXPECT_EQ(GetRecord(list.data(), list.size(), 3), nullptr);
  EXPECT_TRUE(ListValid(list.data(), list.size()));
  // A record running past the size is refused, not read.
  EXPECT_EQ(GetRecord(list.data(), list.size() - 1, 2), nullptr);
  // One missing byte at the end spoils only the last record; those before it can still be read.
  EXPECT_NE(GetRecord(list.data(), list.size() - 1, 1), nullptr);
  EXPECT_FALSE(ListValid(list.data(), list.size() - 1));
  // Times 8 bytes this count is 2^33, which wraps to 0 in 32 bits, so a size computed that
  // narrowly would let the record pass.
  uint32_t huge = 0x40000000;
  std::memcpy(list.data() + kListHead + kRecordCountOffset, &huge, 4);
  EXPECT_EQ(GetRecord(list.data(), list.size(), 0), nullptr);
}

TEST(MeasureList, CutsKeepLaterRecordsInPlace) {
  auto list = List({Record(4, 1, 0, 10), Record(2, 2, 0, 50)});
  auto copy = list;
  // The range is half open: samples 1 and 2 go, and the first bytes of the two left are 10 and 13.
  ASSERT_TRUE(CutSamples(list, 0, 1, 3));
  const uint8_t* r0 = GetRecord(list.data(), list.size(), 0);
  EXPECT_EQ(RecordSampleCount(r0), 2u);
  EXPECT_EQ(r0[kRecordHead], 10);
  EXPECT_EQ(r0[kRecordHead + 8], 13);
  EXPECT_EQ(GetRecord(list.data(), list.size(), 1)[8], 2);
  // A cut of every sample leaves the empty slot: the next record is found.
  ASSERT_TRUE(CutSamples(list, 0, 0, 2));
  EXPECT_EQ(RecordSampleCount(GetRecord(list.data(), list.size(), 0)), 0u);
  const uint8_t* r1 = GetRecord(list.data(), list.size(), 1);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1[8], 2);
  EXPECT_EQ(r1[kRecordHead], 50);
  EXPECT_TRUE(ListValid(list.data(), list.size()));
  // Refused cuts change nothing.
  EXPECT_FALSE(CutSamples(copy, 0, 2, 2));
  // The end lies past the 4 samples. The other two refusals are an empty range and a record number
  // the list does not have.
  EXPECT_FALSE(CutSamples(copy, 0, 0, 5));
  EXPECT_FALSE(CutSamples(copy, 2, 0, 1));
  EXPECT_EQ(copy, List({Record(4, 1, 0, 10), Record(2, 2, 0, 50)}));
}

TEST(MeasureList, PartPositionAndLineText) {
  auto r = Record(1, 5, 6);  // group key 6 = group 2 + 4 x bank 1
  PartPosition p = GetMeasureRecordPart(r.data());
  EXPECT_EQ(p.group + 4 * p.bank, 6);
  EXPECT_EQ(p.part, 5);
  std::wstring format = TestTexts()(IDS_MEAS_LINE_FORMAT);
  std::wstring time = L"2026/12/15 10:11:12";
  std::wstring pad(40 - time.size(), L' ');
  EXPECT_EQ(RecordLineText(format, time, p, true), time + pad + L" | Group:06 Teil:05");
  // Without groups the key is folded into the part number at 31 parts per group: 6 x 31 + 5 = 191.
  EXPECT_EQ(RecordLineText(format, time, p, false), time + pad + L" | Group:00 Teil:191");
  // Byte 123 bit 0x20: bank, group and part from bytes 162 and 161.
  r[kRecordPartRecord + 123] = 0x20;
  // Group 3 sits in the top three bits and part 7 in the lower five. The bank comes from the low
  // bits of 0xF2 alone, so the bits above them must be masked off.
  r[kRecordPartRecord + 161] = uint8_t(3 << 5 | 7);
  r[kRecordPartRecord + 162] = 0xF2;
  p = GetMeasureRecordPart(r.data());
  EXPECT_EQ(p.bank, 2);
  EXPECT_EQ(p.group, 3);
  EXPECT_EQ(p.part, 7);
}

TEST(MeasureList, TimesBeforeAndAfter1970) {
  std::wstring f = L"%Y/%m/%d %H:%M:%S";
  // 1970-01-01 00:00:00 and 1601-01-01, 1969-12-31 23:59:59, 2000-02-29 12:34:56.
  const uint64_t k1970 = 116444736000000000ULL;
  EXPECT_EQ(FormatTime(f, CivilFromFileTime(k1970)), L"1970/01/01 00:00:00");
  EXPECT_EQ(FormatTime(f, CivilFromFileTime(0)), L"1601/01/01 00:00:00");
  // File times count 100 ns steps from 1601, so this is one second before 1970. Seconds relative
  // to 1970 are negative here, and the day has to be rounded down, not towards zero.
  EXPECT_EQ(FormatTime(f, CivilFromFileTime(k1970 - 10000000ULL)), L"1969/12/31 23:59:59");
  // The year 2000 is divisible by 400 and so keeps its leap day.
  EXPECT_EQ(FormatTime(f, CivilFromFileTime(k1970 + 951827696ULL * 10000000ULL)), L"2000/02/29 12:34:56");
}

// The word is decoded by precedence, not bit by bit: 0x0042 gives 10, the code of 0x0002, and
// 0x0040 is dropped. Bit 0 alone is 31, but together with 0x0020, 0x0080, both of them or 0x8000
// it raises their code by one, as from 36 to 37. A word of 0 still yields a code, 46.
TEST(AlarmLines, CodesOverWords) {
  struct Case {
    uint16_t word;
    int code;
  } cases[] = {{0x0003, 31}, {0x0000, 46}, {0x00A1, 37}, {0x0081, 35}, {0x0021, 33}, {0x8001, 29},
               {0x0001, 31}, {0x0002, 10}, {0x0004, 11}, {0x0008, 20}, {0x0010, 21}, {0x00A0, 36},
               {0x0020, 32}, {0x0040, 30}, {0x0080, 34}, {0x8000, 28}, {0x0100, 38}, {0x0200, 40},
               {0x0400, 41}, {0x0800, 93}, {0x1000, 43}, {0x2000, 44}, {0x4000, 45}, {0x0042, 10}};
  for (const Case& c : cases) EXPECT_EQ(AlarmCode(c.word), c.code) << std::hex << c.word;
}

TEST(AlarmLines, CellsByTheGroupsSetting) {
  auto t = TestTexts();
  uint8_t entry[12] = {};
  const uint64_t k1970 = 116444736000000000ULL;
  std::memcpy(entry, &k1970, 8);
  // Byte 8 packs group 2 into the top three bits and part 9 into the lower five.
  entry[8] = uint8_t(2 << 5 | 9);
  entry[9] = 0x30;  // program 0
  uint16_t word = 0;
  std::memcpy(entry + 10, &word, 2);
  auto with = AlarmCells(entry, true, t, nullptr);
  EXPECT_EQ(with,
            (std::vector<std::wstring>{L"1970/01/01 00:00:00", L"2", L"9", L"-", L"46 = unknown error"}));
  entry[9] = 3;
  word = 0x0002;
  std::memcpy(entry + 10, &word, 2);
  auto without = AlarmCells(entry, false, t, nullptr);
  // Without groups the group column disappears and the seam number is 2 x 31 + 9 = 71.
  EXPECT_EQ(without, (std::vector<std::wstring>{L"1970/01/01 00:00:00", L"71", L"3", L"10 = OUT OF GAS"}));
  EXPECT_EQ(AlarmHeadings(false, t),
            (std::vector<std::wstring>{L"Time", L"Seam", L"Prog.", L"Alarm message"}));
  // A code without a text shows the number alone.
  word = 0x0800;
  std::memcpy(entry + 10, &word, 2);
  EXPECT_EQ(AlarmCells(entry, true, t, nullptr)[4], L"93 = INVALID PROGRAM SELECTED");
  // A block whose count runs past its size gives no lines.
  std::vector<uint8_t> block(34 + 12, 0);
  // Two lines need 34 + 2 x 12 = 58 bytes, but the block has 46. Not even the first line, which
  // would fit, is returned.
  uint32_t count = 2;
  std::memcpy(block.data() + 30, &count, 4);
  EXPECT_TRUE(AlarmLinesOf(block.data(), block.size(), true, t, nullptr).empty());
  count = 1;
  std::memcpy(block.data() + 30, &count, 4);
  EXPECT_EQ(AlarmLinesOf(block.data(), block.size(), true, t, nullptr).size(), 1u);
}

TEST(MeasureTables, CsvTextAndHtmlOfARecordWithTwoChannels) {
  std::vector<std::vector<uint8_t>> s{Sample(100, 50, 0, 0, 0, 0, 0, 0),
                                      Sample(101, 51, 0, 0, 0, 0, 2, 0x21)};
  std::vector<uint8_t> store;
  TableInput in{Of(0x0002, s, store), true, 3, TestTexts()};
  std::wstring csv = MeasureCsv(in, L",");
  std::wistringstream lines(csv);
  std::wstring head, first, second;
  std::getline(lines, head);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(head,
            L",\"Time[s]\",\"Voltage[V]\",\"Welding current[A]\",\"Start\",\"P2\",\"P3\",\"Alarm\","
            L"\"Release\",\"Motor\",\"Wire\",\"Water\",\"Gas\",\r");
  EXPECT_EQ(first, L",\"0\",\"20.0\",\"100\",1,,,,,,,,,\r");
  // Interval 2 puts the second sample at 40 ms. Phase 2 marks the third phase column, and events
  // 0x21 set bits 0 and 5, which are Alarm and Gas.
  EXPECT_EQ(second, L",\"0.04\",\"20.2\",\"102\",,,1,1,,,,,1,\r");
  std::wstring text = MeasureText(in, L"");
  std::wistringstream tl(text);
  size_t width = 0, n = 0;
  for (std::wstring line; std::getline(tl, line); ++n) {
    if (!width) width = line.size();
    // The columns are padded, so every line of the text table has to be as long as the first.
    EXPECT_EQ(line.size(), width) << line;
  }
  EXPECT_EQ(n, 6u);
  std::wstring html = MeasureHtmlTable(in);
  EXPECT_NE(html.find(L"COLOR=#40A4FF>20.0<"), std::wstring::npos);
  // A set phase is a cell whose text has the colour of its background, so only the coloured block
  // shows.
  EXPECT_NE(html.find(L"<TD BGCOLOR=#FF3700 ALIGN=CENTER><FONT SIZE=-1 COLOR=#FF3700>&nbsp;"),
            std::wstring::npos);
  std::wstring page = HtmlPage(L"<a & \"b\">", html);
  EXPECT_NE(page.find(L"<TITLE>&lt;a &amp; &quot;b&quot;&gt;</TITLE>\r\n"), std::wstring::npos);
}

TEST(MeasureTables, AlarmTablesEscapeAndKeepThePrefixAsText) {
  std::vector<std::wstring> heads{L"Time", L"Seam", L"Prog.", L"Alarm message"};
  AlarmTableLines lines{{L"t\"1", L"5", L"-", L"a<b"}, {L"t2", L" ", L"1", L"x"}};
  // The prefix holds percent signs on purpose: it must come out unchanged and not be used as a
  // format string.
  std::wstring csv = AlarmCsv(heads, lines, L"%s%n");
  EXPECT_EQ(csv.substr(0, 6), L"%s%n\"T");
  // A quote inside a CSV cell is doubled, so that it does not end the cell early.
  EXPECT_NE(csv.find(L"\"t\"\"1\","), std::wstring::npos);
  std::wstring html = AlarmHtml(L"Alarm message(s)", heads, lines);
  EXPECT_NE(html.find(L"<TD>a&lt;b</TD>"), std::wstring::npos);
  // A cell holding only a blank is written as a non-breaking space.
  EXPECT_NE(html.find(L"<TD>&nbsp;</TD>"), std::wstring::npos);
  EXPECT_NE(html.find(L"<TD BGCOLOR=#78A0C8><FONT COLOR=#303030>Seam</FONT></TD>"), std::wstring::npos);
  std::wstring text = AlarmText(heads, lines, L"");
  EXPECT_NE(text.find(L"|Time|Seam|Prog.|Alarm message|"), std::wstring::npos);
}
