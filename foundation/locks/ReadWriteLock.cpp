#include "foundation/locks/ReadWriteLock.h"

namespace {
constexpr DWORD kRoundMs = 100;
}

CReadWriteLock::CReadWriteLock() { m_event = CreateEventW(nullptr, TRUE, TRUE, nullptr); }

CReadWriteLock::~CReadWriteLock() {
  if (!m_event) return;
  // The event says "nobody holds"; taking the inner lock as well waits until
  // the last holder has also left the inner lock, so nothing touches this
  // object after it is gone.
  for (;;) {
    WaitForSingleObject(m_event, INFINITE);
    CLockedCode guard(&m_inner, CExecutionLock::kForever);
    if (!guard.IsLocked() || m_readers == 0) break;
  }
  CloseHandle(m_event);
}

BOOL CReadWriteLock::LockShared() {
  CLockedCode guard(&m_inner, CExecutionLock::kForever);
  if (!guard.IsLocked()) return FALSE;
  for (;;) {
    if (m_waitingWriters.load() == 0) {
      // The event is already reset while another reader holds.
      if (m_readers++ == 0) ResetEvent(m_event);
      return TRUE;
    }
    // A writer waits: keep out of its way until it has been through. The
    // event is not set here: a reader that set it would only wake itself and
    // the writer into a busy loop while an earlier reader still holds.
    guard.Unlock();
    DWORD result = WaitForSingleObject(m_event, kRoundMs);
    if (result != WAIT_OBJECT_0 && result != WAIT_TIMEOUT) return FALSE;
    if (result == WAIT_OBJECT_0) Sleep(1);  // let the writer take the inner lock
    if (!guard.Lock(CExecutionLock::kForever)) return FALSE;
  }
}

void CReadWriteLock::UnlockShared() {
  CLockedCode guard(&m_inner, CExecutionLock::kForever);
  if (m_readers > 0 && --m_readers == 0) SetEvent(m_event);
}

DWORD CReadWriteLock::LockExclusive() {
  ++m_waitingWriters;
  CLockedCode guard(&m_inner, CExecutionLock::kForever);
  if (!guard.IsLocked()) {
    --m_waitingWriters;
    return 0;
  }
  for (;;) {
    if (m_readers == 0) {
      ResetEvent(m_event);
      --m_waitingWriters;
      return guard.DetachKey();
    }
    guard.Unlock();
    DWORD result = WaitForSingleObject(m_event, kRoundMs);
    if ((result != WAIT_OBJECT_0 && result != WAIT_TIMEOUT) ||
        !guard.Lock(CExecutionLock::kForever)) {
      --m_waitingWriters;
      return 0;
    }
  }
}

BOOL CReadWriteLock::UnlockExclusive(DWORD key) {
  SetEvent(m_event);
  return m_inner.Unlock(key);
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
