/*
 * Moves 256-byte blocks between the host and a device on a serial port, and finds out which port
 * type is in use. ReadBlock and WriteBlock take the port with BeginTransfer, pick the protocol by
 * m_portType, pass a successful block to AfterStore and let go with EndTransfer. Types 1 to 3 send
 * byte by byte under CTS and DTR, 4 and 7 use binary commands, 5 and 6 exchange tagged frames
 * through Pro2Exchange. The protocols share m_buf, m_rxIndex, the bytes fetched ahead and the
 * timestamps that pace commands, so transfers must not interleave.
 */
#include "devicelink/serial/Z4Com.h"

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "devicelink/serial/LineSettings.h"

namespace {

// The process priority class is shared by every port: the first handshake
// transfer raises it, the last one to end restores it.
struct ProcessPriority {
  CRITICAL_SECTION cs;
  int users = 0;
  DWORD saved = NORMAL_PRIORITY_CLASS;
  ProcessPriority() { InitializeCriticalSection(&cs); }
  void Raise() {
    EnterCriticalSection(&cs);
    // The class is saved on the step from 0 to 1 users. Saved again by a second user it would be
    // the realtime class, and the last Restore would leave the process there.
    if (users++ == 0) {
      saved = GetPriorityClass(GetCurrentProcess());
      SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
    }
    LeaveCriticalSection(&cs);
  }
  void Restore() {
    EnterCriticalSection(&cs);
    // With two ports at work the count goes 2, 1, 0 and the class is set back at 0. The users > 0
    // test makes a Restore without a Raise do nothing.
    if (users > 0 && --users == 0) SetPriorityClass(GetCurrentProcess(), saved);
    LeaveCriticalSection(&cs);
  }
};
ProcessPriority& Priority() {
  static ProcessPriority p;
  return p;
}

// FILETIME counts steps of 100 ns, so dividing by 10,000,000 gives whole seconds: 25,000,000 steps
// become 2.
int64_t NowSeconds() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  return int64_t(u.QuadPart / 10000000ull);
}

// Unsigned subtraction stays right when timeGetTime wraps after about 49.7 days: since =
// 0xFFFFFFF0 and now = 0x10 give 32 ms. Comparing raw timestamps with < would fail there.
DWORD Elapsed(DWORD since) {
  return timeGetTime() - since;
}

}  // namespace

Z4_COM::Z4_COM(unsigned com) : m_com(com), m_image(new CDeviceImage), m_translator(*m_image, 0) {
  // The waits in this class go down to 1 ms, so the system timer is asked for 1 ms steps. The
  // destructor's timeEndPeriod(1) must pair with this call.
  timeBeginPeriod(1);
  m_lastIo = m_lastWriteCmd = timeGetTime();
  m_identTime = m_lastIo - 5000;
  m_lastRx = m_lastEvent = m_lastIo;
}

// The first Close ends logging but leaves the port open if logging mode persists. The forced Close
// comes after ReapLogThread, so the handle is not taken from under the logging thread.
Z4_COM::~Z4_COM() {
  Close(TRUE, FALSE);
  StopPro2Log();
  ReapLogThread();
  if (m_port) Close(FALSE, TRUE);
  FreeQueue();
  timeEndPeriod(1);
}

// Takes the port for this thread, or raises the depth if the thread has it already; each success
// needs its own UnlockPort. A key of 0 from m_portLock means the lock was not obtained.
BOOL Z4_COM::LockPort(DWORD ms) {
  const DWORD me = GetCurrentThreadId();
  // This test needs no lock: a thread's own id can have been stored here by that thread alone.
  if (m_portOwner.load() == me) {
    ++m_portDepth;
    return TRUE;
  }
  DWORD key = m_portLock.Lock(ms);
  if (!key) return FALSE;
  m_portKey = key;
  m_portOwner = me;
  m_portDepth = 1;
  return TRUE;
}

void Z4_COM::UnlockPort() {
  if (m_portOwner.load() != GetCurrentThreadId() || --m_portDepth > 0) return;
  // Key and owner are cleared before the lock is released. Done afterwards, this could wipe the
  // values the next owner has just stored.
  const DWORD key = m_portKey;
  m_portKey = 0;
  m_portOwner = 0;
  m_portLock.Unlock(key);
}

// A port that is open already just gets the line settings of the current m_portType, which lets
// detection go from one type to the next on the same handle.
BOOL Z4_COM::Open() {
  if (m_port) return ApplyLineSettings();
  wchar_t name[32];
  // Without the device prefix Windows would not find ports from COM10 upwards by name.
  swprintf(name, 32, L"\\\\.\\COM%u", m_com);
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Access denied is what Windows reports when the port is in use elsewhere, so the type is kept
    // for a later try; other failures clear it.
    if (GetLastError() != ERROR_ACCESS_DENIED) m_portType = 0;
    return FALSE;
  }
  // Only RS-232 ports; test the call's result, not a field it may have filled.
  COMMPROP prop = {};
  COMMCONFIG cfg = {};
  cfg.dwSize = sizeof(cfg);
  DWORD size = sizeof(cfg);
  bool rs232 = (GetCommConfig(h, &cfg, &size) && cfg.dwProviderSubType == PST_RS232) ||
               (GetCommProperties(h, &prop) && prop.dwProvSubType == PST_RS232);
  if (!rs232) {
    CloseHandle(h);
    m_portType = 0;
    return FALSE;
  }
  m_port = h;
  // Overlapped transfers need manual-reset events, which are reset before each use. All reads
  // share m_evRead, so two reads must not run at once.
  m_evRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_evWrite = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_evWait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A side port set on this object goes before the shared table. If it cannot be used, the port's
  // own modem lines serve instead.
  const unsigned sidePort = m_sidePort ? m_sidePort : SidePortFor(m_com);
  if (sidePort) {
    auto side = std::make_unique<CSidePortModemLines>(sidePort);
    if (side->Ok()) m_lines = std::move(side);
  }
  if (!m_lines) m_lines = std::make_unique<CPortModemLines>(m_port, m_evWait);
  if (!ApplyLineSettings()) {
    Close(FALSE, TRUE);
    return FALSE;
  }
  return TRUE;
}

namespace {
std::mutex g_sidePortLock;
std::map<unsigned, unsigned> g_sidePorts;
}  // namespace

// A sideCom of 0 removes the entry, matching the 0 that SidePortFor returns for none. A port that
// is open keeps its present modem lines; the change counts from the next real opening.
void Z4_COM::SetLineSidePortFor(unsigned com, unsigned sideCom) {
  std::lock_guard<std::mutex> lock(g_sidePortLock);
  if (sideCom)
    g_sidePorts[com] = sideCom;
  else
    g_sidePorts.erase(com);
}

unsigned Z4_COM::SidePortFor(unsigned com) {
  std::lock_guard<std::mutex> lock(g_sidePortLock);
  auto it = g_sidePorts.find(com);
  return it == g_sidePorts.end() ? 0 : it->second;
}

