/*
 * Puts one question to the PLC simulator over a new TCP connection, which Ask opens and closes
 * within the call.
 */
#include "tests/protolog/plc/PlcSimControl.h"

#include <winsock2.h>

#include <cstdlib>

namespace plcsim {

uint16_t Port(const char* name) {
  const char* v = std::getenv(name);
  return v ? static_cast<uint16_t>(std::atoi(v)) : 0;
}

std::string Ask(const std::string& line) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(Port("Z4PLC_CONTROL_PORT"));
  std::string answer;
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
    const std::string out = line + "\n";
    send(s, out.data(), static_cast<int>(out.size()), 0);
    // Reading single bytes ends exactly at the newline; a closed connection also ends the loop.
    char c;
    while (recv(s, &c, 1, 0) == 1 && c != '\n') answer += c;
  }
  closesocket(s);
  return answer;
}

}  // namespace plcsim
