// Reads a whole device image (block 24, the directory blocks and all parts
// of groups 0-3) from the simulator through the serial-port object and
// reports the rate as a fraction of what the line could carry meanwhile.
//   z4_link_bench COM TYPE     (TYPE 7 = USB port at 38400, 4 = Orbit at 115200)
// Run by tools/bench-devicelink, which starts the simulator with wire-time
// pacing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "devicelink/serial/LineSettings.h"
#include "devicelink/serial/Z4Com.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: z4_link_bench COM TYPE\n");
    return 2;
  }
  const unsigned com = unsigned(atoi(argv[1]));
  const uint32_t type = uint32_t(atoi(argv[2]));
  Z4LineSettings line;
  if (!LineSettingsFor(type, line)) return 2;
  Z4_COM port(com);
  if (port.DetectPortType(type) != type) {
    fprintf(stderr, "no device of type %u on COM%u\n", unsigned(type), com);
    return 1;
  }
  // The Orbit names its blocks by node and channel with bit 7 set.
  const uint8_t channel = type == Z4_PORT_ORBIT ? 0x80 : 0;
  uint8_t block[256];
  int blocks = 0;
  const DWORD start = timeGetTime();
  bool ok = port.ReadBlock(MakeDevAddr(0, 0, channel, kGroupKeep, 24, 3000), block, FALSE) != FALSE;
  blocks += ok;
  for (uint8_t g = 0; ok && g < 4; ++g)
    for (uint8_t b = 0x20; ok && b <= 0x3F; ++b) {
      ok = port.ReadBlock(MakeDevAddr(0, 0, channel, g, b, 3000), block, FALSE) != FALSE;
      blocks += ok;
    }
  const DWORD ms = timeGetTime() - start;
  if (!ok) {
    fprintf(stderr, "read failed after %d blocks: error %d\n", blocks, int(port.GetError()));
    return 1;
  }
  // 8 data bits, 2 stop bits and the start bit: 11 bits a byte.
  const double capacity = double(line.baud) / 11.0 * ms / 1000.0;
  const double payload = 256.0 * blocks;
  printf("type %u at %u baud: %d blocks (%.0f payload bytes) in %lu ms; line limit %.0f bytes; "
         "fraction %.3f; mandated pauses 0 ms (reads of this framing have none)\n",
         unsigned(type), unsigned(line.baud), blocks, payload, static_cast<unsigned long>(ms), capacity,
         payload / capacity);
  return 0;
}
