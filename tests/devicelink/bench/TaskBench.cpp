// Receives a whole device through a port task thread, the pipe client and
// the server object from the simulator, and sends it back with every block
// changed, reporting each as a fraction of what the line could carry
// meanwhile (the blocks the simulator moved, 256 bytes each, over baud / 11
// bytes a second).
//   z4_task_bench COM
// Run by tools/bench-devicelink with the simulated USB machine at 38400 baud
// and wire-time pacing.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devicelink/client/Z4ToolClient.h"
#include "server/tasks/PortTaskThreads.h"
#include "tests/devicelink/remote/Bridge.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/devicelink/tasks/GoodPart.h"

namespace {

constexpr double kBaud = 38400;

// Blocks of one kind ("read" or "write") in the simulator's log.
int Moved(const char* what) {
  std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  std::string key = std::string("\"what\": \"") + what + "\"";
  int n = 0;
  for (size_t p = log.find(key); p != std::string::npos; p = log.find(key, p + 1)) ++n;
  return n;
}

bool Run(Z4_COM_Thread& t, uint32_t id, const char* what, QueuedTask* out) {
  const DWORD start = GetTickCount();
  if (!id || t.WaitTask(id, 900000, out) != Z4_COM_Thread::WaitResult::kDone || !out->Head()->success) {
    fprintf(stderr, "%s failed: error %d\n", what, out->bytes ? int(out->Head()->error) : -1);
    return false;
  }
  const DWORD ms = GetTickCount() - start;
  const int blocks = Moved(*what == 'r' ? "read" : "write");
  const double capacity = kBaud / 11.0 * ms / 1000.0;
  printf("%s: %d blocks (%d payload bytes) in %lu ms; line limit %.0f bytes; fraction %.3f\n", what,
         blocks, blocks * 256, static_cast<unsigned long>(ms), capacity, blocks * 256.0 / capacity);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: z4_task_bench COM\n");
    return 2;
  }
  const unsigned com = unsigned(atoi(argv[1]));
  Bridge bridge;
  SetServerPipeName(bridge.PipeName().c_str());
  new CZ4ToolClient;
  int rc = 1;
  {
    auto thread = MakePortTaskThread(0, 0, com);
    const uint8_t single[3] = {0, 0, 0};
    QueuedTask done;
    uint8_t init[256] = {uint8_t(com), 7};  // the COM number and the USB port's mode
    uint32_t id = thread->PostBlockTask(MakeDevAddr(0, 0, 0, 0, 0xFF, 0), 255, init, nullptr, 0, 0);
    if (!id || thread->WaitTask(id, 20000, &done) != Z4_COM_Thread::WaitResult::kDone || !done.Head()->success) {
      fprintf(stderr, "no machine on COM%u\n", com);
      return 1;
    }
    z4sim::Ask("{\"cmd\": \"clear\"}");
    if (Run(*thread, thread->PostReceiveDevice(single, nullptr, 1), "receive", &done)) {
      uint8_t* image = done.bytes.get() + porttask::kHeaderSize;
      // New parts in every slot: none equals what the machine holds, so
      // every block goes on the line.
      for (int g = 0; g < 4; ++g)
        for (int n = 1; n < 32; ++n) {
          Rec part = tasktest::GoodPart(g * 32 + n);
          memcpy(image + porttask::ImageSlotOffset(0, g, n), part.b, 256);
        }
      z4sim::Ask("{\"cmd\": \"clear\"}");
      QueuedTask sent;
      if (Run(*thread, thread->PostSendDevice(single, image, nullptr, 2), "send", &sent)) rc = 0;
    }
  }
  CZ4ToolClient::DestroyGlobal();
  SetServerPipeName(nullptr);
  return rc;
}
