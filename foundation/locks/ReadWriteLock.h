#pragma once
// Shared (reader) and exclusive (writer) lock. Writers are preferred: once a
// writer waits, new readers yield until no writer waits. Readers and writers
// that must wait poll in rounds of at most 100 ms on an event that a release
// sets while somebody waits. Taking and releasing a free lock costs no call
// into the system: every packet of the switch takes its tables' locks, and
// under Wine each kernel-object call is a round trip to the wineserver.
#include <windows.h>

#include <atomic>

#include "foundation/locks/ExecutionLock.h"

class CReadWriteLock {
 public:
  CReadWriteLock();
  // Waits until no reader and no writer holds the lock and no call on it is
  // still under way.
  ~CReadWriteLock();
  CReadWriteLock(const CReadWriteLock&) = delete;
  CReadWriteLock& operator=(const CReadWriteLock&) = delete;

  // FALSE only when a wait for the lock fails.
  BOOL LockShared();
  void UnlockShared();
  // The key of the exclusive acquisition, 0 on failure.
  DWORD LockExclusive();
  // FALSE for a key that is not the current holder's.
  BOOL UnlockExclusive(DWORD key);

  LONG WaitingWriters() const { return m_waitingWriters.load(); }
  LONG Readers() const { return m_state.load() & ~kWriter; }

 private:
  static constexpr LONG kWriter = 0x40000000;
  struct Inside;
  bool TryShared();
  bool TryExclusive();
  // One round of waiting for a release; false when the wait fails.
  bool WaitRound();
  // Wakes the waiters, if any.
  void Signal();

  std::atomic<LONG> m_state{0};  // the readers, plus kWriter while a writer holds
  std::atomic<LONG> m_waitingWriters{0};
  std::atomic<LONG> m_waitingReaders{0};
  std::atomic<LONG> m_inside{0};  // calls under way; the destructor waits for them
  std::atomic<DWORD> m_key{0};    // the exclusive holder's key
  HANDLE m_event;                 // manual reset; set by a release while somebody waits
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
