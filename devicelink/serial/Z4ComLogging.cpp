// Z4_COM in Protocol 2 logging mode: the logging and delivery threads, the
// reading of the device image at a link start with the port cache, and the
// block transfers of clients served from the image meanwhile.
// ThreadStart.h brings winsock2.h, which must come before windows.h.
#include "foundation/threads/ThreadStart.h"

#include <mmsystem.h>

#include <cstring>

#include "devicelink/cache/PortCache.h"
#include "devicelink/serial/CachePassword.h"
#include "devicelink/serial/Z4Com.h"

namespace {

DWORD Elapsed(DWORD since) {
  return timeGetTime() - since;
}

uint64_t NowFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

int64_t NowSeconds() {
  return int64_t(NowFileTime() / 10000000ull);
}

constexpr DWORD kQueueLockMs = 2500;
constexpr DWORD kLinkSilenceMs = 2000;
constexpr DWORD kStatusEveryMs = 1000;
// How long a query for the port's logging ability waits for a transfer.
constexpr DWORD kQueryLockMs = 3000;

}  // namespace

uint32_t GetDeviceDateTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return PackDeviceDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

// ---- start and stop ----

BOOL Z4_COM::StartPro2Log(CPro2LogOwner* owner) {
  if (m_loggingMode) return owner == m_owner;
  ReapLogThread();  // one that ended by itself
  Close(FALSE, TRUE);
  m_portType = Z4_PORT_PRO2;
  if (!Open()) return FALSE;
  m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_stopEvent) return FALSE;
  m_owner = owner;
  m_ownerGone = false;
  m_linkActive = false;
  m_loggingMode = true;
  m_logThread = StartThread(&Z4_COM::Pro2LogThreadProc, this);
  if (!m_logThread) {
    m_loggingMode = false;
    m_owner = nullptr;
    CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
    return FALSE;
  }
  return TRUE;
}

void Z4_COM::ReapLogThread() {
  StopThreadWait(&m_logThread, kThreadStopWaitMs);
  if (m_stopEvent) {
    CloseHandle(m_stopEvent);
    m_stopEvent = nullptr;
  }
}

BOOL Z4_COM::StopPro2Log() {
  if (!m_loggingMode) {
    const DWORD me = GetCurrentThreadId();
    if (me != m_logThreadId && me != m_deliveryThreadId) ReapLogThread();
    return TRUE;
  }
  if (m_stopEvent) SetEvent(m_stopEvent);
  // Called by the owner on the delivery thread (or on the logging thread):
  // the threads end by themselves and are reaped by the next start or stop.
  const DWORD me = GetCurrentThreadId();
  if (me == m_logThreadId || me == m_deliveryThreadId) return TRUE;
  ReapLogThread();
  m_linkActive = false;
  if (!m_port) return FALSE;
  uint8_t req[12], ans[12];
  BuildLogOffRequest(req);
  return Pro2Exchange(req, sizeof(req), ans, sizeof(ans), 500) && IsLogOffAnswer(ans);
}

BOOL Z4_COM::StopRequested() const {
  return !m_stopEvent || WaitForSingleObject(m_stopEvent, 1) != WAIT_TIMEOUT;
}

// ---- the logging thread ----

UINT __cdecl Z4_COM::Pro2LogThreadProc(LPVOID param) {
  Z4_COM* port = static_cast<Z4_COM*>(param);
  port->m_logThreadId = GetCurrentThreadId();
  port->m_deliveryEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (port->m_deliveryEvent) port->m_deliveryThread = StartThread(&Z4_COM::Pro2DeliveryThreadProc, port);
  if (port->m_deliveryThread) port->Pro2LogLoop();
  if (port->m_deliveryEvent) SetEvent(port->m_deliveryEvent);
  StopThreadWait(&port->m_deliveryThread, kThreadStopWaitMs);
  if (port->m_deliveryEvent) {
    CloseHandle(port->m_deliveryEvent);
    port->m_deliveryEvent = nullptr;
  }
  // Ended because nobody listens any more: the machine stops streaming too.
  if (port->m_ownerGone && port->m_port && port->m_linkActive) {
    uint8_t req[12], ans[12];
    BuildLogOffRequest(req);
    port->Pro2Exchange(req, sizeof(req), ans, sizeof(ans), 500);
  }
  port->FreeQueue();
  port->m_linkActive = false;
  port->m_owner = nullptr;
  port->m_logThreadId = 0;
  port->m_loggingMode = false;
  return 0;
}

