#include "classlib/window/WaitCursor.h"

#include <atomic>

namespace {
std::atomic<int> g_waiting{0};
}

bool CWaitCursor::IsActive() { return g_waiting.load() > 0; }

void CWaitCursor::Begin() {
  ++g_waiting;
  m_on = true;
  m_previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void CWaitCursor::End() {
  m_on = false;
  if (--g_waiting == 0) {
    // Let the window under the cursor choose its cursor again.
    POINT p;
    ::GetCursorPos(&p);
    ::SetCursorPos(p.x, p.y);
    if (m_previous) ::SetCursor(m_previous);
  }
}
