#include "foundation/locks/ReadWriteLock.h"

namespace {
constexpr DWORD kRoundMs = 100;
std::atomic<DWORD> g_keys{0};
}  // namespace

// Counts a call while it runs: its last touch of the lock is the decrement.
struct CReadWriteLock::Inside {
  explicit Inside(CReadWriteLock* lock) : m_lock(lock) { ++m_lock->m_inside; }
  ~Inside() { --m_lock->m_inside; }
  CReadWriteLock* m_lock;
};

CReadWriteLock::CReadWriteLock() { m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

CReadWriteLock::~CReadWriteLock() {
  while (m_state.load() != 0 || m_inside.load() != 0) Sleep(1);
  if (m_event) CloseHandle(m_event);
}

bool CReadWriteLock::TryShared() {
  LONG s = m_state.load();
  while (!(s & kWriter) && m_waitingWriters.load() == 0)
    if (m_state.compare_exchange_weak(s, s + 1)) return true;
  return false;
}

bool CReadWriteLock::TryExclusive() {
  LONG free = 0;
  return m_state.compare_exchange_strong(free, kWriter);
}

bool CReadWriteLock::WaitRound() {
  const DWORD r = m_event ? WaitForSingleObject(m_event, kRoundMs) : WAIT_FAILED;
  return r == WAIT_OBJECT_0 || r == WAIT_TIMEOUT;
}

void CReadWriteLock::Signal() {
  if (m_waitingReaders.load() || m_waitingWriters.load()) SetEvent(m_event);
}

BOOL CReadWriteLock::LockShared() {
  Inside inside(this);
  if (TryShared()) return TRUE;
  // A writer holds or waits: keep out of its way until it has been through.
  // The event is reset before each look, so that a release after the look
  // ends the round's wait.
  ++m_waitingReaders;
  for (;;) {
    ResetEvent(m_event);
    if (TryShared()) break;
    if (!WaitRound()) {
      --m_waitingReaders;
      return FALSE;
    }
  }
  --m_waitingReaders;
  return TRUE;
}

void CReadWriteLock::UnlockShared() {
  Inside inside(this);
  LONG s = m_state.load();
  while ((s & ~kWriter) > 0 && !m_state.compare_exchange_weak(s, s - 1)) {
  }
  if ((s & ~kWriter) == 1) Signal();  // the last reader: a writer may go
}

DWORD CReadWriteLock::LockExclusive() {
  Inside inside(this);
  ++m_waitingWriters;
  while (!TryExclusive()) {
    ResetEvent(m_event);
    if (TryExclusive()) break;
    if (!WaitRound()) {
      --m_waitingWriters;
      Signal();  // readers held back by this writer go on
      return 0;
    }
  }
  --m_waitingWriters;
  DWORD key = 0;
  while (key == 0) key = ++g_keys;
  m_key = key;
  return key;
}

BOOL CReadWriteLock::UnlockExclusive(DWORD key) {
  Inside inside(this);
  DWORD held = key;
  if (key == 0 || !m_key.compare_exchange_strong(held, 0)) return FALSE;
  m_state.fetch_and(~kWriter);
  Signal();
  return TRUE;
}

CSharedLockGuard::CSharedLockGuard(CReadWriteLock* lock)
    : m_lock(lock && lock->LockShared() ? lock : nullptr) {}

CSharedLockGuard::~CSharedLockGuard() {
  if (m_lock) m_lock->UnlockShared();
}

CExclusiveLockGuard::CExclusiveLockGuard(CReadWriteLock* lock) : m_lock(lock), m_key(0) { Lock(); }

CExclusiveLockGuard::~CExclusiveLockGuard() { Unlock(); }

void CExclusiveLockGuard::Lock() {
  if (m_lock && !m_key) m_key = m_lock->LockExclusive();
}

void CExclusiveLockGuard::Unlock() {
  if (m_lock && m_key) {
    m_lock->UnlockExclusive(m_key);
    m_key = 0;
  }
}
