#pragma once
// Requests to the machine simulator through its request folder (the test
// runs under Wine and cannot reach the simulator's socket).
#include <string>

namespace z4sim {

// The COM number the simulator serves (Z4SIM_COM), 0 when not run with it.
unsigned ComNumber();
// Sends one JSON request and returns the JSON reply ("" on time-out).
std::string Ask(const std::string& json);
// The value text of "key" in a flat reply (numbers, strings without quotes).
std::string Field(const std::string& reply, const std::string& key);
// The last line settings the simulator saw: baud, data bits, stop bits, parity, rtscts.
struct LineSeen {
  int baud = 0, dataBits = 0, stopBits = 0;
  std::string parity;
  bool rtscts = false;
};
LineSeen LastLineSettings();
// A block of the simulated machine (hex in the reply) as 256 bytes.
std::string GetBlock(int group, int block);
std::string GetPage(int page);
// Writes 256 bytes into a block of the simulated machine; false when the
// simulator did not take them.
bool PutBlock(int group, int block, const std::string& data);

}  // namespace z4sim