// Applies speed, flow control and timeouts for m_portType; a type without settings leaves the line
// as it is. In both cases the buffers are then emptied and the next command is paced as a first
// one.
BOOL Z4_COM::ApplyLineSettings() {
  Z4LineSettings s;
  if (LineSettingsFor(m_portType, s)) {
    if (s.setupQueues && !SetupComm(m_port, 1024, 1024)) return FALSE;
    DCB dcb = {};
    dcb.DCBlength = sizeof(dcb);
    // The current state is read first so that fields not set below, such as the XON and XOFF
    // limits, keep the driver's values.
    if (!GetCommState(m_port, &dcb)) return FALSE;
    dcb.BaudRate = s.baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    // With the start bit this makes 11 bits a byte, about 1.15 ms at 9600 baud. The wire time in
    // Pro2Exchange counts on the same 11 bits.
    dcb.StopBits = TWOSTOPBITS;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = s.ctsFlow;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = s.dtrEnable ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = s.rtsHandshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(m_port, &dcb)) return FALSE;
    const DWORD mult = TimeoutMultiplier(s.baud);
    COMMTIMEOUTS to = {};
    to.ReadIntervalTimeout = s.readInterval;
    to.ReadTotalTimeoutMultiplier = mult;
    to.ReadTotalTimeoutConstant = s.readTotalConstant;
    to.WriteTotalTimeoutMultiplier = mult;
    to.WriteTotalTimeoutConstant = s.writeTotalConstant;
    if (!SetCommTimeouts(m_port, &to)) return FALSE;
    // SetCommTimeouts replaces the whole set, so the write values are kept here for
    // SetReadTimeouts to hand back when just the read side changes.
    m_writeTotalConstant = s.writeTotalConstant;
    m_writeMultiplier = mult;
    m_readInterval = s.readInterval;
  }
  if (!SetCommMask(m_port, EV_CTS)) return FALSE;
  m_firstCommand = true;
  m_afterState = false;
  NoteIo();
  Purge();
  return TRUE;
}

void Z4_COM::Close(BOOL stopLogging, BOOL force) {
  if (!force) {
    if (stopLogging) StopPro2Log();
    if (m_loggingMode) return;  // the logging link keeps the port
  }
  if (!m_port) return;
  Purge();
  // The modem-line object may work on m_port and m_evWait, so DTR is lowered and the object
  // destroyed while both are still open.
  if (m_lines) m_lines->SetDtr(false);
  m_lines.reset();
  CloseHandle(m_port);
  CloseHandle(m_evRead);
  CloseHandle(m_evWrite);
  CloseHandle(m_evWait);
  m_port = m_evRead = m_evWrite = m_evWait = nullptr;
  // The type is lost on closing; a caller that wants to reopen must set m_portType first, as
  // DetectPro2 does.
  m_portType = 0;
  m_readInterval = 0;
  m_writeMultiplier = 0;
  m_selectIdentValid = false;
}

void Z4_COM::Purge() {
  if (m_port) PurgeComm(m_port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  // Bytes fetched ahead and a half-built frame must go with the driver's queues, or the next
  // answer would start with old data. PurgeReceive leaves m_frames alone, so Pro2Exchange resets
  // it separately.
  m_aheadPos = m_aheadLen = 0;
  m_frames.Reset();
}

// Drops what was received (the send queue is left alone).
void Z4_COM::PurgeReceive() {
  if (m_port) PurgeComm(m_port, PURGE_RXABORT | PURGE_RXCLEAR);
  m_aheadPos = m_aheadLen = 0;
  if (m_lines) m_lines->Settle();
}

// Each TRUE must be matched by one EndTransfer on the same thread; after FALSE nothing is held and
// none is due.
BOOL Z4_COM::BeginTransfer(DWORD timeout) {
  if (!m_port) {
    m_error = Z4_ERR_NOT_INITIALIZED;
    return FALSE;
  }
  if (!LockPort(timeout)) {
    m_error = Z4_ERR_TIMEOUT;
    return FALSE;
  }
  // Nested transfers do not raise the priorities again, as the thread priority saved then would be
  // the raised one.
  if (m_portDepth == 1 && IsHandshakePort(m_portType) && !m_raised) {
    Priority().Raise();
    m_oldThreadPriority = GetThreadPriority(GetCurrentThread());
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    m_raised = true;
  }
  return TRUE;
}

BOOL Z4_COM::EndTransfer(BOOL result) {
  // m_raised decides here rather than the port type, which a transfer may have changed. The
  // priorities go back before the unlock because m_raised and m_oldThreadPriority belong to the
  // holder of the port.
  if (m_portDepth == 1 && m_raised) {
    SetThreadPriority(GetCurrentThread(), m_oldThreadPriority);
    Priority().Restore();
    m_raised = false;
  }
  UnlockPort();
  return result;
}

// m_readInterval is left alone, so a caller must set it to match, or ReadByte will compare its
// time with an outdated value.
BOOL Z4_COM::SetReadTimeouts(DWORD interval, DWORD multiplier, DWORD constant, DWORD writeMultiplier) {
  COMMTIMEOUTS to = {};
  to.ReadIntervalTimeout = interval;
  to.ReadTotalTimeoutMultiplier = multiplier;
  to.ReadTotalTimeoutConstant = constant;
  to.WriteTotalTimeoutMultiplier = writeMultiplier;
  to.WriteTotalTimeoutConstant = m_writeTotalConstant;
  if (!SetCommTimeouts(m_port, &to)) return FALSE;
  m_writeMultiplier = writeMultiplier;
  return TRUE;
}

BOOL Z4_COM::GetTimeouts(COMMTIMEOUTS& out) const {
  return m_port && GetCommTimeouts(m_port, &out);
}

// One overlapped transfer: bytes moved, or -1 for an invalid handle. A read
// takes the bytes already fetched ahead first.
int Z4_COM::Transfer(bool write, uint8_t* buffer, DWORD count) {
  if (!m_port) return -1;
  DWORD taken = 0;
  if (!write) {
    // If 40 of 257 bytes were fetched ahead, the driver is asked for the other 217. A read that
    // times out still completes, with fewer bytes, so callers must compare the count.
    taken = TakeAhead(buffer, count);
    if (taken == count) return int(taken);
  }
  OVERLAPPED ov = {};
  ov.hEvent = write ? m_evWrite : m_evRead;
  ResetEvent(ov.hEvent);
  DWORD n = 0;
  BOOL ok = write ? WriteFile(m_port, buffer, count, &n, &ov)
                  : ReadFile(m_port, buffer + taken, count - taken, &n, &ov);
  if (!ok) {
    DWORD e = GetLastError();
    if (e == ERROR_INVALID_HANDLE) return taken ? int(taken) : -1;
    if (e != ERROR_IO_PENDING) return int(taken);
    // Waits without a limit of its own, since ov and the buffer must outlive the transfer; the
    // port's timeouts are what end it.
    if (!GetOverlappedResult(m_port, &ov, &n, TRUE)) return int(taken);
  }
  return int(taken + n);
}

// Hands out the bytes between m_aheadPos and m_aheadLen. With 10 held, a request for 4 leaves 6 at
// position 4; when the last is taken both go to 0 and FetchAhead may fill again.
DWORD Z4_COM::TakeAhead(uint8_t* out, DWORD count) {
  DWORD n = DWORD(m_aheadLen - m_aheadPos);
  if (n > count) n = count;
  if (n) std::memcpy(out, m_ahead + m_aheadPos, n);
  m_aheadPos += n;
  if (m_aheadPos == m_aheadLen) m_aheadPos = m_aheadLen = 0;
  return n;
}

// Fetches the bytes the driver holds already in one read, so that a block
// read byte by byte costs one system call per burst, not one per byte.
void Z4_COM::FetchAhead() {
  if (m_aheadLen != m_aheadPos || !m_port) return;
  DWORD errors = 0;
  COMSTAT stat = {};
  if (!ClearCommError(m_port, &errors, &stat) || stat.cbInQue == 0) return;
  // No more is asked for than the driver reports as waiting, so the read is met from its queue and
  // need not wait for the line.
  DWORD want = stat.cbInQue < sizeof(m_ahead) ? stat.cbInQue : DWORD(sizeof(m_ahead));
  OVERLAPPED ov = {};
  ov.hEvent = m_evRead;
  ResetEvent(ov.hEvent);
  DWORD n = 0;
  if (!ReadFile(m_port, m_ahead, want, &n, &ov)) {
    if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(m_port, &ov, &n, TRUE)) n = 0;
  }
  m_aheadPos = 0;
  m_aheadLen = n;
}

