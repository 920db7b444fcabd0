/*
 * Operates a COM port of a server by sending command bodies through the process-wide client and
 * copying the replies back. Request is the common path and registers with the server when needed.
 * InitCom must succeed first, because block and state calls need its handle. m_ident caches block
 * 24 for group selection and unlocking, and m_addr remembers the last block address as a template
 * for internal transfers. In logging mode (port type 6) the state comes from a poll handler
 * instead of a command.
 */
#include "devicelink/remote/RemoteComPort.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>

#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "devicelink/remote/KeyPasswordDlg.h"
#include "foundation/texts/Texts.h"

namespace {

constexpr uint32_t kErrTimeout = Z4_ERR_TIMEOUT;
constexpr uint32_t kErrNotOpen = Z4_ERR_NOT_INITIALIZED;

// Machine configuration block 1, as far as the unlock uses it.
constexpr size_t kCfgPassword = 150;
// The password fills bytes 150 to 213 and the name 214 to 243, both possibly without a NUL, so
// readers copy them into buffers one byte longer.
constexpr size_t kCfgPasswordSize = 64;
constexpr size_t kCfgName = 214;
constexpr size_t kCfgNameSize = 30;
constexpr size_t kCfgId = 244;
constexpr size_t kCfgLock = 252;
enum : uint8_t {
  kLockShowId = 0x01,
  kLockShowName = 0x02,
  kLockPassword = 0x04,
  kLockNotUnlocked = 0x10,
  kLockUnlocked = 0x20,
};
constexpr size_t kIdentLock = 150;   // bit 2: locked
constexpr size_t kIdentGroup = 192;  // group selected on the machine; 255 none

MachineUnlockUi g_ui;
bool g_customUi = false;
thread_local const MachineUnlockUi* t_threadUi = nullptr;

INT_PTR DefaultAskPassword(const wchar_t* prompt, wchar_t* entry, int size) {
  return ShowKeyPasswordDialog(nullptr, prompt, entry, size);
}
int DefaultYesNo(const wchar_t* text) { return Z4MessageBox(nullptr, text, MB_YESNO | MB_ICONQUESTION); }
void DefaultTell(const wchar_t* text) { Z4MessageBox(nullptr, text, MB_OK | MB_ICONEXCLAMATION); }

// Functions set for the calling thread win over the process-wide ones.
const MachineUnlockUi& Ui() {
  return t_threadUi ? *t_threadUi : ProcessMachineUnlockUi();
}

// The string of an id (a format: only with the program's conversions), or
// the built-in English text when no resource has it.
CString Text(UINT id, const wchar_t* fallback) {
  CString s = LoadResFormat(id);
  return s.IsEmpty() ? CString(fallback) : s;
}

CZ4ToolClient* Client() { return CZ4ToolClient::Global(); }

}  // namespace

const MachineUnlockUi& ProcessMachineUnlockUi() {
  static MachineUnlockUi defaults = {DefaultAskPassword, DefaultYesNo, DefaultTell};
  return g_customUi ? g_ui : defaults;
}

// Only the pointer is kept, so the object must live as long as this thread may ask; null returns
// to the process-wide functions. SetMachineUnlockUi copies instead.
void SetThreadMachineUnlockUi(const MachineUnlockUi* ui) {
  t_threadUi = ui;
}

void SetMachineUnlockUi(const MachineUnlockUi* ui) {
  if (ui) {
    g_ui = *ui;
    g_customUi = true;
  } else {
    g_customUi = false;
  }
}

CRemoteComPort::CRemoteComPort(uint32_t ipv4, uint16_t port, uint32_t com)
    : m_com(com), m_ipv4(ipv4), m_port(port), m_cacheTime(timeGetTime() - 5000) {}

CRemoteComPort::~CRemoteComPort() {
  DetachPollHandler();
  CloseCom();
}