void Z4_COM::Pro2LogLoop() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  DWORD lastStatus = timeGetTime();
  BOOL got = FALSE;
  for (;;) {
    // After a frame the next pass follows within 1 ms: one frame per 10 ms
    // pass is barely above what a 9600-baud line carries (73 frames a
    // second), so on a busy computer the port's input buffer would overflow
    // while the machine streams. The short wait still lets a block transfer
    // take the line lock between frames.
    if (WaitForSingleObject(m_stopEvent, m_linkActive ? (got ? 1 : 10) : 250) != WAIT_TIMEOUT) break;
    got = FALSE;
    if (!m_linkActive) {
      if (DetectPro2() && m_portType == Z4_PORT_PRO2LOG && LoadDeviceImage()) {
        uint8_t req[12], ans[12];
        BuildLogOnRequest(req);
        if (Pro2Exchange(req, sizeof(req), ans, sizeof(ans), 500) && IsLogOnAnswer(ans)) {
          m_lastEvent = m_lastRx.load();
          m_linkActive = true;
          QueueDeviceName();
        }
      }
    } else {
      {
        CLockedCode line(&m_pro2Lock, 1000);
        if (line.IsLocked() && IsCtsOn()) got = ReadFrame(nullptr, 0, 500);
      }
      if (!got && Elapsed(m_lastRx) >= kLinkSilenceMs) {
        // Under the port lock: a transfer served from the image, or a query
        // that takes the name, sees the image whole or the link gone.
        const BOOL locked = LockPort(kQueueLockMs);
        m_linkActive = false;
        m_image->Clear();
        if (locked) UnlockPort();
      }
    }
    if (Elapsed(lastStatus) >= kStatusEveryMs) {
      uint32_t value = 0;
      const uint32_t code = StatusCode(value);
      QueueStatus(code, value);
      lastStatus = timeGetTime();
    }
  }
}

uint32_t Z4_COM::StatusCode(uint32_t& value) const {
  value = 0;
  if (m_linkActive) {
    const DWORD since = Elapsed(m_lastEvent);
    if (since <= 1500) {
      value = since;
      return PRO2_STATUS_EVENTS;
    }
    return PRO2_STATUS_SILENT;
  }
  if (m_portType == Z4_PORT_PRO2) {
    const uint8_t fw = m_image->Firmware();
    if (fw == 0) return Elapsed(m_lastRx) < kLinkSilenceMs ? PRO2_STATUS_SILENT : PRO2_STATUS_NO_MACHINE;
    return fw > 123 ? PRO2_STATUS_NO_LINK_NEW : PRO2_STATUS_NO_LINK_OLD;
  }
  return PRO2_STATUS_NO_MACHINE;
}

// ---- messages ----

void Z4_COM::OnEventFrame(const uint8_t* frame, size_t length) {
  if (m_linkActive) ProcessEventFrame(frame, length);
}

void Z4_COM::ProcessEventFrame(const uint8_t* frame, size_t length) {
  std::vector<Pro2Message> out;
  m_translator.SetClockBase(m_clockBase);
  m_translator.Process(frame, length, NowFileTime(), out);
  for (const Pro2Message& m : out) QueuePro2Message(m);
}

BOOL Z4_COM::QueuePro2Message(const Pro2Message& m) {
  CLockedCode queue(&m_queueLock, kQueueLockMs);
  if (!queue.IsLocked()) return FALSE;  // the message is lost
  m_queue.push_back(new Pro2Message(m));
  return TRUE;
}

void Z4_COM::QueueStatus(uint32_t code, uint32_t value) {
  QueuePro2Message(MakeStatusMessage(code, value, NowFileTime()));
}

void Z4_COM::QueueDeviceName() {
  QueuePro2Message(MakeNameMessage(*m_image, m_machineNumber, NowFileTime()));
}

void Z4_COM::FreeQueue() {
  CLockedCode queue(&m_queueLock, kQueueLockMs);
  for (Pro2Message* m : m_queue) delete m;
  m_queue.clear();
}

UINT __cdecl Z4_COM::Pro2DeliveryThreadProc(LPVOID param) {
  Z4_COM* port = static_cast<Z4_COM*>(param);
  port->m_deliveryThreadId = GetCurrentThreadId();
  port->DeliverPro2Messages();
  port->m_deliveryThreadId = 0;
  return 0;
}

void Z4_COM::DeliverPro2Messages() {
  bool delivered = false;
  for (;;) {
    if (WaitForSingleObject(m_deliveryEvent, delivered ? 10 : 250) != WAIT_TIMEOUT) break;
    delivered = false;
    for (;;) {
      // A stop does not wait for the rest of the queue (it is freed).
      if (WaitForSingleObject(m_deliveryEvent, 0) != WAIT_TIMEOUT) return;
      Pro2Message* m = nullptr;
      {
        CLockedCode queue(&m_queueLock, kQueueLockMs);
        if (!queue.IsLocked() || m_queue.empty()) break;
        m = m_queue.front();
        m_queue.pop_front();
      }
      PassPro2Message(*m);
      delete m;
      delivered = true;
    }
  }
}

