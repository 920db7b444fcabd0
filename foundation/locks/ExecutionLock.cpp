#include "foundation/locks/ExecutionLock.h"

#include <mmsystem.h>

namespace {

// One process-wide counter for the keys of all locks.
std::atomic<DWORD> g_keyCounter{0};

DWORD EffectiveWait(DWORD ms) { return ms == CExecutionLock::kForever ? 0x7FFFFFFF : ms; }

}  // namespace

CExecutionLock::CExecutionLock() {
  m_semaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
}

CExecutionLock::~CExecutionLock() {
  HANDLE semaphore = m_semaphore.exchange(nullptr);
  if (semaphore) CloseHandle(semaphore);
  for (int round = 0; round < 200 && m_waiters.load() != 0; ++round) Sleep(10);
}

DWORD CExecutionLock::Lock(DWORD ms) {
  HANDLE semaphore = m_semaphore.load();
  if (!semaphore) return 0;
  ++m_waiters;
  DWORD result = WaitForSingleObject(semaphore, EffectiveWait(ms));
  --m_waiters;
  if (result == WAIT_TIMEOUT) {
    m_lastError = kTimeout;
    return 0;
  }
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
    m_lastError = kWaitFailed;
    return 0;
  }
  DWORD key = g_keyCounter.fetch_add(GetCurrentThreadId() + 1);
  if (key == 0) key = 1;
  // The semaphore is ours, so the key is 0 here; storing it by compare-exchange
  // keeps the key field consistent with Unlock's compare-exchange.
  DWORD expected = 0;
  if (!m_key.compare_exchange_strong(expected, key)) {
    // Only a release with a key that never belonged to us could get here.
    m_key = key;
  }
  m_lastError = kOk;
  return key;
}

BOOL CExecutionLock::Unlock(DWORD key) {
  // Key 0 names no acquisition. Matching it against a free lock (key field 0)
  // would release the semaphore of a thread that has just taken it but not yet
  // stored its key; so it releases nothing.
  if (key == 0) {
    if (m_key.load() == 0) return TRUE;
    m_lastError = kWrongKey;
    return FALSE;
  }
  DWORD expected = key;
  if (!m_key.compare_exchange_strong(expected, 0)) {
    m_lastError = kWrongKey;
    return FALSE;
  }
  if (HANDLE semaphore = m_semaphore.load()) ReleaseSemaphore(semaphore, 1, nullptr);
  return TRUE;
}

BOOL CExecutionLock::WaitWithMessagePump(HANDLE h, DWORD ms) {
  ms = EffectiveWait(ms);
  DWORD start = timeGetTime();
  for (;;) {
    DWORD elapsed = timeGetTime() - start;
    DWORD remaining = elapsed >= ms ? 0 : ms - elapsed;
    DWORD result =
        MsgWaitForMultipleObjectsEx(1, &h, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) {
      m_lastError = kOk;
      return TRUE;
    }
    if (result == WAIT_OBJECT_0 + 1) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          // Put it back for the caller's message loop and stop waiting.
          PostQuitMessage(static_cast<int>(msg.wParam));
          if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0) {
            m_lastError = kOk;
            return TRUE;
          }
          m_lastError = kWaitFailed;
          return FALSE;
        }
        DispatchMessageW(&msg);
        DWORD now = WaitForSingleObject(h, 0);
        if (now == WAIT_OBJECT_0 || now == WAIT_ABANDONED) {
          m_lastError = kOk;
          return TRUE;
        }
      }
      if (timeGetTime() - start > ms) {
        m_lastError = kTimeout;
        return FALSE;
      }
      continue;
    }
    m_lastError = result == WAIT_TIMEOUT ? kTimeout : kWaitFailed;
    return FALSE;
  }
}

CLockedCode::CLockedCode(CExecutionLock* lock, DWORD ms, BOOL lockNow) : m_lock(lock), m_key(0) {
  if (lockNow) Lock(ms);
}

CLockedCode::~CLockedCode() {
  Unlock();
  m_lock = nullptr;
}

BOOL CLockedCode::Lock(DWORD ms) {
  if (!m_lock || m_key != 0) return FALSE;
  m_key = m_lock->Lock(ms);
  return m_key != 0;
}

BOOL CLockedCode::Unlock() {
  DWORD key = m_key;
  m_key = 0;
  if (!key || !m_lock) return FALSE;
  return m_lock->Unlock(key);
}

DWORD CLockedCode::DetachKey() {
  if (!m_lock) return 0;
  DWORD key = m_key;
  m_key = 0;
  return key;
}