// Bytes that came within a read's time count even when this thread was late
// to see the read complete (a busy machine): the driver holds them still.
DWORD Z4_COM::TakeHeld(uint8_t* out, DWORD count) {
  DWORD have = 0;
  while (have < count) {
    FetchAhead();
    const DWORD n = TakeAhead(out + have, count - have);
    if (n == 0) break;
    have += n;
  }
  return have;
}

// Stores one byte at m_buf[m_rxIndex] and moves the index on, so a caller that looks at m_buf[0]
// must set the index to 0 first. A byte already received is taken at once; otherwise the wait is
// up to t ms.
BOOL Z4_COM::ReadByte(DWORD t) {
  if (m_rxIndex >= sizeof(m_buf)) m_rxIndex = 0;
  if (TakeHeld(m_buf + m_rxIndex, 1) == 1) {
    ++m_rxIndex;
    m_error = 0;
    return TRUE;
  }
  // Setting timeouts costs a system call, so it is done when the time differs from the last one: a
  // run of ReadByte(61) sets them once.
  if (m_readInterval != t) {
    // The write side keeps the line's time per byte: with none, a write may
    // take only the bare constant (55 ms at 9600 baud), and a Protocol 2
    // block write, about 280 ms on the wire, could never complete.
    SetReadTimeouts(0, 0, t, m_writeMultiplier);
    m_readInterval = t;
  }
  int n = 0;
  if (m_port) {
    // DTR is raised while the read waits: it asks the machine for its byte.
    OVERLAPPED ov = {};
    ov.hEvent = m_evRead;
    ResetEvent(ov.hEvent);
    DWORD got = 0;
    if (ReadFile(m_port, m_buf + m_rxIndex, 1, &got, &ov)) {
      n = int(got);
    } else if (GetLastError() == ERROR_IO_PENDING) {
      if (m_lines) m_lines->SetDtr(true);
      if (GetOverlappedResult(m_port, &ov, &got, TRUE)) n = int(got);
      if (m_lines) m_lines->SetDtr(false);
    }
  }
  if (n != 1) n = int(TakeHeld(m_buf + m_rxIndex, 1));
  if (n == 1) {
    ++m_rxIndex;
    m_error = 0;
    return TRUE;
  }
  m_error = Z4_ERR_TIMEOUT;
  return FALSE;
}

int Z4_COM::ReadN(uint8_t* buffer, DWORD count, BOOL report) {
  if (m_lines) m_lines->SetDtr(true);
  int n = Transfer(false, buffer, count);
  if (n < 0) return -1;
  if (DWORD(n) == count) return n;
  if (report) m_error = Z4_ERR_READ;
  return 0;
}

// The limit t covers the whole block, not each byte: when 150 of 400 ms are spent, the next pass
// may wait 250.
BOOL Z4_COM::ReadExact(DWORD count, DWORD t) {
  const DWORD start = timeGetTime();
  DWORD have = 0;
  while (have < count) {
    DWORD spent = Elapsed(start);
    if (spent >= t) break;
    SetReadTimeouts(0, 0, t - spent, m_writeMultiplier);
    // The timeouts no longer match what ReadByte set, and 0 makes its next call with a non-zero
    // time set them anew.
    m_readInterval = 0;
    if (m_rxIndex + (count - have) > sizeof(m_buf)) break;
    int n = Transfer(false, m_buf + m_rxIndex, count - have);
    if (n <= 0) break;
    have += DWORD(n);
    m_rxIndex = uint16_t(m_rxIndex + n);
  }
  if (have < count && m_rxIndex + (count - have) <= sizeof(m_buf)) {
    const DWORD n = TakeHeld(m_buf + m_rxIndex, count - have);
    have += n;
    m_rxIndex = uint16_t(m_rxIndex + n);
  }
  if (have == count) return TRUE;
  m_error = Z4_ERR_TIMEOUT;
  return FALSE;
}

int Z4_COM::WriteN(const uint8_t* buffer, DWORD count) {
  int n = Transfer(true, const_cast<uint8_t*>(buffer), count);
  if (n < 0) return -1;
  if (DWORD(n) == count) return n;
  m_error = Z4_ERR_WRITE;
  return 0;
}

// Sends from the current m_rxIndex and does not move it, so callers reset the index before filling
// m_buf.
BOOL Z4_COM::WriteBuf(DWORD count) {
  int n = WriteN(m_buf + m_rxIndex, count);
  if (n == int(count)) return TRUE;
  m_error = Z4_ERR_TIMEOUT;
  return FALSE;
}

BOOL Z4_COM::WriteRead(uint8_t* out, DWORD outCount, const uint8_t* in, DWORD inCount) {
  // The lengths tell the direction: 265 bytes out and 3 back is a write, 6 out and 259 back a
  // read. Writes are kept 6 ms apart, so one that comes 2 ms after the last sleeps for 4.
  const bool writeCommand = inCount > outCount;
  if (writeCommand) {
    DWORD since = Elapsed(m_lastWriteCmd);
    if (since < 6) Sleep(6 - since);
  }
  Z4LineSettings s;
  if (LineSettingsFor(m_portType, s)) {
    const DWORD mult = TimeoutMultiplier(s.baud);
    SetReadTimeouts(s.readInterval, mult, s.readTotalConstant, mult);
    m_readInterval = s.readInterval;
  }
  const DWORD start = timeGetTime();
  BOOL ok = FALSE;
  do {
    m_error = 0;
    int w = Transfer(true, const_cast<uint8_t*>(in), inCount);
    if (w != int(inCount)) {
      Purge();
      m_error = Z4_ERR_WRITE;
      // In a do-while loop, continue goes to the test at the bottom. A failed attempt is therefore
      // repeated only if less than 100 ms have passed since the first began.
      continue;
    }
    DWORD have = 0;
    while (have < outCount) {
      int r = Transfer(false, out + have, outCount - have);
      if (r <= 0) break;
      have += DWORD(r);
    }
    if (have != outCount) have += TakeHeld(out + have, outCount - have);
    if (have != outCount) {
      Purge();
      m_error = Z4_ERR_READ;
      continue;
    }
    ok = TRUE;
  } while (!ok && Elapsed(start) < 100);
  NoteIo();
  if (writeCommand) m_lastWriteCmd = timeGetTime();
  return ok;
}

