#pragma once
// The fixture files pool_peer.py and tables_peer.py made for these tests.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

inline std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream f(z4test::BinaryPath("tests/workspace/files/fixtures/" + name), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
