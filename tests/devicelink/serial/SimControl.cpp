/*
 * Talks to the simulator by exchanging files in a control folder. A request is written under a
 * temporary name, renamed to its final one, and the folder is then polled for a reply with the
 * same counter and process id in its name. The block and page functions build such requests and
 * carry the bytes as hex text, while the settings query picks the newest entry out of the reply.
 */
#include "tests/devicelink/serial/SimControl.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace z4sim {

namespace {
std::string Folder() {
  const char* d = getenv("Z4SIM_CONTROL_DIR");
  return d ? d : "";
}
}  // namespace

unsigned ComNumber() {
  const char* c = getenv("Z4SIM_COM");
  return c ? unsigned(atoi(c)) : 0;
}

std::string Ask(const std::string& json) {
  static int counter = 0;
  char name[64];
  snprintf(name, sizeof(name), "%05d-%lu", ++counter, GetCurrentProcessId());
  std::string folder = Folder();
  std::string tmp = folder + "/tmp-" + name;
  std::string req = folder + "/req-" + name + ".json";
  std::string rep = folder + "/rep-" + name + ".json";
  { std::ofstream(tmp) << json; }
  // The rename makes the request appear under its req- name only once it is completely written and
  // closed.
  MoveFileA(tmp.c_str(), req.c_str());
  // 500 tries with a 10 ms sleep give the simulator about five seconds to answer.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(rep);
    if (in.good()) {
      std::stringstream ss;
      ss << in.rdbuf();
      in.close();
      DeleteFileA(rep.c_str());
      return ss.str();
    }
    Sleep(10);
  }
  return "";
}

std::string Field(const std::string& reply, const std::string& key) {
  std::string k = "\"" + key + "\": ";
  // The search runs from the end, so the last occurrence of a key wins. The key must be followed
  // by a colon and exactly one space.
  size_t p = reply.rfind(k);
  if (p == std::string::npos) return "";
  p += k.size();
  if (reply[p] == '"') {
    size_t e = reply.find('"', p + 1);
    return reply.substr(p + 1, e - p - 1);
  }
  size_t e = reply.find_first_of(",}", p);
  return reply.substr(p, e - p);
}

LineSeen LastLineSettings() {
  std::string r = Ask("{\"cmd\": \"settings\"}");
  size_t last = r.rfind("{\"baud\"");
  LineSeen s;
  if (last == std::string::npos) return s;
  // Cuts out the last entry alone, so that Field cannot pick up values from outside it.
  std::string e = r.substr(last, r.find('}', last) - last + 1);
  s.baud = atoi(Field(e, "baud").c_str());
  s.dataBits = atoi(Field(e, "data_bits").c_str());
  s.stopBits = atoi(Field(e, "stop_bits").c_str());
  s.parity = Field(e, "parity");
  s.rtscts = Field(e, "rtscts") == "true";
  return s;
}

static std::string Unhex(const std::string& h) {
  std::string out;
  // Two digits make one byte, so "4a4b" becomes "JK"; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += char(strtol(h.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

std::string GetBlock(int group, int block) {
  char q[96];
  snprintf(q, sizeof(q), "{\"cmd\": \"get\", \"group\": %d, \"block\": %d}", group, block);
  return Unhex(Field(Ask(q), "data"));
}

bool PutBlock(int group, int block, const std::string& data) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : data) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  const std::string reply = Ask("{\"cmd\": \"put\", \"group\": " + std::to_string(group) +
                                ", \"block\": " + std::to_string(block) + ", \"data\": \"" + hex + "\"}");
  return reply.find("true") != std::string::npos;
}

std::string GetPage(int page) {
  char q[96];
  snprintf(q, sizeof(q), "{\"cmd\": \"get\", \"page\": %d}", page);
  return Unhex(Field(Ask(q), "data"));
}

}  // namespace z4sim