BOOL Z4_COM::IsCtsOn() {
  return m_lines ? m_lines->IsCtsOn() : TRUE;
}

// The level is tested before the wait, so a line already in the wanted state returns TRUE even
// with t = 0. It is tested again after each wake-up, which does not prove the level by itself.
BOOL Z4_COM::WaitForCts(DWORD t, BOOL on) {
  const DWORD start = timeGetTime();
  for (;;) {
    if (bool(IsCtsOn()) == bool(on)) return TRUE;
    DWORD spent = Elapsed(start);
    if (spent >= t) break;
    m_lines->WaitCtsEvent(t - spent);
  }
  m_error = Z4_ERR_COM_TIMEOUT;
  return FALSE;
}

// Sends one byte once CTS is on, then gives CTS 2 ms to drop, so the next call does not take the
// same level for a new go-ahead. If no drop is seen, 1 ms of sleep stands in, and the error left
// by that wait is cleared on success.
BOOL Z4_COM::SendByte() {
  if (!WaitForCts(31, TRUE)) return FALSE;
  int n = WriteN(m_buf + m_rxIndex, 1);
  if (!LinesSupported() || !WaitForCts(2, FALSE)) Sleep(1);
  if (n == 1) {
    ++m_rxIndex;
    m_error = 0;
    return TRUE;
  }
  m_error = Z4_ERR_TIMEOUT;
  return FALSE;
}

// Sleeps for what remains of the pause since the last I/O: a first command on type 2 that comes
// 100 ms after it waits 155 more.
void Z4_COM::Pace() {
  DWORD wait = 5;
  if (m_afterState) wait = 255;
  if (m_firstCommand &&
      (m_portType == 2 || m_portType == 3 || (m_portType == 1 && m_image->Firmware() < 120)))
    wait = 255;
  DWORD since = Elapsed(m_lastIo);
  if (since < wait) Sleep(wait - since);
  // A successful block transfer clears this flag again, so a command that follows a failed one
  // gets the long pause.
  m_firstCommand = true;
  m_afterState = false;
}

// Opens a block transfer on types 1 to 3: wake-up bytes from the machine, four command bytes to
// it, then its answer. TRUE means ACK, with m_rxIndex at 0 and the block next on the line. Answers
// that AnswerRepeats accepts start another attempt, as does silence from a kind 52 device within 3
// seconds of a write.
BOOL Z4_COM::StartBlockCommand(uint8_t network, uint8_t node, uint8_t channel, uint8_t block) {
  if (!m_port || !IsHandshakePort(m_portType)) {
    m_error = Z4_ERR_NOT_INITIALIZED;
    return FALSE;
  }
  // The link left by a write's second ACK lasts 32 ms; after that CTS is looked at again.
  if (Elapsed(m_lastIo) > 32) m_linked = false;
  uint8_t answer = 0;
  for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
    m_rxIndex = 0;
    Pace();
    m_commandStart = timeGetTime();
    PurgeReceive();
    m_secondAnswer = 0;
    NoteIo();
    m_lines->SetDtr(false);
    bool wake = true;
    // When CTS comes on with DTR low, type 2 skips the wake-up and sends its command directly, and
    // type 3 is given up during detection. Type 1 pauses and purges once more and then reads the
    // wake-up as usual.
    if (!m_linked && WaitForCts(31, TRUE)) {
      if (m_detecting && m_portType == 3) {
        m_error = m_secondAnswer = Z4_ERR_NO_BOOSTER;
        return FALSE;
      }
      if (m_portType != 1) {
        wake = false;
      } else {
        Pace();
        PurgeReceive();
        NoteIo();
        m_lines->SetDtr(false);
      }
    }
    if (wake) {
      m_rxIndex = 0;
      if (!ReadByte(m_portType == 3 ? 60 : 310)) {
        if (m_deviceKind == 52 && Elapsed(m_lastWriteCmd) < 3000) continue;
        m_error = m_portType == 3 ? Z4_ERR_NO_BOOSTER : Z4_ERR_NO_Z4_AMP;
        return FALSE;
      }
      uint8_t first = m_buf[0], second = 0;
      bool hasSecond = true;
      // On a linked port the wake-up may be a single 0x0A. It is completed to the pair ACK, 0x0A,
      // so that CheckWakeup can judge both cases alike.
      if (m_linked && first == 0x0A) {
        first = kAck;
        second = 0x0A;
      } else {
        hasSecond = ReadByte(61);
        second = m_buf[1];
      }
      m_linked = false;
      WakeupCheck w = CheckWakeup(m_portType, first, hasSecond, second);
      if (w.result != WakeupResult::Ok) {
        m_error = hasSecond || first != kAck ? w.error : uint8_t(m_portType == 3 ? 15 : 8);
        if (w.secondAnswer) m_secondAnswer = w.secondAnswer;
        return FALSE;
      }
    }
    const uint8_t cmd[4] = {network, node, channel, block};
    for (int i = 0; i < 4; ++i) {
      m_rxIndex = 0;
      m_buf[0] = cmd[i];
      if (!SendByte()) return FALSE;
    }
    m_rxIndex = 0;
    if (!ReadByte(61)) {
      if (m_deviceKind == 52 && Elapsed(m_lastWriteCmd) < 3000) continue;
      return FALSE;
    }
    answer = m_buf[0];
    if (answer == kAck) {
      m_secondAnswer = 0;
      m_rxIndex = 0;
      return TRUE;
    }
    if (AnswerHasTrailer(m_portType, answer)) {
      // Such an answer is followed by two more bytes, which are read off so that they are not
      // taken for the next reply.
      ReadByte(61);
      ReadByte(61);
      // DetectPortType takes this 8 as the sign of a type 3 port.
      if (m_portType == 2 && network == 0 && answer == 0x17 && !wake) m_secondAnswer = 8;
    }
    if (!AnswerRepeats(answer)) break;
  }
  m_error = HandshakeAnswerError(m_portType, answer);
  return FALSE;
}

// The signed difference holds across the timer's wrap: a deadline of 0xFFFFFFF0 seen at 0x10 gives
// 32, so it has passed; the reverse gives -32.
BOOL Z4_COM::Deadline(DWORD deadline) const {
  return LONG(timeGetTime() - deadline) >= 0;
}

// Reads 256 bytes and their sum with 61 ms for each, and copies to out after the sum has matched.
// The block number's top bit gives the direction: block 24 is sent as 0x18 here and as 0x98 in
// WriteHandshake.
BOOL Z4_COM::ReadHandshake(const Z4_DEV_ADDR& a, uint8_t* out, DWORD start) {
  if (!StartBlockCommand(a.network, a.node, a.channel, uint8_t(a.block & 0x7F))) return FALSE;
  m_rxIndex = 0;
  for (int i = 0; i < 257; ++i) {
    if (Elapsed(start) > a.timeLimit) {
      m_error = Z4_ERR_TIMEOUT;
      return FALSE;
    }
    if (!ReadByte(61)) return FALSE;
  }
  if (Sum8(m_buf, 256) != m_buf[256]) {
    m_error = (m_portType == 3 && m_buf[256] == 12) ? Z4_ERR_BOOSTER_INCOMPATIBLE : Z4_ERR_CHECKSUM;
    return FALSE;
  }
  // A device that answers this fast is the front port (the time counts
  // from the command, after the pacing pause).
  if ((m_portType == 2 || m_portType == 3) && Elapsed(m_commandStart) < 300) m_portType = 1;
  std::memcpy(out, m_buf, 256);
  return TRUE;
}