// The body serves as request and reply buffer. TRUE means only that a reply came; the caller still
// has to look at its error and result fields. Requests over 512 bytes are refused.
BOOL CRemoteComPort::Request(void* body, uint32_t requestLength, uint32_t replyLength,
                             DWORD timeout) {
  uint8_t copy[512];
  if (!body || requestLength > sizeof(copy)) return FALSE;
  // The reply overwrites the body, so a second attempt needs the original bytes.
  std::memcpy(copy, body, requestLength);
  m_lastError = kErrNotOpen;
  uint32_t code;
  std::memcpy(&code, body, 4);
  // A second refusal ends it: the other holder stays.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!m_registered) {
      CZ4ToolClient* client = Client();
      if (!client || !client->ConnectClient(m_ipv4, &m_port, nullptr)) return FALSE;
      m_registered = TRUE;
    }
    CZ4ToolClient* client = Client();
    if (!client ||
        !client->RequestConnected(m_ipv4, m_port, body, requestLength, replyLength, timeout)) {
      m_lastError = kErrTimeout;
      // After a failed exchange the next request registers anew instead of using a connection that
      // may be dead.
      m_registered = FALSE;
      return FALSE;
    }
    uint32_t error = 0;
    bool cut = false;
    if (code == RMTE_CMD_INIT_COM && requestLength >= 24) {
      // Offset 20 is the error field of RMTE_INIT_COM, and 274 below that of RMTE_Z4BLOCK. Only
      // opening and writing trigger a new registration; a read hands the same error to the caller.
      std::memcpy(&error, static_cast<uint8_t*>(body) + 20, 4);
      cut = error == Z4_ERR_DISCONNECTED;
    } else if ((code == RMTE_CMD_WRITEZ4BLOCK || code == RMTE_CMD_WRITEZ4BLOCK1) &&
               requestLength >= 278) {
      std::memcpy(&error, static_cast<uint8_t*>(body) + 274, 4);
      cut = error == Z4_ERR_DISCONNECTED;
    }
    if (!cut) return TRUE;
    // The server has another holder (ours lapsed): register again, once.
    m_registered = FALSE;
    client->ForgetConnection(m_ipv4, m_port);
    std::memcpy(body, copy, requestLength);
  }
  m_lastError = kErrNotOpen;
  return FALSE;
}

uint32_t CRemoteComPort::InitCom(uint32_t portMode) {
  // Opening the port again also lifts an earlier "Don't ask me again".
  m_noPrompt = FALSE;
  RMTE_INIT_COM b = {RMTE_CMD_INIT_COM, m_com, 0, 0, portMode, 0};
  if (!Request(&b, sizeof(b), sizeof(b), 10000)) return 0;
  m_portType = b.portType;
  m_lastError = b.error;
  // A port type of 0 means failure, so the handle in such a reply is not used.
  m_handle = b.portType ? b.handle : kNotOpen;
  m_secondForms = b.com == 255;
  // 255 fails the test in GetDeviceState, so the first state question goes to the machine whatever
  // the cache time says.
  m_ident[kIdentGroup] = 255;
  m_cacheTime = timeGetTime() - 5000;
  return m_portType;
}

void CRemoteComPort::CloseCom() {
  m_lastError = kErrNotOpen;
  DetachPollHandler();
  // The close command needs the registration, so the client disconnects only afterwards. If the
  // command gets no reply, Request has already cleared m_registered and the disconnect is skipped.
  // The local state is reset either way, which makes a second call harmless.
  if (m_registered && m_handle != kNotOpen) {
    RMTE_CLOSE_COM b = {RMTE_CMD_CLOSE_COM, m_handle, 0};
    if (Request(&b, sizeof(b), sizeof(b), 5000)) m_lastError = b.error;
  }
  if (m_registered) {
    if (CZ4ToolClient* client = Client()) client->DisconnectClient(m_ipv4, m_port);
  }
  m_handle = kNotOpen;
  m_portType = 0;
  m_registered = FALSE;
}

BOOL CRemoteComPort::TransferBlock(bool write, const Z4_DEV_ADDR& addr, uint8_t* block) {
  m_lastError = kErrNotOpen;
  if (m_handle == kNotOpen || addr.timeLimit == 0) return FALSE;
  // The first block forms rely on the group selected on the machine, so it is set beforehand.
  // SelectGroup calls back into this method with block 24, which lies outside the grouped range,
  // so the recursion ends there.
  if (!m_secondForms && !SelectGroup(addr)) return FALSE;
  RMTE_Z4BLOCK b = {};
  b.code = write ? (m_secondForms ? RMTE_CMD_WRITEZ4BLOCK1 : RMTE_CMD_WRITEZ4BLOCK)
                 : (m_secondForms ? RMTE_CMD_READZ4BLOCK1 : RMTE_CMD_READZ4BLOCK);
  b.handle = m_handle;
  b.addr = addr;
  if (write) {
    std::memcpy(b.block, block, 256);
    // A write moves m_addr even if it fails later, a read only once it has succeeded. Users of
    // m_addr replace the block number and time limit before sending.
    m_addr = addr;
    if (addr.block == kBlockIdent) std::memcpy(m_ident, block, 256);
  }
  // The client waits two seconds longer than the limit sent along, so that the server can still
  // report its own timeout: 3000 ms there means 5000 ms here.
  if (!Request(&b, sizeof(b), sizeof(b), addr.timeLimit + 2000)) return FALSE;
  m_lastError = b.error;
  if (!b.result) return FALSE;
  if (!write) {
    m_addr = addr;
    if (addr.block == kBlockIdent) std::memcpy(m_ident, b.block, 256);
    // A read may pass null when only the m_ident cache is wanted, as GetDeviceState does.
    if (block) std::memcpy(block, b.block, 256);
  }
  // Any successful transfer renews the time, not just one of block 24, so steady traffic keeps the
  // cached identity in use.
  m_cacheTime = timeGetTime();
  return TRUE;
}

