#include "devicelink/serial/ModemLines.h"

#include <cstdio>

CPortModemLines::CPortModemLines(HANDLE port, HANDLE eventWait) : m_port(port), m_event(eventWait) {
  DWORD status;
  if (!GetCommModemStatus(m_port, &status) && GetLastError() == ERROR_NOT_SUPPORTED)
    m_supported = false;
}

bool CPortModemLines::IsCtsOn() {
  if (!m_supported) return true;
  DWORD status = 0;
  if (!GetCommModemStatus(m_port, &status)) {
    if (GetLastError() == ERROR_NOT_SUPPORTED) m_supported = false;
    return !m_supported;
  }
  return (status & MS_CTS_ON) != 0;
}

void CPortModemLines::SetDtr(bool on) {
  if (m_supported) EscapeCommFunction(m_port, on ? SETDTR : CLRDTR);
}

void CPortModemLines::SetRts(bool on) {
  if (m_supported) EscapeCommFunction(m_port, on ? SETRTS : CLRRTS);
}

void CPortModemLines::WaitCtsEvent(DWORD ms) {
  if (!m_supported) return;
  OVERLAPPED ov = {};
  ov.hEvent = m_event;
  ResetEvent(m_event);
  DWORD mask = 0;
  if (WaitCommEvent(m_port, &mask, &ov)) return;
  if (GetLastError() != ERROR_IO_PENDING) {
    Sleep(1);  // a driver that fails at once must not make this a busy loop
    return;
  }
  if (WaitForSingleObject(m_event, ms) != WAIT_OBJECT_0) {
    SetCommMask(m_port, EV_CTS);  // ends the pending wait
    DWORD n;
    GetOverlappedResult(m_port, &ov, &n, TRUE);
  }
}

CSidePortModemLines::CSidePortModemLines(unsigned com) {
  wchar_t name[32];
  swprintf(name, 32, L"\\\\.\\COM%u", com);
  m_port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  if (m_port == INVALID_HANDLE_VALUE) return;
  m_ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR);
}

CSidePortModemLines::~CSidePortModemLines() {
  if (m_port != INVALID_HANDLE_VALUE) CloseHandle(m_port);
  if (m_ev) CloseHandle(m_ev);
}

void CSidePortModemLines::Send(char c) {
  OVERLAPPED ov = {};
  ov.hEvent = m_ev;
  ResetEvent(m_ev);
  DWORD n = 0;
  if (!WriteFile(m_port, &c, 1, &n, &ov) && GetLastError() == ERROR_IO_PENDING)
    GetOverlappedResult(m_port, &ov, &n, TRUE);
}

// Takes the line changes waiting; with none, waits up to ms for the next.
// One change is applied at a time, so that an "off, on" pair that arrived
// together is seen as both edges. (Wine's serial driver does not return
// early from a read with the "return what is there" time-outs, so the queue
// length decides how much is read.)
DWORD CSidePortModemLines::Queued() {
  DWORD errors = 0;
  COMSTAT stat = {};
  return ClearCommError(m_port, &errors, &stat) ? stat.cbInQue : 0;
}

void CSidePortModemLines::Poll(DWORD ms) {
  if (m_pending.empty()) {
    DWORD want = Queued();
    if (want == 0 && ms == 0) return;
    if (want == 0) want = 1;
    char buf[64];
    if (want > sizeof(buf)) want = sizeof(buf);
    COMMTIMEOUTS to = {};
    to.ReadTotalTimeoutConstant = ms ? ms : 1;
    SetCommTimeouts(m_port, &to);
    OVERLAPPED ov = {};
    ov.hEvent = m_ev;
    ResetEvent(m_ev);
    DWORD n = 0;
    if (!ReadFile(m_port, buf, want, &n, &ov)) {
      if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(m_port, &ov, &n, TRUE)) n = 0;
    }
    m_pending.insert(m_pending.end(), buf, buf + n);
  }
  while (!m_pending.empty()) {
    const char c = m_pending.front();
    m_pending.pop_front();
    const bool was = m_cts;
    if (c == 'C') m_cts = true;
    if (c == 'c') m_cts = false;
    if (m_cts != was) {
      m_fresh = true;
      break;
    }
  }
}

// Every change is seen once: a state that a wait brought in is reported
// before the next change is taken.
bool CSidePortModemLines::IsCtsOn() {
  if (!m_fresh) Poll(0);
  m_fresh = false;
  return m_cts;
}
void CSidePortModemLines::SetDtr(bool on) { Send(on ? 'D' : 'd'); }
void CSidePortModemLines::SetRts(bool on) { Send(on ? 'R' : 'r'); }
void CSidePortModemLines::WaitCtsEvent(DWORD ms) {
  if (!m_fresh) Poll(ms);
}

// A CTS pulse that nobody took (the machine's readiness for a byte of a
// command given up) must not count as a machine that is ready for the next.
void CSidePortModemLines::Settle() {
  for (int round = 0; round < 1024; ++round) {  // bounded: a driver that reads nothing
    m_fresh = false;
    if (m_pending.empty() && Queued() == 0) return;
    Poll(0);
  }
  m_fresh = false;
}