// Sends the block and its sum, then waits for ACK. If a byte cannot be sent, or the second reply
// is not ACK, the whole command is repeated; a.timeLimit, counted from start, bounds the repeats.
BOOL Z4_COM::WriteHandshake(const Z4_DEV_ADDR& a, const uint8_t* data, DWORD start) {
  for (;;) {
    if (!StartBlockCommand(a.network, a.node, a.channel, uint8_t(a.block | 0x80))) return FALSE;
    const DWORD cmdStart = m_commandStart;
    bool sent = true;
    for (int i = 0; i < 257 && sent; ++i) {
      if (Elapsed(start) > a.timeLimit) {
        m_error = Z4_ERR_TIMEOUT;
        return FALSE;
      }
      m_rxIndex = 0;
      m_buf[0] = i < 256 ? data[i] : Sum8(data, 256);
      sent = SendByte();
    }
    if (!sent) continue;
    m_rxIndex = 0;
    if (!ReadByte(61)) return FALSE;
    if (m_buf[0] != kAck) {
      m_error = Z4_ERR_CHECKSUM;
      return FALSE;
    }
    if (m_portType == 2 || m_portType == 3) {
      // A slow ACK ends the write on types 2 and 3. One within 299 ms of the command marks the
      // port as type 1, where a second ACK follows and must be read.
      if (Elapsed(cmdStart) > 299) return TRUE;
      m_portType = 1;
    }
    m_rxIndex = 0;
    if (!ReadByte(61)) return FALSE;
    if (m_buf[0] == kAck) {
      m_linked = true;
      return TRUE;
    }
    Sleep(32);
  }
}

// Sends the USB framing's 4-byte command and waits for the machine's ACK.
BOOL Z4_COM::SendUsbCommand(uint8_t block, bool write) {
  m_rxIndex = 0;
  BuildType7Command(block, write, m_buf);
  Purge();
  if (!WriteBuf(4)) return FALSE;
  m_rxIndex = 0;
  if (!ReadByte(61)) return FALSE;
  if (m_buf[0] != kAck) {
    m_error = Z4_ERR_INVALID_RETURN;
    return FALSE;
  }
  return TRUE;
}

BOOL Z4_COM::ReadUsb(const Z4_DEV_ADDR& a, uint8_t* out) {
  if (!SendUsbCommand(a.block, false)) return FALSE;
  m_rxIndex = 0;
  if (!ReadExact(257, 400)) return FALSE;
  if ((m_error = CheckBlockWithSum8(m_buf)) != 0) return FALSE;
  if ((a.block & 0x7F) == 24) AdjustType7IdentBlock(m_buf);
  std::memcpy(out, m_buf, 256);
  NoteIo();
  return TRUE;
}

BOOL Z4_COM::WriteUsb(const Z4_DEV_ADDR& a, const uint8_t* data) {
  if (!SendUsbCommand(a.block, true)) return FALSE;
  // m_buf can be filled only now, because SendUsbCommand builds its command and receives the ACK
  // in the same buffer.
  std::memcpy(m_buf, data, 256);
  m_buf[256] = Sum8(data, 256);
  m_rxIndex = 0;
  if (!WriteBuf(257)) return FALSE;
  m_rxIndex = 0;
  if (!ReadByte(350)) {
    m_error = Z4_ERR_TIMEOUT;
    return FALSE;
  }
  if (m_buf[0] != kAck) {
    m_error = Z4_ERR_CHECKSUM;
    return FALSE;
  }
  NoteIo();
  m_lastWriteCmd = timeGetTime();
  return TRUE;
}

BOOL Z4_COM::ReadOrbit(const Z4_DEV_ADDR& a, uint8_t* out) {
  if (a.page != kGroupKeep) m_image->SetSelectedGroup(a.page);
  // The code is a page to ask for, kType4ZeroBlock for a block answered with zeros and no traffic,
  // or an error in the low byte under a set top bit: 0x8005 would give error 5.
  uint16_t code = BlockCommandCode(a, m_image->SelectedGroup());
  if (code == kType4ZeroBlock) {
    std::memset(out, 0, 256);
    return TRUE;
  }
  if (code & 0x8000) {
    m_error = uint8_t(code);
    return FALSE;
  }
  uint8_t req[6], answer[259];
  BuildType4Frame(code, nullptr, req);
  if (!WriteRead(answer, sizeof(answer), req, sizeof(req))) return FALSE;
  if ((m_error = CheckType4ReadAnswer(req, answer)) != 0) return FALSE;
  std::memcpy(out, answer, 256);
  if ((a.block & 0x7F) == 24)
    CompleteOrbitIdentBlock(out, m_image->SelectedGroup(), OrbitClockOffset(m_probe, a.node, a.channel));
  return TRUE;
}

BOOL Z4_COM::WriteOrbit(const Z4_DEV_ADDR& a, const uint8_t* data) {
  if (a.page != kGroupKeep) m_image->SetSelectedGroup(a.page);
  uint16_t code = BlockCommandCode(a, m_image->SelectedGroup());
  if (code == kType4ZeroBlock) return TRUE;
  if (code & 0x8000) {
    m_error = uint8_t(code);
    return FALSE;
  }
  if ((a.block & 0x7F) == 24) {
    // The identification block is the program's view only: nothing is sent.
    uint8_t copy[256];
    std::memcpy(copy, data, 256);
    m_image->SetSelectedGroup(copy[192]);
    PrepareOrbitIdentWrite(copy, OrbitClockOffset(m_probe, a.node, a.channel));
    return TRUE;
  }
  uint8_t frame[265], answer[3];
  // In a frame the top bit marks a write, so it is set after the test that reads it as an error.
  BuildType4Frame(uint16_t(code | 0x8000), data, frame);
  if (!WriteRead(answer, 3, frame, sizeof(frame))) return FALSE;
  // The Orbit answers a write of its probe page with 0, as it does the
  // probe itself: a whole image (raw pages 0-8191) passes through it.
  const uint8_t last = code == kOrbitProbeReadPage ? 0 : kAck;
  return (m_error = CheckType4WriteAnswer(frame, answer, last)) == 0;
}

// Writes 256 pseudo-random bytes to one probe page and reads another into m_probe, which later
// gives OrbitClockOffset its input. A write that is not answered as expected means no type 4
// device.
BOOL Z4_COM::ProbeType4() {
  if (!m_port) return FALSE;
  Purge();
  srand(GetTickCount());
  uint8_t data[256], frame[265], answer[3];
  for (uint8_t& b : data) b = uint8_t(rand());
  BuildType4Frame(kOrbitProbeWritePage, data, frame);
  if (!WriteRead(answer, 3, frame, sizeof(frame)) || CheckType4WriteAnswer(frame, answer, 0) != 0) {
    m_error = Z4_ERR_NO_BOOSTER;
    return FALSE;
  }
  uint8_t req[6], block[259];
  BuildType4Frame(kOrbitProbeReadPage, nullptr, req);
  if (!WriteRead(block, sizeof(block), req, sizeof(req))) return FALSE;
  if ((m_error = CheckType4ReadAnswer(req, block)) != 0) return FALSE;
  std::memcpy(m_probe, block, 256);
  return TRUE;
}

