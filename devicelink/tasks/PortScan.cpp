// The port scan: one address at a time whenever the worker has no task,
// results as message 1824, and the correction of a device's stored bus
// address.
#include <cstdio>
#include <cstring>

#include "devicelink/protocol/ComError.h"
#include "devicelink/tasks/ComThread.h"
#include "devicelink/tasks/DeviceData.h"
#include "devicelink/tasks/DeviceModel.h"
#include "foundation/lists/ListHost.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/portwork.h"

namespace {
constexpr UINT kIdsAddressCorrected = 64276;
constexpr uint32_t kScanBlockMs = 2000;

HWND WindowOf(const Z4_COM_STATUS& s) { return reinterpret_cast<HWND>(uintptr_t(s.window)); }
}  // namespace

// True means the block now carries addr in place of another stored address and the correction
// still has to reach the device: ScanStep writes it itself, ScanStepAt leaves that to its caller.
// In read-only mode no correction is announced or logged.
bool AddressCheck(uint8_t* block, const Z4_DEV_ADDR& addr) {
  uint8_t old[3];
  if (!StampHeaderAddress(block, addr, old)) return false;
  if (IsReadOnlyMode()) return false;
  if (CLogFile* log = lists::ActivityProtocol())
    log->Log(L"MSG", kIdsAddressCorrected, int(old[0]), int(old[1]), int(old[2] & 1),
             int(addr.network), int(addr.node), int(addr.channel & 1));
  return true;
}

// Network 0 asks for a single probe and needs no mask. For another network a mask without a '1'
// leaves nothing to test; the call then returns before touching the status, so a scan already
// running goes on.
void Z4_COM_Thread::StartScan(HWND window, uint8_t network, const char* mask, uint32_t param) {
  std::string padded = PadMask(mask);
  if (network && padded.find('1') == std::string::npos) return;
  {
    CLockedCode lock(&m_statusLock, CExecutionLock::kForever);
    m_scanMask = padded;
    m_status = {};
    m_status.window = uint32_t(reinterpret_cast<uintptr_t>(window));
    m_status.param = param;
    m_status.addr = MakeDevAddr(network, 0, 0x80, 0, 0x20, kScanBlockMs);
  }
  SetEvent(m_workEvent);
}

void Z4_COM_Thread::SkipScanAddress(const Z4_COM_TASK& task) {
  CLockedCode lock(&m_statusLock, CExecutionLock::kForever);
  if (m_status.window && task.network)
    m_scanMask[size_t(AddressIndex(task.node, task.channel))] = '0';
}

// Hands out a snapshot so that the slow transfers run without the status lock. When the lock is
// not obtained, both outputs stay as they were.
bool Z4_COM_Thread::CopyScan(Z4_COM_STATUS& status, std::string& mask) {
  CLockedCode lock(&m_statusLock, 500);
  if (!lock.IsLocked()) return false;
  status = m_status;
  mask = m_scanMask;
  return true;
}

