#pragma once
// What the measurement diagram reads from a record: the seven channels with
// their availability, names, units and value texts, the energy channel, the
// phases and events of a sample, their colours, and the time texts. Plain
// code; texts come from a string-id lookup so that the program's string
// table and the tests' tables both fit.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace measure {

using TextFn = std::function<std::wstring(unsigned id)>;

constexpr int kChannels = 7;
constexpr int kEvents = 6;
constexpr int kMaxPhases = 8;
constexpr size_t kSampleSize = 8;

// Flag word bits (low byte: sample interval in 20 ms units).
constexpr uint16_t kFlagMotor = 0x0100;
constexpr uint16_t kFlagTwoMotors = 0x0200;
constexpr uint16_t kFlagAutoComp = 0x0400;
constexpr uint16_t kFlagAngle = 0x0800;
constexpr uint16_t kFlagTorch = 0x1000;
constexpr uint16_t kFlagRobot = 0x2000;

// Windows colour values (0x00BBGGRR).
constexpr uint32_t Rgb(int r, int g, int b) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}
uint32_t ChannelColour(int channel);
uint32_t PhaseColour(int phase);
uint32_t EventColour(int event);

bool ChannelAvailable(uint16_t flags, int channel);
std::wstring ChannelName(uint16_t flags, int channel, const TextFn& texts);
std::wstring ChannelUnit(uint16_t flags, int channel, bool metric, const TextFn& texts);
// name + "[" + unit + "]"
std::wstring ChannelHeading(uint16_t flags, int channel, bool metric, const TextFn& texts);
std::wstring TimeHeading(const TextFn& texts);
std::wstring PhaseName(int phase, const TextFn& texts);  // "-ERR-" outside 0..7
std::wstring EventName(int event, const TextFn& texts);

// The raw value 0..255 of a channel in a sample (channel 6 is the energy).
int RawValue(uint16_t flags, const uint8_t* sample, int channel);
int EnergyValue(uint16_t flags, const uint8_t* sample);
// The value text of a raw value; empty for a channel without a meaning.
std::wstring ValueText(uint16_t flags, int channel, int raw, bool metric);

inline int PhaseOf(const uint8_t* sample) {
  return (sample[4] - 1) & 7;
}
inline bool PhaseValid(const uint8_t* sample) {
  return (sample[4] & 7) != 0;
}
inline bool EventOf(const uint8_t* sample, int event) {
  return (sample[7] >> (2 + event)) & 1;
}

// The sample interval in 20 ms units. A record that gives 0 is shown as if
// it gave 1, so that time texts, ticks and averages stay defined.
int Interval(uint16_t flags);
// "0" for sample 0, "%.2f" seconds up to count, empty beyond.
std::wstring TimeText(uint16_t flags, long long sample, uint32_t count);
// "%.2f" of a number of sample steps in seconds.
std::wstring DurationText(uint16_t flags, long long steps);

// A view of one record's samples.
struct Samples {
  uint16_t flags = 0;
  uint32_t count = 0;
  const uint8_t* bytes = nullptr;  // count x 8
  const uint8_t* at(uint32_t i) const { return bytes + size_t(i) * kSampleSize; }
};

// Largest raw value + 1 over all seven channels and samples.
int MaxValue(const Samples& s);
// Largest phase of any sample + 1.
int PhaseRows(const Samples& s);
// The run of samples around i that share its phase (or event when event >= 0).
void RunAround(const Samples& s, uint32_t i, int event, uint32_t* first, uint32_t* last);
// The steady average of a channel at sample i; 0 when none.
int SteadyAverage(const Samples& s, uint32_t i, int channel);

}  // namespace measure
