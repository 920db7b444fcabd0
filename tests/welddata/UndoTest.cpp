#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "welddata/undo/UndoBuffer.h"

TEST(WeldUndo, BasicSteps) {
  uint8_t buf[256] = {};
  buf[200] = 250;
  CUndoBuffer u;
  EXPECT_FALSE(u.Record());  // no buffer yet
  u.Attach(buf, 256);
  EXPECT_FALSE(u.Record());
  EXPECT_FALSE(u.CanUndo());
  buf[200] = 4;
  EXPECT_TRUE(u.Record());
  EXPECT_TRUE(u.Undo());
  EXPECT_EQ(buf[200], 250);
  EXPECT_TRUE(u.Redo());
  EXPECT_EQ(buf[200], 4);
  EXPECT_FALSE(u.Redo());
  buf[255] = 9;  // the last offset
  EXPECT_TRUE(u.Undo());  // pending change first becomes a step and is undone
  EXPECT_EQ(buf[255], 0);
  EXPECT_EQ(buf[200], 4);
  EXPECT_TRUE(u.CanRedo());
  buf[1] = 1;  // a new change drops the undone step
  EXPECT_TRUE(u.Record());
  EXPECT_FALSE(u.CanRedo());
  EXPECT_TRUE(u.Undo());
  EXPECT_TRUE(u.Undo());
  EXPECT_EQ(buf[200], 250);
  EXPECT_FALSE(u.Undo());
}

TEST(WeldUndo, ReattachKeepsTheHistory) {
  uint8_t a[256] = {}, b[256] = {};
  CUndoBuffer u;
  u.Attach(a, 256);
  a[3] = 30;
  u.Record();
  memcpy(b, a, 256);  // the record moved
  u.Attach(b, -1);
  EXPECT_TRUE(u.Undo());
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(a[3], 30);
  u.Attach(b, 256);  // a fresh history
  EXPECT_FALSE(u.CanUndo());
  EXPECT_FALSE(u.CanRedo());
}

// Random edits with random undo and redo against a model that keeps whole
// copies: the buffer must match the model byte for byte at every point.
TEST(WeldUndo, LongRandomSequencesRestoreEveryByte) {
  for (unsigned seed : {1u, 7u, 2024u}) {
    std::mt19937 rng(seed);
    uint8_t buf[256];
    for (auto& x : buf) x = uint8_t(rng());
    CUndoBuffer u;
    u.Attach(buf, 256);
    std::vector<std::vector<uint8_t>> states{std::vector<uint8_t>(buf, buf + 256)};
    size_t at = 0;
    for (int step = 0; step < 3000; ++step) {
      int action = int(rng() % 10);
      if (action < 5) {
        int n = 1 + int(rng() % 6);
        for (int i = 0; i < n; ++i) buf[rng() % 256] = uint8_t(rng());
        bool changed = memcmp(buf, states[at].data(), 256) != 0;
        ASSERT_EQ(u.Record(), changed);
        if (changed) {
          states.resize(at + 1);
          states.emplace_back(buf, buf + 256);
          ++at;
        }
      } else if (action < 8) {
        ASSERT_EQ(u.Undo(), at > 0);
        if (at > 0) --at;
      } else {
        ASSERT_EQ(u.Redo(), at + 1 < states.size());
        if (at + 1 < states.size()) ++at;
      }
      ASSERT_EQ(0, memcmp(buf, states[at].data(), 256)) << "seed " << seed << " step " << step;
      ASSERT_EQ(u.CanUndo(), at > 0);
      ASSERT_EQ(u.CanRedo(), at + 1 < states.size());
    }
  }
}