BOOL CRemoteComPort::ReadBlock(const Z4_DEV_ADDR& addr, uint8_t* out) {
  return TransferBlock(false, addr, out);
}

BOOL CRemoteComPort::WriteBlock(const Z4_DEV_ADDR& addr, const uint8_t* data) {
  if (!data) return FALSE;
  uint8_t copy[256];
  std::memcpy(copy, data, 256);
  return TransferBlock(true, addr, copy);
}

// Makes the machine's selected group match addr.page by writing block 24 back with byte 192
// changed. For block 0x25 on page 2 with group 1 selected, one such write comes first; with group
// 2 selected nothing is sent.
BOOL CRemoteComPort::SelectGroup(const Z4_DEV_ADDR& addr) {
  const uint8_t block = addr.block & 0x7F;
  // Masking bit 7 lets a write to 0xA5 count as block 0x25.
  if (block < 0x20 || block > 0x3F || addr.page == kGroupKeep) return TRUE;
  if (!GetDeviceState(addr.node, addr.channel, nullptr)) return FALSE;
  if (m_ident[kIdentGroup] == addr.page) return TRUE;
  m_ident[kIdentGroup] = addr.page;
  Z4_DEV_ADDR a = m_addr;
  a.block = kBlockIdent | kBlockWriteBit;
  a.timeLimit = 3000;
  uint8_t copy[256];
  std::memcpy(copy, m_ident, 256);
  return TransferBlock(true, a, copy);
}

BOOL CRemoteComPort::GetDeviceState(uint8_t node, uint8_t channel, uint8_t* out) {
  Z4_DEV_ADDR a = m_addr;
  a.block = kBlockIdent;
  a.timeLimit = 3000;
  bool changed = false;
  // Node and channel matter only for port type 3. Another device there rules out the cache, which
  // holds a single device's block.
  if (m_portType == 3 && (node != a.node || channel != a.channel)) {
    a.network = 1;
    a.node = node;
    a.channel = channel;
    changed = true;
  }
  // The unsigned difference stays right when the millisecond counter wraps: 0x100 minus 0xFFFFFF00
  // is 0x200, or 512 ms. An age of up to 5000 ms is accepted.
  if (timeGetTime() - m_cacheTime < 5001 && !changed && m_ident[kIdentGroup] < 255) {
    if (out) std::memcpy(out, m_ident, 256);
    return TRUE;
  }
  if (!ReadBlock(a, nullptr)) return FALSE;
  if (out) std::memcpy(out, m_ident, 256);
  return TRUE;
}

BOOL CRemoteComPort::GetState(const Z4_DEV_ADDR& addr, uint8_t out[14]) {
  m_lastError = kErrNotOpen;
  if (m_handle == kNotOpen || addr.timeLimit == 0) return FALSE;
  if (m_portType == 6) return GetLoggedState(out);
  RMTE_GETZ4STATE b = {};
  b.code = RMTE_CMD_GETZ4STATE;
  b.handle = m_handle;
  b.addr = addr;
  if (!Request(&b, sizeof(b), sizeof(b), addr.timeLimit + 2000)) return FALSE;
  m_lastError = b.error;
  // The state is copied even when the result is 0, so only the return value tells whether it
  // counts.
  std::memcpy(out, b.state, 14);
  return b.result != 0;
}