// Feeds bytes to m_frames until an answer is complete, passing event frames on to OnEventFrame
// meanwhile. With a null answer it just listens: it returns TRUE after one event, and silence sets
// no new error of its own beyond ReadByte's.
BOOL Z4_COM::ReadFrame(uint8_t* answer, size_t size, DWORD timeout) {
  if (timeout < 500) timeout = 500;
  const DWORD start = timeGetTime();
  for (;;) {
    DWORD spent = Elapsed(start);
    if (spent >= timeout) break;
    DWORD wait = timeout - spent;
    // The first byte gets the request's wire time on top of 255 ms: with 304 ms allowed it may
    // take 559. The allowance is used once.
    DWORD most = 255 + m_firstByteAllowance;
    m_firstByteAllowance = 0;
    if (wait > most) wait = most;
    if (!m_port) return FALSE;
    m_rxIndex = 0;
    if (ReadByte(wait)) {
      m_lastRx = timeGetTime();
      Pro2Recognition r = m_frames.Push(m_buf[0], m_image->Firmware());
      if (r == PRO2_EVENT_BEGUN || r == PRO2_EVENT) m_lastEvent = m_lastRx.load();
      if (r == PRO2_ANSWER) {
        const auto& f = m_frames.Frame();
        if (answer && size >= f.size()) {
          std::memcpy(answer, f.data(), f.size());
          m_error = 0;
          return TRUE;
        }
      } else if (r == PRO2_EVENT) {
        const auto& f = m_frames.Frame();
        OnEventFrame(f.data(), f.size());
        if (!answer) return TRUE;
      }
      continue;
    }
    // Silence ends the wait if no frame has begun; a partly received one is waited for until the
    // timeout.
    if (m_frames.Pending() == 0) break;
  }
  if (answer) m_error = Z4_ERR_TIMEOUT;
  return FALSE;
}

namespace {
// Whether an answer belongs to the request (stale answers of an earlier,
// repeated request are passed over).
bool Answers(const uint8_t* request, const uint8_t* answer) {
  // An answer to PRI2 has no four-letter tag: it starts with P and repeats byte 4 of the request,
  // which keeps answer 1 apart from answer 2.
  if (std::memcmp(request, "PRI2", 4) == 0) return answer[0] == 'P' && answer[1] == request[4];
  return std::memcmp(request, answer, 4) == 0;
}
}  // namespace

// Sends the request and reads until an answer to it arrives, sending again while time is left.
// SealPro2Frame completes the request in place, hence no const. Waiting for CTS and for m_pro2Lock
// counts towards the timeout.
BOOL Z4_COM::Pro2Exchange(uint8_t* request, size_t requestLength, uint8_t* answer, size_t answerLength,
                          DWORD timeout) {
  if (timeout < 500) timeout = 500;
  const DWORD start = timeGetTime();
  SealPro2Frame(request, requestLength);
  if (!WaitForCts(timeout, TRUE)) {
    m_error = Z4_ERR_TIMEOUT;
    return FALSE;
  }
  DWORD spent = Elapsed(start);
  CLockedCode lineLock(&m_pro2Lock, 0, FALSE);
  if (spent >= timeout || !lineLock.Lock(timeout - spent)) {
    m_error = Z4_ERR_TIMEOUT;
    return FALSE;
  }
  // The answer cannot begin before the request has crossed the line; a
  // driver may report the write done as soon as it has taken the bytes.
  Z4LineSettings line;
  // At 9600 baud a 265-byte request takes 265 * 11 * 1000 / 9600 = 303 ms, plus 1 for the fraction
  // cut off.
  const DWORD wire = LineSettingsFor(m_portType, line) ? DWORD(requestLength * 11 * 1000 / line.baud) + 1 : 0;
  BOOL ok = FALSE;
  bool again = false;
  while (!ok && Elapsed(start) < timeout) {
    if (again) {
      // An answer to the earlier sending that comes late must not be taken
      // for the answer to the next request.
      PurgeReceive();
      m_frames.Reset();
    }
    again = true;
    m_firstByteAllowance = wire;
    int n = WriteN(request, DWORD(requestLength));
    if (n < 0) break;
    if (n == int(requestLength)) {
      NoteIo();
      while (Elapsed(start) < timeout) {
        if (!ReadFrame(answer, answerLength, timeout - Elapsed(start))) break;
        if (Answers(request, answer)) {
          ok = TRUE;
          break;
        }
      }
    } else if (Elapsed(start) < 500) {
      break;
    }
  }
  lineLock.Unlock();
  if (!ok) m_error = Z4_ERR_TIMEOUT;
  return ok;
}

BOOL Z4_COM::ReadPro2(const Z4_DEV_ADDR& a, uint8_t* out, DWORD deadline) {
  uint8_t req[12], answer[265];
  const uint8_t group = m_image->SelectedGroup();
  BuildPre2Request(req, group, a.block);
  // Taken as signed, a deadline already past is negative instead of huge. It is passed on as 0,
  // which Pro2Exchange raises to 500 ms.
  LONG left = LONG(deadline - timeGetTime());
  if (!Pro2Exchange(req, sizeof(req), answer, sizeof(answer), left > 0 ? DWORD(left) : 0)) return FALSE;
  if ((m_error = CheckPre2Answer(answer, group, a.block)) != 0) return FALSE;
  std::memcpy(out, answer + 6, 256);
  return TRUE;
}

BOOL Z4_COM::WritePro2(const Z4_DEV_ADDR& a, const uint8_t* data, DWORD deadline) {
  if ((a.block & 0x7F) == 24 && data[193] == 0) return TRUE;  // kept in the image only
  uint8_t req[265], answer[12];
  const uint8_t group = m_image->SelectedGroup();
  BuildPrs2Request(req, group, a.block, data);
  LONG left = LONG(deadline - timeGetTime());
  if (!Pro2Exchange(req, sizeof(req), answer, sizeof(answer), left > 0 ? DWORD(left) : 0)) return FALSE;
  return (m_error = CheckPrs2Answer(answer, group, uint8_t(a.block | 0x80))) == 0;
}

void Z4_COM::AfterStore(uint8_t number, const uint8_t* data) {
  StoreOutcome o = m_image->StoreBlock(data, number, m_portType);
  if (o.identRead) {
    m_deviceKind = DeviceKindOf(data);
    // The device's seconds counter is subtracted from the host's time: at 1,000,000 with a counter
    // of 400,000 the base is 600,000, and base plus device time gives host time.
    m_clockBase = NowSeconds() - int64_t(GetU32(data + 184));
  }
  if (o.nameChanged && m_loggingMode) QueueDeviceName();
}

