#pragma once
// The program's binary lock with time-outs and keys, and its scoped guard.
//
// Every acquisition yields a non-zero key; only a release with the current key
// opens the lock, so a key may be kept beside the guarded data and used for the
// release later. Not re-entrant: a holder that asks again waits like any other
// thread, up to its time-out.
//
// A lock may be destroyed only when no thread will acquire it again: the
// destructor waits at most 2 s for threads still inside Lock().
#include <windows.h>

#include <atomic>

class CExecutionLock {
 public:
  // Results kept in the last-error field.
  static constexpr DWORD kOk = 0;
  static constexpr DWORD kTimeout = WAIT_TIMEOUT;          // 258
  static constexpr DWORD kWaitFailed = 0xFFFFFFFF;
  static constexpr DWORD kWrongKey = ERROR_INVALID_PARAMETER;  // 87
  static constexpr DWORD kForever = 0xFFFFFFFF;  // waits 0x7FFFFFFF ms

  CExecutionLock();
  virtual ~CExecutionLock();
  CExecutionLock(const CExecutionLock&) = delete;
  CExecutionLock& operator=(const CExecutionLock&) = delete;

  // Acquires within ms; the key, or 0 on failure (last error 258 or -1).
  DWORD Lock(DWORD ms);
  // Releases the acquisition with this key. A wrong key fails with last error
  // 87 and leaves the holder's acquisition intact. Key 0 names no acquisition:
  // it returns true and releases nothing.
  BOOL Unlock(DWORD key);
  // Waits for h (not for the lock) while dispatching the calling thread's
  // messages. A WM_QUIT met on the way is posted again and ends the wait
  // (false, last error -1) so that the caller's message loop still sees it.
  BOOL WaitWithMessagePump(HANDLE h, DWORD ms);

  DWORD GetLastResult() const { return m_lastError.load(); }
  // The key of the current acquisition; 0 while free.
  DWORD CurrentKey() const { return m_key.load(); }

 private:
  std::atomic<DWORD> m_key{0};
  std::atomic<DWORD> m_lastError{0};
  std::atomic<LONG> m_waiters{0};
  std::atomic<HANDLE> m_semaphore{nullptr};
};

// Scoped guard: holds the lock exactly while its key is non-zero.
class CLockedCode {
 public:
  CLockedCode(CExecutionLock* lock, DWORD ms, BOOL lockNow = TRUE);
  virtual ~CLockedCode();
  CLockedCode(const CLockedCode&) = delete;
  CLockedCode& operator=(const CLockedCode&) = delete;

  // Acquires when the guard has a lock and holds no key; a guard that already
  // holds returns false and keeps its key.
  BOOL Lock(DWORD ms);
  // Releases the held key; false when there was none.
  BOOL Unlock();
  // Hands the held key to the caller without releasing (0 without a lock);
  // the acquisition is then released later with CExecutionLock::Unlock.
  DWORD DetachKey();

  DWORD Key() const { return m_key; }
  bool IsLocked() const { return m_key != 0; }

 private:
  CExecutionLock* m_lock;
  DWORD m_key;
};
