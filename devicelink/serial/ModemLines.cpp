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

// Reads line changes for up to ms; returns after the first batch.
void CSidePortModemLines::Poll(DWORD ms) {
  COMMTIMEOUTS to = {};
  to.ReadIntervalTimeout = MAXDWORD;
  to.ReadTotalTimeoutMultiplier = MAXDWORD;
  to.ReadTotalTimeoutConstant = ms ? ms : 1;
  SetCommTimeouts(m_port, &to);
  char buf[64];
  OVERLAPPED ov = {};
  ov.hEvent = m_ev;
  ResetEvent(m_ev);
  DWORD n = 0;
  if (!ReadFile(m_port, buf, sizeof(buf), &n, &ov)) {
    if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(m_port, &ov, &n, TRUE)) n = 0;
  }
  for (DWORD i = 0; i < n; ++i) {
    if (buf[i] == 'C') m_cts = true;
    if (buf[i] == 'c') m_cts = false;
  }
}

bool CSidePortModemLines::IsCtsOn() {
  Poll(0);
  return m_cts;
}
void CSidePortModemLines::SetDtr(bool on) { Send(on ? 'D' : 'd'); }
void CSidePortModemLines::SetRts(bool on) { Send(on ? 'R' : 'r'); }
void CSidePortModemLines::WaitCtsEvent(DWORD ms) { Poll(ms); }