// The caller must hold the port. The transfer may change m_portType from 2 or 3 to 1, so the tests
// after the switch see the new type.
BOOL Z4_COM::ReadBlockLocked(const Z4_DEV_ADDR& a, uint8_t* block, DWORD start) {
  BOOL ok = FALSE;
  switch (m_portType) {
    case 1:
    case 2:
    case 3:
      ok = ReadHandshake(a, block, start);
      break;
    case 4:
      ok = ReadOrbit(a, block);
      break;
    case 5:
    case 6:
      ok = ReadPro2(a, block, start + a.timeLimit);
      break;
    case 7:
      ok = ReadUsb(a, block);
      break;
    default:
      m_error = Z4_ERR_NOT_SUPPORTED;
      break;
  }
  if (!ok) {
    // The next command's pause counts from here: the machine may still be
    // sending what the failed transfer did not take.
    if (IsHandshakePort(m_portType)) NoteIo();
    return FALSE;
  }
  if (IsHandshakePort(m_portType) || m_portType == 7) {
    m_firstCommand = false;
    // Reading some other block renews this time too, so the cached block 24 stays usable while
    // reads follow each other within 5 seconds.
    m_identTime = timeGetTime();
    if (a.block == 24) {
      std::memcpy(m_selectIdent, block, 256);
      m_selectIdentValid = true;
    }
  }
  AfterStore(a.block, block);
  m_error = 0;
  return TRUE;
}

BOOL Z4_COM::WriteBlockLocked(const Z4_DEV_ADDR& a, const uint8_t* data, DWORD start) {
  const bool handshakeOrUsb = IsHandshakePort(m_portType) || m_portType == 7;
  if ((a.block & 0x7F) == 24 && handshakeOrUsb) m_image->SetSelectedGroup(data[192]);
  BOOL ok = FALSE;
  switch (m_portType) {
    case 1:
    case 2:
    case 3:
      ok = WriteHandshake(a, data, start);
      break;
    case 4:
      ok = WriteOrbit(a, data);
      break;
    case 5:
    case 6:
      ok = WritePro2(a, data, start + a.timeLimit);
      break;
    case 7:
      ok = WriteUsb(a, data);
      break;
    default:
      m_error = Z4_ERR_NOT_SUPPORTED;
      break;
  }
  if (!ok) {
    if (IsHandshakePort(m_portType)) NoteIo();
    return FALSE;
  }
  if (handshakeOrUsb) {
    m_firstCommand = false;
    NoteIo();
    m_lastWriteCmd = timeGetTime();
    if ((a.block & 0x7F) == 24) {
      std::memcpy(m_selectIdent, data, 256);
      m_selectIdentValid = true;
    }
  }
  AfterStore(a.block, data);
  m_error = 0;
  return TRUE;
}

// The clock starts before the port is locked, so waiting for another thread uses up a.timeLimit.
// The block goes through a local buffer: out may be null and is left untouched on failure.
BOOL Z4_COM::ReadBlock(const Z4_DEV_ADDR& addr, uint8_t* out, BOOL direct) {
  Z4_DEV_ADDR a = addr;
  a.block &= 0x7F;
  if (a.network == 2) a.channel &= 0x7F;
  const DWORD start = timeGetTime();
  if (!BeginTransfer(a.timeLimit)) return FALSE;
  uint8_t block[256];
  BOOL ok;
  if (m_loggingMode && !direct) {
    ok = ServeWhileLogging(a, block, nullptr, start);
  } else {
    ok = ReadBlockLocked(a, block, start);
  }
  if (ok && out) std::memcpy(out, block, 256);
  return EndTransfer(ok);
}

BOOL Z4_COM::WriteBlock(const Z4_DEV_ADDR& addr, const uint8_t* data, BOOL direct) {
  Z4_DEV_ADDR a = addr;
  a.block |= 0x80;
  if (a.network == 2) a.channel &= 0x7F;
  const DWORD start = timeGetTime();
  const bool handshakeOrUsb = IsHandshakePort(m_portType) || m_portType == 7;
  if ((a.block & 0x7F) == 24 && handshakeOrUsb && m_deviceKind == 52 && data[192] != 0) {
    m_error = Z4_ERR_NOT_SUPPORTED;  // the device has no groups: nothing is sent
    return FALSE;
  }
  if (!BeginTransfer(a.timeLimit)) return FALSE;
  BOOL ok = (m_loggingMode && !direct) ? ServeWhileLogging(a, nullptr, data, start)
                                       : WriteBlockLocked(a, data, start);
  return EndTransfer(ok);
}

// Blocks 0x20 to 0x3F depend on the selected group; others need no step here. Types 5 and 6 name
// the group in each block request and type 4 sets it in ReadOrbit and WriteOrbit, so a device
// write is needed just for the handshake and USB types.
BOOL Z4_COM::SelectGroup(const Z4_DEV_ADDR& a) {
  const uint8_t b = a.block & 0x7F;
  if (b < 0x20 || b > 0x3F || a.page == kGroupKeep) return TRUE;
  if (IsPro2Port(m_portType)) {
    m_image->SetSelectedGroup(a.page);
    return TRUE;
  }
  if (m_portType == 4) return TRUE;
  if (!IsHandshakePort(m_portType) && m_portType != 7) return FALSE;
  const DWORD start = timeGetTime();
  if (!BeginTransfer(a.timeLimit)) return FALSE;
  // The group is changed in a block 24 that was read from this device: a
  // network port keeps none in its image, so an image copy would write
  // zeros back to the node.
  Z4_DEV_ADDR r = a;
  r.block = 24;
  BOOL ok = TRUE;
  const bool otherNode =
      m_portType == 3 && (a.node != m_lastSelect.node || a.channel != m_lastSelect.channel);
  if (!m_selectIdentValid || Elapsed(m_identTime) > 5000 || otherNode) {
    uint8_t ident[256];
    // The local copy is not used further: ReadBlockLocked refreshes m_selectIdent, which the
    // comparison below relies on.
    ok = ReadBlockLocked(r, ident, start);
  }
  if (ok) {
    m_lastSelect = a;
    if (m_selectIdent[192] != a.page) {
      uint8_t ident[256];
      std::memcpy(ident, m_selectIdent, 256);
      ident[192] = a.page;
      r.block = 24 | 0x80;
      ok = WriteBlockLocked(r, ident, start);
    }
  }
  return EndTransfer(ok);
}

// Fills bytes 0 and 1 with the device's answer and 6 to 13 with the host's FILETIME; bytes 2 to 5
// stay zero.
BOOL Z4_COM::GetState(const Z4_DEV_ADDR& a, uint8_t out[14]) {
  std::memset(out, 0, 14);  // a refused query hands back no stale bytes
  if (m_portType != 3 || a.network == 0) {
    m_error = Z4_ERR_NOT_SUPPORTED;
    return FALSE;
  }
  if (!BeginTransfer(a.timeLimit)) return FALSE;
  m_afterState = true;  // the query itself keeps the state query's pause
  BOOL ok = StartBlockCommand(a.network, a.node, a.channel, 0x40);
  uint8_t first = 0, second = 0;
  if (ok) {
    m_rxIndex = 0;
    ok = ReadByte(61) && ReadByte(61);
    first = m_buf[0];
    second = m_buf[1];
  }
  NoteIo();
  m_afterState = true;  // and so does the command after it
  m_firstCommand = false;
  if (ok) {
    out[0] = first;
    out[1] = second;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    std::memcpy(out + 6, &now, sizeof(now));
    m_error = 0;
  }
  return EndTransfer(ok);
}

