#pragma once
// The PLC simulator as its wrapper script starts it: its ports from the
// environment and one question to its control port.
#include <cstdint>
#include <string>

namespace plcsim {

// The port the wrapper put in the named variable (Z4PLC_FETCH_PORT,
// Z4PLC_WRITE_PORT, Z4PLC_CONTROL_PORT); 0 when it is not set.
uint16_t Port(const char* name);
// One line to the control port on the loopback address and the answer line;
// empty when the simulator does not answer. The caller has started Winsock.
std::string Ask(const std::string& line);

}  // namespace plcsim
