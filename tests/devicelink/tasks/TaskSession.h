#pragma once
// The task thread of the simulator's port as a client has it: a pipe client
// of this process, the real server object behind a stand-in switch, and the
// port opened in a given mode with its first task (1825) taken.
#include <memory>

#include "devicelink/client/Z4ToolClient.h"
#include "server/tasks/PortTaskThreads.h"
#include "tests/devicelink/remote/Bridge.h"
#include "tests/devicelink/tasks/TaskCollector.h"

namespace tasktest {

class TaskSession {
 public:
  // FALSE when the port did not open in that mode.
  bool Open(Collector& collector, unsigned com, uint32_t portMode) {
    bridge = std::make_unique<Bridge>();
    SetServerPipeName(bridge->PipeName().c_str());
    new CZ4ToolClient;
    thread = MakePortTaskThread(0, 0, com);
    if (!thread->PostInitCom(com, portMode, collector.Hwnd(), 0, 0)) return false;
    if (!collector.Until([&] { return !collector.m_finished.empty(); }, 20000)) return false;
    const bool opened = reinterpret_cast<const Z4_COM_TASK*>(collector.m_finished[0].data())->success != 0;
    collector.m_finished.clear();
    return opened;
  }
  ~TaskSession() {
    if (!bridge) return;
    thread.reset();
    CZ4ToolClient::DestroyGlobal();
    bridge.reset();
    SetServerPipeName(nullptr);
  }
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<Z4_COM_Thread> thread;
};

}  // namespace tasktest
