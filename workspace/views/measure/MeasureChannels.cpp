/*
 * Turns samples stored as single bytes into names, units, colours and readable numbers, and works
 * out figures over a whole recording. The flags word decides which quantity channels 4 and 5 hold,
 * so ChannelName, ChannelUnit and ValueText have to agree on how they read it. RawValue fetches a
 * channel's byte, or computes channel 6 through EnergyValue, and ValueText scales the result for
 * display. The low byte of the same flags is the sampling step behind the times and SteadyAverage.
 */
#include "workspace/views/measure/MeasureChannels.h"

#include <cstdio>

#include "resources/ids/measure.h"

namespace measure {
namespace {
// The format must take exactly one double; even the longest times fit well within 64 characters.
std::wstring Format(const wchar_t* format, double value) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, format, value);
  return buffer;
}
std::wstring Whole(long long value) {
  return std::to_wstring(value);
}
// The same rounding of 8.8 fixed-point values as the sheet uses.
int RoundFixed8(int x) {
  // Bit 7 is the half: 0x180 rounds to 2, 0x17F to 1.
  return (x >> 8) + ((x >> 7) & 1);
}
}  // namespace

uint32_t ChannelColour(int channel) {
  static const uint32_t kColours[kChannels] = {Rgb(64, 164, 255), Rgb(255, 32, 90),   Rgb(255, 90, 255),
                                               Rgb(255, 128, 64), Rgb(255, 255, 128), Rgb(90, 233, 192),
                                               Rgb(0, 255, 255)};
  return channel >= 0 && channel < kChannels ? kColours[channel] : 0;
}

uint32_t PhaseColour(int phase) {
  static const uint32_t kColours[kMaxPhases] = {Rgb(0, 130, 255), Rgb(0, 150, 255), Rgb(0, 120, 240),
                                                Rgb(0, 140, 255), Rgb(0, 110, 230), Rgb(0, 160, 255),
                                                Rgb(0, 100, 220), Rgb(0, 170, 255)};
  // The mask wraps the index instead of rejecting it, so phase 9 gets the colour of phase 1.
  return kColours[phase & 7];
}

uint32_t EventColour(int event) {
  static const uint32_t kColours[kEvents] = {Rgb(255, 55, 0),  Rgb(64, 210, 64), Rgb(0, 255, 0),
                                             Rgb(64, 210, 64), Rgb(0, 255, 0),   Rgb(64, 210, 64)};
  return event >= 0 && event < kEvents ? kColours[event] : 0;
}

bool ChannelAvailable(uint16_t flags, int channel) {
  switch (channel) {
    case 0:
    case 1:
      return true;
    case 2:
    case 3:
      return flags & kFlagMotor;
    case 4:
      return flags & (kFlagTwoMotors | kFlagAutoComp | kFlagTorch);
    case 5:
      return flags & (kFlagTwoMotors | kFlagAngle | kFlagRobot);
    case 6:
      return flags & kFlagRobot;
    default:
      return false;
  }
}

std::wstring ChannelName(uint16_t flags, int channel, const TextFn& texts) {
  // Stays in force for an unknown channel, and for channels 2 to 5 when no flag gives them a
  // meaning.
  unsigned id = IDS_MEAS_UNUSED;
  switch (channel) {
    case 0:
      id = IDS_MEAS_VOLTAGE;
      break;
    case 1:
      id = IDS_MEAS_CURRENT;
      break;
    case 2:
      if (flags & kFlagMotor) id = IDS_MEAS_MOTOR1;
      break;
    case 3:
      if (flags & kFlagRobot)
        id = IDS_MEAS_WIREFEED;
      else if (flags & kFlagMotor)
        id = IDS_MEAS_WIREFEED1;
      break;
    case 4:
      // Several flags may be set, so the order decides; ChannelUnit and ValueText test channels 4
      // and 5 in this same order.
      if (flags & kFlagTwoMotors)
        id = IDS_MEAS_MOTOR2;
      else if (flags & kFlagAutoComp)
        id = IDS_MEAS_AUTOCOMP;
      else if (flags & kFlagTorch)
        id = IDS_MEAS_TORCH;
      break;
    case 5:
      if (flags & kFlagRobot)
        id = IDS_MEAS_ROBOTSPEED;
      else if (flags & kFlagTwoMotors)
        id = IDS_MEAS_WIREFEED2;
      else if (flags & kFlagAngle)
        id = IDS_MEAS_ANGLE;
      break;
    case 6:
      id = IDS_MEAS_ENERGY;
      break;
    default:
      break;
  }
  return texts(id);
}

