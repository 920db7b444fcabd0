#pragma once
// A COM port of a server (of this computer or another) as a client sees it:
// every operation becomes one port command through the global pipe client.
// It keeps the last identification block (block 24) read from the machine,
// which answers state questions for 5 seconds and tells which group the
// machine has selected, and it unlocks a locked machine with the user's
// password before changes. On a port in Protocol 2 logging mode (type 6)
// the machine's states, name and measurements come from the port's poll
// handler instead of port commands.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "devicelink/protocol/DevAddr.h"
#include "devicelink/protocol/PollMessages.h"
#include "devicelink/remote/PollHandler.h"

// How the unlock asks the user; tests put their own answers here.
struct MachineUnlockUi {
  // Shows the password dialog with the prompt: IDOK with the entry, or IDCANCEL.
  INT_PTR (*askPassword)(const wchar_t* prompt, wchar_t* entry, int entrySize) = nullptr;
  // A Yes/No question; IDYES or IDNO.
  int (*askYesNo)(const wchar_t* text) = nullptr;
  // A message with an OK button.
  void (*tell)(const wchar_t* text) = nullptr;
};
// nullptr restores the dialogs and message boxes of the program.
void SetMachineUnlockUi(const MachineUnlockUi* ui);
// The questions of unlocks that run on the calling thread go to `ui`
// instead (a port's task thread hands them to the thread that asked it for
// the unlock); nullptr ends that.
void SetThreadMachineUnlockUi(const MachineUnlockUi* ui);
// The process's way of asking (SetMachineUnlockUi), whatever the thread.
const MachineUnlockUi& ProcessMachineUnlockUi();

class CRemoteComPort {
 public:
  // ipv4 0 = the local server.
  CRemoteComPort(uint32_t ipv4, uint16_t port, uint32_t com);
  ~CRemoteComPort();
  CRemoteComPort(const CRemoteComPort&) = delete;
  CRemoteComPort& operator=(const CRemoteComPort&) = delete;

  // The port type found (0 = failed).
  uint32_t InitCom(uint32_t portMode);
  void CloseCom();
  BOOL GetState(const Z4_DEV_ADDR& addr, uint8_t out[14]);
  BOOL ReadBlock(const Z4_DEV_ADDR& addr, uint8_t* out);
  BOOL WriteBlock(const Z4_DEV_ADDR& addr, const uint8_t* data);
  BOOL GetDeviceState(uint8_t node, uint8_t channel, uint8_t* out);
  BOOL SelectGroup(const Z4_DEV_ADDR& addr);
  // TRUE when the machine is not locked or was unlocked.
  BOOL UnlockMachine();

  // The poll handler of the port: FALSE while the port is not open; the
  // options go to the handler, which is made on first use.
  BOOL SetWatchOptions(uint8_t options);
  // The machine's name as the log stream gave it (narrow, terminated, at
  // most size - 1 characters); FALSE without a poll handler or name.
  BOOL GetDeviceName(char* out, size_t size);
  // The samples measured so far (free with FreeMeasureRecord), or null.
  MeasureRecord* GetMeasureRecord();
  // When the first queued message holds measurement values: copies part
  // record, sample count and as many of its samples as `size` bytes hold
  // (the count copied says how many) and removes the message.
  BOOL GetMeasureValues(uint8_t* out, size_t size);
  // Detaches and deletes the poll handler (ending surveillance of the port).
  void DetachPollHandler();
  BOOL HasPollHandler() { return PollHandler() != nullptr; }

  // The common path of all port commands.
  BOOL Request(void* body, uint32_t requestLength, uint32_t replyLength, DWORD timeout);

  // The read-only mark of the port's items (low byte of the flags word);
  // any thread may read it.
  uint16_t Flags() const { return m_flags.load(); }
  void SetFlags(uint16_t f) { m_flags = f; }
  BOOL NoPrompt() const { return m_noPrompt; }
  uint32_t ComNumber() const { return m_com; }
  uint32_t Handle() const { return m_handle; }
  BOOL IsOpen() const { return m_handle != kNotOpen; }
  uint32_t LastError() const { return m_lastError; }
  uint32_t PortType() const { return m_portType; }
  BOOL IsRegistered() const { return m_registered; }
  BOOL SecondForms() const { return m_secondForms; }
  const uint8_t* IdentBlock() const { return m_ident; }
  // When the identification block was last read or confirmed by a
  // transfer (timeGetTime); it answers state questions for 5 seconds.
  DWORD IdentTime() const { return m_cacheTime; }
  uint32_t ServerIpv4() const { return m_ipv4; }
  uint16_t ServerPort() const { return m_port; }

  static constexpr uint32_t kNotOpen = 0xFFFFFFFF;

 private:
  BOOL PromptMachinePassword(const char* machinePassword, UINT stringId, const char* name,
                             uint32_t id);
  BOOL TransferBlock(bool write, const Z4_DEV_ADDR& addr, uint8_t* block);
  BOOL GetLoggedState(uint8_t out[14]);
  // The poll handler when it still lives, else null (and forgotten).
  IPro2PollHandler* PollHandler();

  std::atomic<uint16_t> m_flags{0};
  BOOL m_noPrompt = FALSE;
  uint32_t m_com;
  uint32_t m_handle = kNotOpen;
  IPro2PollHandler* m_pollHandler = nullptr;
  Pro2PollHandlerProvider m_pollProvider;  // the one that made the handler
  uint32_t m_ipv4;
  uint16_t m_port;
  uint32_t m_lastError = 7;
  uint32_t m_portType = 0;
  BOOL m_registered = FALSE;
  DWORD m_cacheTime;
  Z4_DEV_ADDR m_addr = {};
  BOOL m_secondForms = FALSE;
  uint8_t m_ident[256] = {};
};