BOOL CRemoteComPort::GetLoggedState(uint8_t out[14]) {
  // Protocol 2 with logging: the state comes from the log stream, never
  // from a command; without messages the machine counts as idle.
  IPro2PollHandler* handler = PollHandler();
  Pro2PollHandlerProvider provider;
  // With a provider but no handler yet the answer is idle; the error is kept for a program that
  // has no provider.
  if (!handler && !GetPro2PollHandlerProvider(provider)) {
    m_lastError = Z4_ERR_NOT_SUPPORTED;  // no protocol logging in this program
    return FALSE;
  }
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  PRO2POLLMSG state = IdlePollMessage(uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime);
  if (handler) {
    // Measurement values are fetched on their own (GetMeasureValues); a
    // state question passes over them.
    while (const PRO2POLLMSG* m = handler->GetFirstMessage()) {
      const bool values = m->kind == kPollMeasureValues;
      // Copied before removal, since the pointer is valid only while the message is queued. One
      // call consumes one state message: from values, X, Y it drops the values, returns X and
      // leaves Y.
      if (!values) state = *m;
      handler->RemoveFirstMessage();
      if (!values) break;
    }
  }
  std::memcpy(out, &state, sizeof(state));
  m_lastError = Z4_ERR_NONE;
  return TRUE;
}

// Each use of the handler starts here, because its log worker may have ended it in the meantime.
// Without isValid the stored pointer is taken as alive.
IPro2PollHandler* CRemoteComPort::PollHandler() {
  if (m_pollHandler && m_pollProvider.isValid && !m_pollProvider.isValid(m_pollHandler)) {
    m_pollHandler = nullptr;  // ended by its log worker; not ours to delete
    m_pollProvider = {};
  }
  return m_pollHandler;
}

BOOL CRemoteComPort::SetWatchOptions(uint8_t options) {
  m_lastError = kErrNotOpen;
  if (m_handle == kNotOpen) return FALSE;
  if (IPro2PollHandler* handler = PollHandler()) {
    handler->SetWatchOptions(options);
  } else {
    Pro2PollHandlerProvider provider;
    if (!GetPro2PollHandlerProvider(provider)) {
      m_lastError = Z4_ERR_NOT_SUPPORTED;
      return FALSE;
    }
    m_pollHandler = provider.add(m_ipv4, m_port, m_com, options);
    if (!m_pollHandler) return FALSE;
    // The provider is stored with its handler, so that its own remove gets it back even if another
    // provider is installed later.
    m_pollProvider = provider;
  }
  m_lastError = Z4_ERR_NONE;
  return TRUE;
}

BOOL CRemoteComPort::GetDeviceName(char* out, size_t size) {
  if (!out || size == 0) return FALSE;
  out[0] = 0;
  IPro2PollHandler* handler = PollHandler();
  char name[32] = {};
  if (!handler || !handler->GetDeviceName(name)) return FALSE;
  name[31] = 0;
  // A longer name is cut to leave room for the NUL: size 8 takes 7 characters.
  const size_t n = std::min(std::strlen(name), size - 1);
  std::memcpy(out, name, n);
  out[n] = 0;
  return TRUE;
}

MeasureRecord* CRemoteComPort::GetMeasureRecord() {
  IPro2PollHandler* handler = PollHandler();
  return handler ? handler->BuildMeasureRecord() : nullptr;
}

// Looks only at the oldest message and leaves any other kind queued. Ask for the values before the
// state, because GetState discards value messages on its way.
BOOL CRemoteComPort::GetMeasureValues(uint8_t* out, size_t size) {
  IPro2PollHandler* handler = PollHandler();
  if (!handler) return FALSE;
  const PRO2POLLMSG* m = handler->GetFirstMessage();
  if (!m || m->kind != kPollMeasureValues) return FALSE;
  const MeasureRecord* record = handler->MeasureRecordOf(*m);
  // A buffer too small for even one sample leaves the message queued.
  if (!record || !CopyMeasureValues(*record, out, size)) return FALSE;
  // Comes after the copy because the record lives only as long as its message.
  handler->RemoveFirstMessage();
  return TRUE;
}

void CRemoteComPort::DetachPollHandler() {
  IPro2PollHandler* handler = PollHandler();
  // Copied after PollHandler has run, which clears the provider when the handler is already gone;
  // remove is then not called for it. The members are emptied first so that no pointer to a
  // deleted handler remains.
  const Pro2PollHandlerProvider provider = m_pollProvider;
  m_pollHandler = nullptr;
  m_pollProvider = {};
  if (handler && provider.remove) provider.remove(handler);
}