std::wstring ChannelUnit(uint16_t flags, int channel, bool metric, const TextFn& texts) {
  unsigned feed = metric ? IDS_MEAS_UNIT_MMIN : IDS_MEAS_UNIT_INCHMIN;
  // 0 means no unit, and ChannelHeading then shows empty brackets.
  unsigned id = 0;
  switch (channel) {
    case 0:
      id = IDS_MEAS_UNIT_V;
      break;
    case 1:
      id = IDS_MEAS_UNIT_A;
      break;
    case 2:
      id = IDS_MEAS_UNIT_A;
      break;
    case 3:
      id = feed;
      break;
    case 4:
      if (flags & kFlagTwoMotors)
        id = IDS_MEAS_UNIT_A;
      else if (flags & kFlagAutoComp)
        id = IDS_MEAS_UNIT_V;
      else if (flags & kFlagTorch)
        id = IDS_MEAS_UNIT_MM;
      break;
    case 5:
      // Robot speed keeps its unit whatever metric says, as it does in ValueText.
      if (flags & kFlagRobot)
        id = IDS_MEAS_UNIT_MMIN;
      else if (flags & kFlagTwoMotors)
        id = feed;
      else if (flags & kFlagAngle)
        id = IDS_MEAS_UNIT_DEGREE;
      break;
    case 6:
      id = IDS_MEAS_UNIT_JMM;
      break;
    default:
      break;
  }
  return id ? texts(id) : std::wstring();
}

std::wstring ChannelHeading(uint16_t flags, int channel, bool metric, const TextFn& texts) {
  return ChannelName(flags, channel, texts) + L"[" + ChannelUnit(flags, channel, metric, texts) + L"]";
}

std::wstring TimeHeading(const TextFn& texts) {
  return texts(IDS_MEAS_TIME) + L"[" + texts(IDS_MEAS_SECONDS) + L"]";
}

std::wstring PhaseName(int phase, const TextFn& texts) {
  if (phase < 0 || phase >= kMaxPhases) return L"-ERR-";
  return texts(IDS_MEAS_PHASE_FIRST + unsigned(phase));
}

std::wstring EventName(int event, const TextFn& texts) {
  static const unsigned kIds[kEvents] = {IDS_MEAS_EVENT_ALARM, IDS_MEAS_EVENT_RELEASE, IDS_MEAS_EVENT_MOTOR,
                                         IDS_MEAS_EVENT_WIRE,  IDS_MEAS_EVENT_WATER,   IDS_MEAS_EVENT_GAS};
  return event >= 0 && event < kEvents ? texts(kIds[event]) : std::wstring();
}

int EnergyValue(uint16_t flags, const uint8_t* s) {
  if (!(flags & kFlagRobot)) return 0;
  int current = s[1], voltage = s[6], speed = s[2];
  // A current step is 4 A with two motors and 2 A otherwise; halving brings both to 4 A steps.
  int power = ((flags & kFlagTwoMotors) ? current : current / 2) * voltage;
  // Standing still would divide by zero: any power then counts as the top value, 250.
  if (speed == 0) return power ? 250 : 0;
  // One step of voltage (0.2 V) times current (4 A) over one step of speed (1/50 m/min, or 1/3
  // mm/s) is 2.4 J/mm. A result step is 4 J/mm, so the divisor is about 5/3 of the speed, here
  // speed + speed * 170 / 256.
  int d = speed + RoundFixed8(speed * 170);
  // Half the divisor is added to round. Current 100, voltage 125 and speed 50 without two motors
  // give 6250 / 83, so 75, which ValueText shows as 300.
  int value = (power + (d + 1) / 2) / d;
  return value > 250 ? 250 : value;
}

int RawValue(uint16_t flags, const uint8_t* s, int channel) {
  // Indexed by channel, giving the byte within the sample; channel 6 has no byte and has returned
  // before the lookup.
  static const int kByte[kChannels] = {6, 1, 0, 3, 5, 2, -1};
  if (channel == 6) return EnergyValue(flags, s);
  return channel >= 0 && channel < kChannels ? s[kByte[channel]] : 0;
}