// Tries the port as type 5 and changes to 6 if the device can log. A break out of the single-pass
// loop means failure; the second PRI2 query may fail without that, leaving type 5.
BOOL Z4_COM::DetectPro2() {
  if (m_com == 0) return FALSE;
  if (m_linkActive) return TRUE;
  if (m_port) Close(FALSE, TRUE);
  m_portType = 5;
  if (!Open()) return FALSE;
  uint8_t req[12], ans[12];
  bool ok = false;
  do {
    BuildPru2Request(req);
    if (!Pro2Exchange(req, 12, ans, 12, 500) || !IsPro2Answer(ans, 12, "PRU2")) break;
    m_clockBase = NowSeconds() - int64_t(GetU32(ans + 4));
    BuildLogOffRequest(req);
    Pro2Exchange(req, 12, ans, 12, 500);
    BuildPri2Request(req, 1);
    if (!Pro2Exchange(req, 12, ans, 12, 500) || ans[0] != 'P' || ans[1] != 1 || ans[11] != ';') break;
    m_machineNumber = Pro2MachineNumber(ans);
    // This read comes before the logging query because it brings the firmware number that
    // Pro2CanLog is given.
    Z4_DEV_ADDR a = MakeDevAddr(0, 0, 0, kGroupKeep, 24, 1000);
    uint8_t ident[256];
    if (!ReadBlock(a, ident, TRUE)) break;
    BuildPri2Request(req, 2);
    if (Pro2Exchange(req, 12, ans, 12, 500) && ans[0] == 'P' && ans[1] == 2 && ans[11] == ';' &&
        Pro2CanLog(ans, m_image->Firmware()))
      m_portType = 6;
    ok = true;
  } while (false);
  if (!ok) {
    std::memset(m_image->Ident(), 0, 256);
    return FALSE;
  }
  return TRUE;
}

namespace {
// Looks through the devices listed by whichever driver key opens first and compares their PortName
// with com: "COM12" gives 12 from the fourth character on.
bool FindUsbPort(unsigned com) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\qrtusbxp\\Enum", 0, KEY_READ,
                    &key) != ERROR_SUCCESS &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\qrtusbvista\\Enum", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD count = 0, size = sizeof(count);
  RegQueryValueExW(key, L"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size);
  bool found = false;
  for (DWORD i = 0; i < count && i < 256 && !found; ++i) {
    wchar_t name[16], path[512] = {};
    swprintf(name, 16, L"%lu", static_cast<unsigned long>(i));
    // One character is held back because registry strings need not end in a zero; the cleared
    // array then supplies it.
    size = sizeof(path) - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS)
      continue;
    std::wstring params = L"SYSTEM\\CurrentControlSet\\Enum\\";
    params += path;
    params += L"\\Device Parameters";
    HKEY dev;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, params.c_str(), 0, KEY_READ, &dev) != ERROR_SUCCESS) continue;
    wchar_t port[32] = {};
    size = sizeof(port) - sizeof(wchar_t);
    if (RegQueryValueExW(dev, L"PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(port), &size) ==
            ERROR_SUCCESS &&
        wcslen(port) > 3 && unsigned(_wtoi(port + 3)) == com)
      found = true;
    RegCloseKey(dev);
  }
  RegCloseKey(key);
  return found;
}
}  // namespace

// Tries the likeliest type first, then the rest in order, each at most once. While logging nothing
// is probed, as that would disturb the link. The port stays open on success and is closed if no
// type fits.
uint32_t Z4_COM::DetectPortType(uint32_t wanted) {
  if (m_loggingMode) return (m_linkActive || m_imageReading) ? m_portType : 0;
  m_detecting = true;
  const uint32_t order[] = {2, 3, 4, 5, 6, 7};
  bool tried[8] = {};
  uint32_t first = FindUsbPort(m_com) ? 7 : wanted;
  uint32_t found = 0;
  bool stop = false;
  auto attempt = [&](uint32_t t) -> uint32_t {
    // Types 1 and 2 share a probe, as do 5 and 6. If 6 is wanted, 5 is tried first and both are
    // skipped later.
    if (t == 1) t = 2;
    if (t == 6) t = 5;
    if (t < 2 || t > 7 || tried[t]) return 0;
    tried[t] = true;
    Z4_DEV_ADDR a = MakeDevAddr(0, 0, 0, kGroupKeep, 24, 1255);
    uint8_t ident[256];
    switch (t) {
      case 7:
        m_portType = 7;
        if (!Open()) return 0;
        if (ReadBlock(a, ident, TRUE)) {
          uint32_t k = m_deviceKind;
          if (k == 66 || k == 55 || k == 56 || k == 49 || k == 50) return 7;
        }
        return 0;
      case 2: {
        m_portType = 2;
        if (!Open()) return 0;
        m_firstCommand = true;
        a.timeLimit = 1565;
        for (int i = 0; i < 2; ++i) {
          DWORD start = timeGetTime();
          if (ReadBlock(a, ident, TRUE)) {
            // Tested before the group write, which WriteBlock refuses for kind 52. m_portType is
            // returned because the read may have changed it to 1.
            if (m_deviceKind == 52) return m_portType;
            if (Elapsed(start) < 301) return 1;
            // A slow read leaves the type open, so a block 24 with group 8 is written: success
            // means type 1, a checksum error ends the search with the present type.
            ident[192] = 8;
            if (WriteBlock(a, ident, TRUE)) return 1;
            if (m_error == Z4_ERR_CHECKSUM) {
              stop = true;
              return m_portType;
            }
            return 0;
          }
        }
        if (m_error == Z4_ERR_NOT_POWERED) return 2;
        if (m_secondAnswer == 8) {
          m_lastSelect = {};
          return 3;
        }
        return 0;
      }
      case 3: {
        m_portType = 3;
        if (!Open()) return 0;
        m_firstCommand = true;
        if (!BeginTransfer(1510)) return 0;
        BOOL ok = StartBlockCommand(1, 0, 0x80, 24);
        if (ok) {
          // The node goes on to send the block it was asked for; it is taken
          // and dropped so that the next command finds the line quiet.
          m_rxIndex = 0;
          for (int i = 0; i < 257 && ReadByte(61); ++i) m_rxIndex = 0;
          NoteIo();
          m_error = 0;
        }
        EndTransfer(ok);
        if (ok || m_error == Z4_ERR_NOT_POWERED) {
          m_lastSelect = {};
          return 3;
        }
        return 0;
      }
      case 4:
        m_portType = 4;
        if (!Open()) return 0;
        if (ProbeType4()) {
          m_deviceKind = 65;
          return 4;
        }
        return 0;
      case 5:
        return DetectPro2() ? m_portType : 0;
    }
    return 0;
  };
  found = attempt(first);
  for (size_t i = 0; !found && !stop && i < sizeof(order) / sizeof(order[0]); ++i) found = attempt(order[i]);
  if (!found && !stop) {
    Close(FALSE, TRUE);
    m_portType = 0;
  } else {
    m_portType = found;
  }
  // Errors from types that did not fit are dropped; the return value alone carries the outcome, 0
  // for none.
  m_error = 0;
  m_secondAnswer = 0;
  m_detecting = false;
  return m_portType;
}