void Z4_COM::PassPro2Message(const Pro2Message& m) {
  CPro2LogOwner* owner = m_owner;
  if (owner && owner->SendPro2LogMessage(m.data(), m.size())) return;
  if (!m_ownerGone.exchange(true) && m_stopEvent) SetEvent(m_stopEvent);
}

// ---- the image at a link start ----

BOOL Z4_COM::ReadDirect(uint8_t group, uint8_t block, DWORD timeLimit) {
  if (block >= 0x20 && block <= 0x3F) m_image->SetSelectedGroup(group);
  return ReadBlock(MakeDevAddr(0, 0, 0, group, block, timeLimit), nullptr, TRUE);
}

BOOL Z4_COM::WriteDirect(uint8_t group, uint8_t block, const uint8_t* data, DWORD timeLimit) {
  if (block >= 0x20 && block <= 0x3F) m_image->SetSelectedGroup(group);
  return WriteBlock(MakeDevAddr(0, 0, 0, group, block, timeLimit), data, TRUE);
}

BOOL Z4_COM::LoadDeviceImage() {
  struct Reading {
    std::atomic<bool>& flag;
    explicit Reading(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~Reading() { flag = false; }
  } reading(m_imageReading);
  uint8_t machineGroup = m_image->SelectedGroup();
  BOOL ok = FALSE;
  std::unique_ptr<uint8_t[]> cached(new uint8_t[kDeviceImageSize]);
  do {
    if (!ReadDirect(0, 0x20, 1000)) break;
    QueueStatus(PRO2_STATUS_IMAGE_BEGUN, 0);
    if (StopRequested() || !ReadDirect(1, 0x20, 1000)) break;
    QueueStatus(PRO2_STATUS_IMAGE_PROGRESS, 1);
    if (StopRequested()) break;
    m_image->SetSelectedGroup(machineGroup);
    const int cache = LoadCache(cached.get());
    if (cache == 2) {
      QueueStatus(PRO2_STATUS_IMAGE_DONE, 0);
      QueueStatus(PRO2_STATUS_EVENTS, 0);
      ok = TRUE;
      break;
    }
    if (!ReadDirect(machineGroup, 24, 1000)) break;
    machineGroup = m_image->SelectedGroup();
    QueueStatus(PRO2_STATUS_IMAGE_PROGRESS, 2);
    if (StopRequested() || !ReadDirect(2, 0x20, 1000)) break;
    QueueStatus(PRO2_STATUS_IMAGE_PROGRESS, 3);
    if (StopRequested() || !ReadDirect(3, 0x20, 1000)) break;
    QueueStatus(PRO2_STATUS_IMAGE_PROGRESS, 4);
    if (StopRequested()) break;
    unsigned present = 0, read = 0;
    for (unsigned g = 0; g < 4; ++g)
      for (unsigned n = 1; n <= 31; ++n)
        if (m_image->Bytes()[g * kImageGroupStride + 96 + n] & 0x80) ++present;
    bool failed = false;
    for (unsigned g = 0; g < 4 && !failed; ++g) {
      const uint8_t* dir = m_image->Bytes() + g * kImageGroupStride;
      for (unsigned n = 1; n <= 31 && !failed; ++n) {
        if (!(dir[96 + n] & 0x80)) continue;
        if (!ReadDirect(uint8_t(g), uint8_t(0x20 + n), 1000) || StopRequested()) {
          failed = true;
          break;
        }
        QueueStatus(PRO2_STATUS_IMAGE_PROGRESS, ImageProgress(++read, present));
        const size_t at = CDeviceImage::PartOffset(g, n);
        if (cache == 1 && PartDiffers(m_image->Bytes() + at, cached.get() + at)) {
          const uint32_t code = (n | (g << 5)) | (7u << 16);
          QueuePro2Message(MakeCodeMessage('l', code, NowFileTime()));
        }
      }
    }
    if (failed) break;
    m_image->SetGroup8Present(ReadDirect(8, 0x20, 1000) != FALSE);
    // Mark the logging start in the machine.
    uint8_t dir[256];
    std::memcpy(dir, m_image->Bytes(), 256);
    bool marked = false;
    for (int i = 159; i <= 174; ++i) marked = marked || dir[i] != 0;
    if (marked) {
      std::memset(dir + 159, 0, 16);
      WriteDirect(0, 0x20, dir, 100);
      std::memcpy(dir, m_image->Bytes() + kImageGroupStride, 256);
      PutU32(dir + 159, GetDeviceDateTime());
      WriteDirect(1, 0x20, dir, 100);
    }
    QueueStatus(PRO2_STATUS_IMAGE_PROGRESS, 100);
    SaveCache();
    QueueStatus(PRO2_STATUS_IMAGE_DONE, 0);
    QueueStatus(PRO2_STATUS_EVENTS, 0);
    ok = TRUE;
  } while (false);
  m_image->SetSelectedGroup(machineGroup);
  return ok;
}

// ---- the port cache ----

std::wstring Z4_COM::CacheFilePath() const {
  std::wstring folder = m_cacheFolder;
  if (folder.empty()) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    folder.assign(path, n);
    size_t slash = folder.find_last_of(L"\\/");
    folder.resize(slash == std::wstring::npos ? 0 : slash);
  }
  return DeviceCacheFile(std::filesystem::path(folder), m_com).wstring();
}

