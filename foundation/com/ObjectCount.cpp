/*
 * Keeps the module's count in one atomic, so threads need no lock.
 */
#include "foundation/com/ObjectCount.h"

#include <atomic>

namespace z4::com {
namespace {
std::atomic<long> g_locks{0};
}

void LockModule() {
  ++g_locks;
}
void UnlockModule() {
  --g_locks;
}
long ModuleLockCount() {
  return g_locks.load();
}

}  // namespace z4::com
