#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

// The last error of a port as its callers see it. The logging thread reads
// the line all the time; its own errors are kept apart, so that a caller's
// GetError() after a refused transfer still says why it was refused.
class CPortError {
 public:
  explicit CPortError(const std::atomic<DWORD>& logThreadId) : m_logThreadId(logThreadId) {}
  CPortError(const CPortError&) = delete;
  CPortError& operator=(const CPortError&) = delete;

  CPortError& operator=(uint8_t e) {
    Slot() = e;
    return *this;
  }
  operator uint8_t() const { return Slot().load(); }

 private:
  bool OnLogThread() const {
    const DWORD id = m_logThreadId.load();
    return id != 0 && id == GetCurrentThreadId();
  }
  std::atomic<uint8_t>& Slot() { return OnLogThread() ? m_logThread : m_caller; }
  const std::atomic<uint8_t>& Slot() const { return OnLogThread() ? m_logThread : m_caller; }

  const std::atomic<DWORD>& m_logThreadId;
  std::atomic<uint8_t> m_caller{0};
  std::atomic<uint8_t> m_logThread{0};
};