// Tests one address per call; between calls the position lives in m_status and the marks in
// m_scanMask. False means nothing was probed: no scan, no lock, or no address left in the mask.
bool Z4_COM_Thread::ScanStep() {
  Z4_COM_STATUS st;
  std::string mask;
  if (!CopyScan(st, mask)) return false;
  if (!st.window) return false;
  const bool bus = st.addr.network != 0;
  int index = 0;
  if (bus) {
    index = NextScanIndex(mask.c_str(), AddressIndex(st.addr.node, st.addr.channel));
    if (index < 0) {
      StopScan();
      PostHeapCopy(WindowOf(st), porttask::kMsgDeviceStatus, porttask::kScanComplete, &st, sizeof st);
      return false;
    }
    st.addr.node = IndexNode(index);
    st.addr.channel = IndexChannel(index);
    CLockedCode lock(&m_statusLock, 500);
    // The lock was free since the copy was made, so the position is stored only if the scan still
    // belongs to the same window.
    if (lock.IsLocked() && m_status.window == st.window) m_status.addr = st.addr;
  }
  if (bus) {
    ReportInfoById(1, IDS_SCAN_TESTING_ADDRESS, int(st.addr.node), int(st.addr.channel & 1));
  }
  Z4_DEV_ADDR a = st.addr;
  a.page = 0;
  a.timeLimit = kScanBlockMs;
  a.block = 24;
  uint8_t id[256];
  int result = TransferBlock(a, id, true) ? 1 : 0;
  // Anything but WAIT_TIMEOUT means the worker is to stop; the probe's result is dropped and the
  // mask stays as it was.
  if (WaitForSingleObject(m_stopEvent, 0) != WAIT_TIMEOUT) return true;
  if (result) {
    DeviceModelInfo m = DeviceModel(id);
    st.version = m.version;
    st.kind = m.kind;
    a.block = 0x20;
    result = TransferBlock(a, st.header, true) ? 1 : 0;
  }
  const uint32_t error = result ? 0 : m_port.LastError();
  if (error == Z4_ERR_BATTERY_LOW || error == Z4_ERR_BOOSTER_INCOMPATIBLE) {
    ReportError(1, Z4ComErrorText(error));
    return true;
  }
  // After errors 2, 6 and 13 NextRetryMark chooses the address's next mark and no result is
  // posted. Success or another error closes the address with '0' and posts the result.
  bool retry = error == 2 || error == 6 || error == 13;
  mask[size_t(index)] = retry ? NextRetryMark(mask[size_t(index)]) : '0';
  {
    CLockedCode lock(&m_statusLock, 500);
    // Only this character goes back: storing the whole copied mask would undo what SkipScanAddress
    // marked during the transfers.
    if (lock.IsLocked() && m_status.window == st.window) m_scanMask[size_t(index)] = mask[size_t(index)];
  }
  if (!retry) {
    if (result && AddressCheck(st.header, st.addr)) {
      a.block = 0x80 | 0x20;
      if (!TransferBlock(a, st.header, true)) {
        ReportError(1, Z4ComErrorText(m_port.LastError()));
        return true;
      }
    }
    PostHeapCopy(WindowOf(st), porttask::kMsgDeviceStatus, WPARAM(result), &st, sizeof st);
  }
  if (bus) {
    // Two indexes share a node: after index 4 comes 5, still node 2, and after 5 comes 6, node 3.
    int next = index + 1;
    CLockedCode lock(&m_statusLock, 500);
    if (lock.IsLocked() && m_status.window == st.window) {
      m_status.addr.node = uint8_t(next / 2);
      m_status.addr.channel = IndexChannel(next);
    }
    return true;
  }
  // Without a bus there is a single address, so the scan ends here even after an error of the
  // retry kind.
  StopScan();
  PostHeapCopy(WindowOf(st), porttask::kMsgDeviceStatus, porttask::kScanComplete, &st, sizeof st);
  return true;
}

// Lets a caller that has already read this address's header serve the scan with it, which saves
// the probe. On false neither the header nor the scan has changed.
bool Z4_COM_Thread::ScanStepAt(const Z4_DEV_ADDR& addr, uint8_t header[256], uint16_t version,
                               uint32_t kind) {
  Z4_COM_STATUS st;
  std::string mask;
  if (!CopyScan(st, mask)) return false;
  if (!st.window || !st.addr.network) return false;
  const int index = AddressIndex(addr.node, addr.channel);
  if (mask[size_t(index)] == '0') return false;
  // Only a scan whose next probe is this very address takes the header.
  if (NextScanIndex(mask.c_str(), AddressIndex(st.addr.node, st.addr.channel)) != index)
    return false;
  st.addr.node = addr.node;
  st.addr.channel = IndexChannel(index);
  memcpy(st.header, header, 256);
  st.version = version;
  st.kind = kind;
  if (AddressCheck(st.header, st.addr)) {
    // The caller writes the header: clearing bit 0 makes it do so.
    st.header[128] &= 0xFE;
    memcpy(header, st.header, 256);
  }
  {
    CLockedCode lock(&m_statusLock, 500);
    if (lock.IsLocked() && m_status.window == st.window) {
      m_scanMask[size_t(index)] = '0';
      m_status.addr.node = uint8_t((index + 1) / 2);
      m_status.addr.channel = IndexChannel(index + 1);
    }
  }
  PostHeapCopy(WindowOf(st), porttask::kMsgDeviceStatus, 1, &st, sizeof st);
  return true;
}
