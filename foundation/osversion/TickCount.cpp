#include "foundation/osversion/TickCount.h"

#include <windows.h>

#include <atomic>

#include "foundation/osversion/SystemFunction.h"
#include "foundation/osversion/TickExtension.h"

namespace {
// The last value the fallback gave, shared by every thread.
std::atomic<uint64_t> g_lastTick{0};

// Looked up once; two threads that look at the same moment find the same.
// (No function-local static: the threading runtime calls this, and such a
// static's guard would wait through that runtime.)
using TickCount64Fn = ULONGLONG(WINAPI*)();
std::atomic<TickCount64Fn> g_newer{nullptr};
std::atomic<bool> g_lookedUp{false};

TickCount64Fn Newer() {
  if (!g_lookedUp.load(std::memory_order_acquire)) {
    g_newer.store(SystemFunction<TickCount64Fn>(L"kernel32.dll", "GetTickCount64"));
    g_lookedUp.store(true, std::memory_order_release);
  }
  return g_newer.load();
}
}  // namespace

uint64_t TickCount64FromTickCount() {
  uint64_t last = g_lastTick.load();
  for (;;) {
    const uint64_t next = ExtendTick(last, GetTickCount());
    // A thread that read the counter earlier may come second: the value
    // never goes back.
    if (next <= last) return last;
    if (g_lastTick.compare_exchange_weak(last, next)) return next;
  }
}

uint64_t TickCount64() {
  const TickCount64Fn newer = Newer();
  return newer ? newer() : TickCount64FromTickCount();
}
