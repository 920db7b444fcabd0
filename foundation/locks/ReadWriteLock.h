#pragma once
// Shared (reader) and exclusive (writer) lock on an execution lock and an
// event. Writers are preferred: once a writer waits, new readers yield until no
// writer waits. Readers and a waiting writer poll in rounds of at most 100 ms.
#include <windows.h>

#include <atomic>

#include "foundation/locks/ExecutionLock.h"

class CReadWriteLock {
 public:
  CReadWriteLock();
  // Waits until no reader and no writer holds the lock.
  ~CReadWriteLock();
  CReadWriteLock(const CReadWriteLock&) = delete;
  CReadWriteLock& operator=(const CReadWriteLock&) = delete;

  BOOL LockShared();
  void UnlockShared();
  // The key of the exclusive acquisition, 0 on failure. The writer holds the
  // inner lock until UnlockExclusive.
  DWORD LockExclusive();
  BOOL UnlockExclusive(DWORD key);

  LONG WaitingWriters() const { return m_waitingWriters.load(); }
  LONG Readers() const { return m_readers; }

 private:
  CExecutionLock m_inner;  // guards the counts; held for a whole exclusive hold
  HANDLE m_event;          // manual reset; signalled while nobody holds the lock
  LONG m_readers = 0;      // changed only under m_inner
  std::atomic<LONG> m_waitingWriters{0};
};

class CSharedLockGuard {
 public:
  explicit CSharedLockGuard(CReadWriteLock* lock);
  ~CSharedLockGuard();
  CSharedLockGuard(const CSharedLockGuard&) = delete;
  CSharedLockGuard& operator=(const CSharedLockGuard&) = delete;
  // The lock held shared, or NULL when the acquisition failed.
  CReadWriteLock* Lock() const { return m_lock; }
  bool IsLocked() const { return m_lock != nullptr; }

 private:
  CReadWriteLock* m_lock;
};

class CExclusiveLockGuard {
 public:
  explicit CExclusiveLockGuard(CReadWriteLock* lock);
  ~CExclusiveLockGuard();
  CExclusiveLockGuard(const CExclusiveLockGuard&) = delete;
  CExclusiveLockGuard& operator=(const CExclusiveLockGuard&) = delete;
  // Re-takes the lock when the guard holds none.
  void Lock();
  // Gives it up when held (for work that must run unlocked).
  void Unlock();
  DWORD Key() const { return m_key; }
  bool IsLocked() const { return m_key != 0; }

 private:
  CReadWriteLock* m_lock;
  DWORD m_key;
};
