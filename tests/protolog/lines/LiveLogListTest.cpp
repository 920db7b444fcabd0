// The live lists: lines in time order, routing by mark to the fixed lists,
// and the drop of the oldest block.
#include <gtest/gtest.h>

#include "protolog/lines/LiveLogList.h"

using z4::protolog::CLiveLogList;

namespace {

std::vector<std::wstring> Lines(const CLiveLogList& list) {
  std::vector<std::wstring> out;
  list.Get(0, list.Count(), &out);
  return out;
}

// A source list feeding "All", which feeds "Status" and "Alarm".
struct Lists {
  CLiveLogList source, all, status, alarm;
  Lists() {
    source.SetTargets({&all, nullptr, nullptr, nullptr});
    all.SetTargets({nullptr, &status, &alarm, nullptr});
  }
};

}  // namespace

TEST(LiveLogList, RoutesByMark) {
  struct Case {
    std::wstring line;
    bool status, alarm;
  } cases[] = {
      {L"alarm\t10 = OUT OF GAS\n", false, true},
      {L"state\t\x06", true, false},
      {L"part begin\t------", false, false},
      {L"values\t\x05", true, false},  // blue too
  };
  for (const auto& c : cases) {
    Lists l;
    l.source.AddLine(1, c.line);
    EXPECT_EQ(Lines(l.source), std::vector<std::wstring>{c.line});
    EXPECT_EQ(Lines(l.all), std::vector<std::wstring>{c.line});
    EXPECT_EQ(l.status.Count(), c.status ? 1u : 0u) << c.line.c_str();
    EXPECT_EQ(l.alarm.Count(), c.alarm ? 1u : 0u);
  }
  Lists l;
  l.source.AddLine(1, L"");
  EXPECT_EQ(l.all.Count(), 0u);
}

TEST(LiveLogList, KeepsTimeOrder) {
  CLiveLogList list;
  int changes = 0;
  list.SetOnChange([&] { ++changes; });
  list.AddLine(10, L"a");
  list.AddLine(30, L"c");
  list.AddLine(20, L"b");   // history the server replays: goes in place
  list.AddLine(20, L"b2");  // equal times keep their arrival order
  list.AddLine(5, L"first");
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"first", L"a", L"b", L"b2", L"c"}));
  EXPECT_EQ(changes, 5);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(LiveLogList, DropsTheOldestBlockPastTheLimit) {
  CLiveLogList list;
  for (int i = 1; i <= 8193; ++i) list.AddLine(i, std::to_wstring(i));
  EXPECT_EQ(list.Count(), 8193u);
  list.AddLine(8194, L"8194");
  EXPECT_EQ(list.Count(), 8193u - 1024u + 1u);
  std::vector<std::wstring> first;
  list.Get(0, 1, &first);
  EXPECT_EQ(first, std::vector<std::wstring>{L"1025"});
  std::vector<std::wstring> last;
  list.Get(list.Count() - 1, 5, &last);
  EXPECT_EQ(last, std::vector<std::wstring>{L"8194"});
}