int Z4_COM::LoadCache(uint8_t* cachedOut) {
  std::unique_ptr<uint8_t[]> cached = ReadCacheFile(CacheFilePath(), GetCachePassword());
  if (!cached) return 0;
  if (cachedOut) std::memcpy(cachedOut, cached.get(), kDeviceImageSize);
  if (!IsCacheValid(cached.get(), m_image->Bytes())) return 1;
  // The blocks just read from the machine stay as read.
  m_image->TakeCachedImage(cached.get());
  bool group8 = false;
  for (size_t i = 0; i < 256 && !group8; ++i) group8 = cached[kImageGroup8Dir + i] != 0;
  m_image->SetGroup8Present(group8);
  return 2;
}

BOOL Z4_COM::SaveCache() {
  return SaveCacheFile(CacheFilePath(), m_image->Bytes(), GetCachePassword()) ? TRUE : FALSE;
}

// ---- client transfers in logging mode ----

BOOL Z4_COM::ServeWhileLogging(const Z4_DEV_ADDR& a, uint8_t* out, const uint8_t* data, DWORD start) {
  while (m_loggingMode && (!m_linkActive || m_imageReading)) {
    const LONG left = LONG(a.timeLimit) - LONG(Elapsed(start));
    if (left < 501) break;
    UnlockPort();
    Sleep(55);
    if (!LockPort(DWORD(left - 55))) {
      m_error = Z4_ERR_TIMEOUT;
      return FALSE;
    }
  }
  if (!m_loggingMode)  // logging ended meanwhile: an ordinary transfer
    return out ? ReadBlockLocked(a, out, start) : WriteBlockLocked(a, data, start);
  if (m_imageReading) {
    m_error = Z4_ERR_LOGGING;
    return FALSE;
  }
  if (!m_linkActive) {
    m_error = Z4_ERR_NOT_POWERED;
    return FALSE;
  }
  const uint8_t b = a.block & 0x7F;
  if (out) {
    const uint32_t clockNow = uint32_t(NowSeconds() - m_clockBase);
    if (!m_image->GetImageBlock(out, b, m_portType, true, clockNow)) {
      m_error = Z4_ERR_NOT_SUPPORTED;
      return FALSE;
    }
    m_error = 0;
    return TRUE;
  }
  if (b == 24) {
    m_image->StoreBlock(data, uint8_t(24 | 0x80), m_portType);
    m_error = 0;
    return TRUE;
  }
  m_error = Z4_ERR_LOGGING;
  return FALSE;
}

BOOL Z4_COM::IsPro2Logable(char name[31]) {
  std::memset(name, 0, 31);
  if (m_com == 0) return FALSE;
  // Answered from the port's state under its lock. A port in logging mode
  // belongs to its logging thread, which alone probes the line; a port that
  // is open was opened by its holder as the type it found, and a probe would
  // set the line for another type under the holder's transfers. Only a port
  // nobody has open is probed, and it is closed again afterwards.
  if (!LockPort(kQueryLockMs)) return FALSE;
  BOOL ok = FALSE;
  if (m_loggingMode) {
    ok = m_linkActive;
  } else if (m_port) {
    if (m_portType == Z4_PORT_PRO2LOG) {
      const uint8_t holdersGroup = m_image->SelectedGroup();
      ok = ReadDirect(0, 0x20, 1000);
      m_image->SetSelectedGroup(holdersGroup);
    }
  } else {
    ok = DetectPro2() && m_portType == Z4_PORT_PRO2LOG && ReadDirect(0, 0x20, 1000);
    Close(FALSE, TRUE);
  }
  if (ok) {
    std::memcpy(name, m_image->Bytes() + kImageNameOffset, kDeviceNameLength);
    for (int i = int(kDeviceNameLength) - 1; i >= 0 && (name[i] == ' ' || name[i] == 0); --i) name[i] = 0;
  }
  UnlockPort();
  return ok;
}
