// The test harness itself: paths, scratch folders and the process under test.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestPaths.h"

TEST(Harness, SourceTreeIsReachable) {
  std::ifstream f(z4test::SourcePath("CMakeLists.txt"));
  ASSERT_TRUE(f.good());
  std::string first;
  std::getline(f, first);
  EXPECT_NE(first.find("cmake_minimum_required"), std::string::npos);
}

TEST(Harness, ScratchDirIsWritable) {
  std::string path = z4test::ScratchDir() + "/probe.txt";
  { std::ofstream(path) << "x"; }
  std::ifstream in(path);
  EXPECT_TRUE(in.good());
}
