// The built-in table of the manual's chapters.
#include <gtest/gtest.h>

#include "app/language/TopicTable.h"

TEST(HelpTopics, WholeTextCaseSensitiveUnknownIsPageZero) {
  // Only a whole match counts: "3.3" gives 12, but "3." and "5.1.1.8.2 " with its trailing blank
  // give 0.
  struct Case { const char* topic; int page; } cases[] = {
      {"1", 5},  {"3", 9},      {"3.3", 12}, {"5.1.1.8.2", 24}, {"5.2", 29}, {"8", 71},
      {"3.5", 0}, {"3.10", 0},  {"3.", 0},   {"", 0},           {nullptr, 0}, {"5.1.1.8.2 ", 0},
  };
  // A null topic is named in words, since it cannot be streamed.
  for (const Case& c : cases) EXPECT_EQ(z4::BuiltInTopicPage(c.topic), c.page) << (c.topic ? c.topic : "null");
}
