// The logging options of a port as a truth table: every option byte the
// menu can meet, each switch, and what the thread and the profile are told.
#include <gtest/gtest.h>

#include "workspace/model/PortOptions.h"

using namespace portoptions;

namespace {
constexpr uint8_t D = kDetailedLogging, A = kReadOnAlarm, S = kReadOnSeamEnd, W = kWatching;

TEST(PortOptions, EachSwitchKeepsTheLoggingOptionsConsistent) {
  struct Case {
    uint8_t before;
    LoggingOption option;
    uint8_t after;
  } cases[] = {
      {0, LoggingOption::kDetailed, D},
      {D, LoggingOption::kDetailed, 0},
      {uint8_t(D | S), LoggingOption::kDetailed, 0},  // off also ends reading at the seam's end
      {uint8_t(D | A), LoggingOption::kDetailed, A},
      {0, LoggingOption::kOnSeamEnd, 0},  // not without detailed logging
      {A, LoggingOption::kOnSeamEnd, A},
      {D, LoggingOption::kOnSeamEnd, uint8_t(D | S)},
      {uint8_t(D | A), LoggingOption::kOnSeamEnd, uint8_t(D | S)},  // on ends reading on alarm
      {uint8_t(D | S), LoggingOption::kOnSeamEnd, D},
      {0, LoggingOption::kOnAlarm, 0},  // without detailed logging both readings end
      {S, LoggingOption::kOnAlarm, 0},
      {A, LoggingOption::kOnAlarm, 0},
      {D, LoggingOption::kOnAlarm, uint8_t(D | A)},
      {uint8_t(D | S), LoggingOption::kOnAlarm, uint8_t(D | A)},  // only reading on alarm is left
      {uint8_t(D | A), LoggingOption::kOnAlarm, D},
      {uint8_t(W | kScanAll | D), LoggingOption::kOnAlarm, uint8_t(W | kScanAll | D | A)},  // other bits stay
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToggleLoggingOption(c.before, c.option), c.after)
        << "before " << int(c.before) << " option " << int(c.option);
}

TEST(PortOptions, TheThreadAndTheProfileAreToldEveryOption) {
  struct Case {
    uint8_t options;
    uint8_t thread;
    int profile;
  } cases[] = {
      {0, 0x01, 0x01},
      {W, 0x01, 0x05},
      {D, 0x03, 0x09},
      {uint8_t(D | A), 0x0B, 0x19},
      {uint8_t(D | S), 0x07, 0x29},
      {uint8_t(W | D | S | kScanAll), 0x07, 0x2D},  // the running search is not kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WatchThreadOptions(c.options), c.thread) << int(c.options);
    EXPECT_EQ(PortProfileValue(c.options, true), c.profile) << int(c.options);
    EXPECT_EQ(PortProfileValue(c.options, false), 40) << int(c.options);
  }
}
}  // namespace