// Reads the lock byte of block 24, and if it asks for a password, fetches block 1, prompts and
// writes the outcome back. TRUE means the machine was not locked, or was unlocked and the write
// succeeded.
BOOL CRemoteComPort::UnlockMachine() {
  if (!GetDeviceState(m_addr.node, m_addr.channel, nullptr)) return FALSE;
  if (!(m_ident[kIdentLock] & kLockPassword)) return TRUE;
  if (m_noPrompt) return FALSE;
  Z4_DEV_ADDR a = m_addr;
  a.block = 1;
  uint8_t cfg[256];
  if (!ReadBlock(a, cfg)) return FALSE;
  // An unlocked bit from before is cleared so that only this attempt counts. 0x27 becomes 0x07,
  // which selects the text with name and ID; success writes 0x27, refusal 0x17.
  uint8_t lock = cfg[kCfgLock] & ~kLockUnlocked;
  if (!(lock & kLockPassword)) {
    lock |= kLockUnlocked;
  } else {
    // The machine's password: at most 64 bytes, also when unterminated.
    char password[kCfgPasswordSize + 1] = {};
    std::memcpy(password, cfg + kCfgPassword, kCfgPasswordSize);
    char name[kCfgNameSize + 1] = {};
    std::memcpy(name, cfg + kCfgName, kCfgNameSize);
    // Strips the padding from the end only; blanks inside the name remain.
    for (int i = int(kCfgNameSize) - 1; i >= 0 && (name[i] == ' ' || name[i] == 0); --i) name[i] = 0;
    uint32_t id;
    std::memcpy(&id, cfg + kCfgId, 4);
    static const UINT ids[4] = {61657, 61658, 61659, 61660};
    UINT stringId = ids[lock & (kLockShowId | kLockShowName)];
    if (PromptMachinePassword(password, stringId, name, id)) lock |= kLockUnlocked;
    SecureZeroMemory(password, sizeof(password));
  }
  // Exactly one of the two outcome bits is set afterwards. The block is written after a refusal
  // too.
  if (lock & kLockUnlocked)
    lock &= ~kLockNotUnlocked;
  else
    lock |= kLockNotUnlocked;
  cfg[kCfgLock] = lock;
  // The password field goes back as zeros on either outcome.
  std::memset(cfg + kCfgPassword, 0, kCfgPasswordSize);
  m_ident[kIdentGroup] = 255;  // the next state question reads block 24 again
  a.block = 1 | kBlockWriteBit;
  BOOL written = WriteBlock(a, cfg);
  SecureZeroMemory(cfg, sizeof(cfg));
  return written && (lock & kLockUnlocked);
}

// Allows up to three entries; cancelling ends the loop at once. The stringId must lie between
// 61657 and 61660, because it also indexes the built-in texts.
BOOL CRemoteComPort::PromptMachinePassword(const char* machinePassword, UINT stringId,
                                           const char* name, uint32_t id) {
  if (m_noPrompt) return FALSE;
  static const wchar_t* fallbacks[4] = {
      L"Enter your password to unlock this machine.",
      L"ID %d, enter your password to unlock this machine.",
      L"%s, enter your password to unlock this machine.",
      L"%s (ID %d), enter your password to unlock this machine."};
  CString format = Text(stringId, fallbacks[stringId - 61657]);
  wchar_t wideName[64] = {};
  MultiByteToWideChar(CP_THREAD_ACP, 0, name, -1, wideName, 63);
  CString prompt;
  // The arguments must match the conversions of the chosen text in number and order, name before
  // ID.
  switch (stringId) {
    case 61658: prompt.Format(format, int(id)); break;
    case 61659: prompt.Format(format, wideName); break;
    case 61660: prompt.Format(format, wideName, int(id)); break;
    default: prompt = format; break;
  }
  wchar_t expected[80] = {};
  MultiByteToWideChar(CP_THREAD_ACP, 0, machinePassword, -1, expected, 79);
  const MachineUnlockUi& ui = Ui();
  BOOL result = FALSE;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // 256 characters and the NUL, the same limit the dialog's edit control has.
    wchar_t entry[257] = {};
    INT_PTR answer = ui.askPassword ? ui.askPassword(prompt, entry, 257) : IDCANCEL;
    if (answer != IDOK) {
      CString question = Text(9010, L"Don't ask me again") + L"?";
      // A Yes suppresses further prompts on this port until InitCom runs again.
      if (ui.askYesNo && ui.askYesNo(question) == IDYES) m_noPrompt = TRUE;
      SecureZeroMemory(entry, sizeof(entry));
      break;
    }
    // Compared here, in the client, with the password the machine holds;
    // neither is written anywhere.
    bool equal = lstrcmpiW(entry, expected) == 0;
    SecureZeroMemory(entry, sizeof(entry));
    if (equal) {
      result = TRUE;
      break;
    }
    if (ui.tell) ui.tell(Text(61288, L"The password is not correct."));
  }
  SecureZeroMemory(expected, sizeof(expected));
  return result;
}