std::wstring ValueText(uint16_t flags, int channel, int v, bool metric) {
  switch (channel) {
    case 0:
      return Format(L"%.1f", v / 5.0);
    case 1:
      return Whole((flags & kFlagTwoMotors) ? v * 4 : v * 2);
    case 2:
      return (flags & kFlagMotor) ? Format(L"%.1f", v / 10.0) : std::wstring();
    case 3:
      // A step of 0.1 m/min is about 4 inches per minute, so 50 reads 5.0 or 200.
      return metric ? Format(L"%.1f", v / 10.0) : Whole(v * 4);
    case 4:
      if (flags & kFlagTwoMotors) return Format(L"%.1f", v / 10.0);
      if (flags & kFlagAutoComp) return Format(L"%.1f", v / 5.0);
      // 100 is the zero point: 85 reads -1.5.
      if (flags & kFlagTorch) return Format(L"%.1f", (v - 100) / 10.0);
      return {};
    case 5:
      if (flags & kFlagRobot) return Format(L"%.2f", v / 50.0);
      if (flags & kFlagTwoMotors) return metric ? Format(L"%.1f", v / 10.0) : Whole(v * 4);
      if (flags & kFlagAngle) return Whole(v * 2);
      return {};
    case 6:
      return Whole(v * 4);
    default:
      return {};
  }
}

int Interval(uint16_t flags) {
  int t = flags & 0xFF;
  // The step counts fiftieths of a second, and 0 is taken as 1 so that SteadyAverage never divides
  // by zero.
  return t ? t : 1;
}

std::wstring TimeText(uint16_t flags, long long i, uint32_t count) {
  if (i == 0) return L"0";
  // An index equal to count is allowed and gives the end of the last sample. With a step of 5,
  // index 20 reads 2.00.
  if (i < 0 || i > (long long)count) return {};
  return Format(L"%.2f", double(Interval(flags)) * double(i) / 50.0);
}

std::wstring DurationText(uint16_t flags, long long steps) {
  return Format(L"%.2f", double(Interval(flags)) * double(steps) / 50.0);
}

int MaxValue(const Samples& s) {
  int max = 0;
  for (uint32_t i = 0; i < s.count; ++i)
    for (int c = 0; c < kChannels; ++c) {
      int v = RawValue(s.flags, s.at(i), c);
      if (v > max) max = v;
    }
  // One above the highest value, so the result is at least 1 even without samples.
  return max + 1;
}

int PhaseRows(const Samples& s) {
  int max = 0;
  for (uint32_t i = 0; i < s.count; ++i)
    if (PhaseOf(s.at(i)) > max) max = PhaseOf(s.at(i));
  // Phases count from 0, so the highest one plus 1 is the number of rows; an empty recording still
  // gets one.
  return max + 1;
}

void RunAround(const Samples& s, uint32_t i, int event, uint32_t* first, uint32_t* last) {
  // A negative event compares phases instead. The index i must be below s.count, and both ends
  // returned are inclusive.
  auto same = [&](uint32_t k) {
    return event >= 0 ? EventOf(s.at(k), event) == EventOf(s.at(i), event)
                      : PhaseOf(s.at(k)) == PhaseOf(s.at(i));
  };
  uint32_t a = i, b = i;
  while (a > 0 && same(a - 1)) --a;
  while (b + 1 < s.count && same(b + 1)) ++b;
  *first = a;
  *last = b;
}

int SteadyAverage(const Samples& s, uint32_t i, int channel) {
  // The index is checked first because the phase test already reads the sample.
  if (i >= s.count || !PhaseValid(s.at(i)) || !ChannelAvailable(s.flags, channel)) return 0;
  int ms = Interval(s.flags) * 20;
  // The samples to skip at each end, always spanning more than 130 ms: at 20 ms a sample this is
  // 7, or 140 ms.
  long long n = (ms + 130) / ms;
  uint32_t first, last;
  RunAround(s, i, -1, &first, &last);
  // One more sample is dropped at the end than at the start. At 20 ms a run of 0..29 averages
  // samples 7..21.
  long long from = first + n, to = (long long)last - n - 1;
  // A run too short to leave a middle gives 0; at 20 ms it needs at least 16 samples.
  if (from > to) return 0;
  long long sum = 0;
  for (long long k = from; k <= to; ++k) sum += RawValue(s.flags, s.at(uint32_t(k)), channel);
  return int(sum / (to - from + 1));
}

}  // namespace measure
