#pragma once
// The server's object for one COM port: opens it, sets the line for the
// port type, moves bytes with overlapped I/O, runs the block framings, the
// Protocol 2 exchange and the device detection, keeps the device image and
// one error code (Z4_COM_ERROR) that every operation leaves behind.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/DevAddr.h"
#include "devicelink/protocol/DeviceImage.h"
#include "devicelink/protocol/Pro2Frame.h"
#include "devicelink/protocol/Pro2Messages.h"
#include "devicelink/serial/ModemLines.h"
#include "devicelink/serial/PortError.h"
#include "devicelink/serial/Pro2LogOwner.h"
#include "foundation/locks/ExecutionLock.h"

class CWinThread;

// The local time packed as the machine keeps dates.
uint32_t GetDeviceDateTime();

class Z4_COM {
 public:
  explicit Z4_COM(unsigned com);
  virtual ~Z4_COM();
  Z4_COM(const Z4_COM&) = delete;
  Z4_COM& operator=(const Z4_COM&) = delete;

  BOOL Open();
  void Close(BOOL stopLogging, BOOL force);
  BOOL IsOpen() const { return m_port != nullptr; }

  BOOL BeginTransfer(DWORD timeout);
  BOOL EndTransfer(BOOL result);

  BOOL ReadBlock(const Z4_DEV_ADDR& addr, uint8_t* out, BOOL direct);
  BOOL WriteBlock(const Z4_DEV_ADDR& addr, const uint8_t* data, BOOL direct);
  BOOL SelectGroup(const Z4_DEV_ADDR& addr);
  // The two-byte state of a node of a device network (type 3): first byte,
  // second byte, u32 0, FILETIME of now.
  BOOL GetState(const Z4_DEV_ADDR& addr, uint8_t out[14]);

  // Protocol 2.
  BOOL Pro2Exchange(uint8_t* request, size_t requestLength, uint8_t* answer, size_t answerLength,
                    DWORD timeout);
  BOOL ReadFrame(uint8_t* answer, size_t size, DWORD timeout);
  BOOL DetectPro2();

  // Orbit.
  BOOL ProbeType4();

  uint32_t DetectPortType(uint32_t wanted);
  BOOL IsPro2Logable(char name[31]);

  // Protocol 2 logging mode: a logging thread keeps the link with the
  // machine, a delivery thread hands its messages to the owner.
  BOOL StartPro2Log(CPro2LogOwner* owner);
  BOOL StopPro2Log();
  BOOL IsLoggingMode() const { return m_loggingMode.load(); }
  BOOL IsLinkActive() const { return m_linkActive.load(); }
  BOOL IsImageBeingRead() const { return m_imageReading.load(); }
  BOOL LoadDeviceImage();

  // The port cache (one file per COM number below the program folder).
  std::wstring CacheFilePath() const;
  // 0 no cache, 1 a cache that does not match, 2 taken into the image.
  int LoadCache(uint8_t* cachedOut);
  BOOL SaveCache();
  // Test setting: the folder that holds "Cache" (default: the program's).
  void SetCacheFolder(const std::wstring& folder) { m_cacheFolder = folder; }

  uint8_t GetError() const { return m_error; }
  void SetError(uint8_t e) { m_error = e; }
  uint32_t GetPortType() const { return m_portType; }
  void SetPortType(uint32_t t) { m_portType = t; }
  uint32_t GetDeviceKind() const { return m_deviceKind; }
  uint32_t GetMachineNumber() const { return m_machineNumber; }
  unsigned GetComNumber() const { return m_com; }
  CDeviceImage& Image() { return *m_image; }
  bool LinesSupported() const { return m_lines && m_lines->Supported(); }
  // The time-outs the port has now, as the system reports them.
  BOOL GetTimeouts(COMMTIMEOUTS& out) const;

  // Test setting: carry the modem lines over another COM port (0 = off).
  void SetLineSidePort(unsigned com) { m_sidePort = com; }
  // The same for every port of this number opened later in the process
  // (ports a server opens for its clients); 0 = off.
  static void SetLineSidePortFor(unsigned com, unsigned sideCom);

  // Byte helpers.
  BOOL ReadByte(DWORD timeout);
  int ReadN(uint8_t* buffer, DWORD count, BOOL reportError);
  BOOL ReadExact(DWORD count, DWORD timeout);
  int WriteN(const uint8_t* buffer, DWORD count);
  BOOL WriteBuf(DWORD count);
  BOOL WriteRead(uint8_t* out, DWORD outCount, const uint8_t* in, DWORD inCount);
  BOOL SendByte();
  BOOL WaitForCts(DWORD timeout, BOOL on);
  BOOL IsCtsOn();

 protected:
  // Event frames seen on the line (answers awaited or not).
  virtual void OnEventFrame(const uint8_t* frame, size_t length);

 private:
  BOOL ApplyLineSettings();
  static unsigned SidePortFor(unsigned com);
  // Sets the read time-outs and the write multiplier; the write constant
  // stays the line's.
  BOOL SetReadTimeouts(DWORD interval, DWORD multiplier, DWORD constant, DWORD writeMultiplier);
  int Transfer(bool write, uint8_t* buffer, DWORD count);
  void Purge();
  void PurgeReceive();
  void FetchAhead();
  DWORD TakeAhead(uint8_t* out, DWORD count);
  DWORD TakeHeld(uint8_t* out, DWORD count);
  void Pace();
  void NoteIo() { m_lastIo = timeGetTime(); }
  void AfterStore(uint8_t blockNumber, const uint8_t* data);

  BOOL StartBlockCommand(uint8_t network, uint8_t node, uint8_t channel, uint8_t block);
  BOOL ReadHandshake(const Z4_DEV_ADDR& a, uint8_t* out, DWORD start);
  BOOL WriteHandshake(const Z4_DEV_ADDR& a, const uint8_t* data, DWORD start);
  BOOL SendUsbCommand(uint8_t block, bool write);
  BOOL ReadUsb(const Z4_DEV_ADDR& a, uint8_t* out);
  BOOL WriteUsb(const Z4_DEV_ADDR& a, const uint8_t* data);
  BOOL ReadOrbit(const Z4_DEV_ADDR& a, uint8_t* out);
  BOOL WriteOrbit(const Z4_DEV_ADDR& a, const uint8_t* data);
  BOOL ReadPro2(const Z4_DEV_ADDR& a, uint8_t* out, DWORD deadline);
  BOOL WritePro2(const Z4_DEV_ADDR& a, const uint8_t* data, DWORD deadline);
  BOOL Deadline(DWORD deadline) const;
  BOOL ReadBlockLocked(const Z4_DEV_ADDR& a, uint8_t* block, DWORD start);
  BOOL WriteBlockLocked(const Z4_DEV_ADDR& a, const uint8_t* data, DWORD start);
  BOOL ReadDirect(uint8_t group, uint8_t block, DWORD timeLimit);
  BOOL WriteDirect(uint8_t group, uint8_t block, const uint8_t* data, DWORD timeLimit);
  BOOL ServeWhileLogging(const Z4_DEV_ADDR& a, uint8_t* out, const uint8_t* data, DWORD start);
  BOOL LockPort(DWORD ms);
  void UnlockPort();

  // Logging mode.
  static UINT __cdecl Pro2LogThreadProc(LPVOID port);
  static UINT __cdecl Pro2DeliveryThreadProc(LPVOID port);
  void Pro2LogLoop();
  void DeliverPro2Messages();
  void PassPro2Message(const Pro2Message& m);
  BOOL QueuePro2Message(const Pro2Message& m);
  void QueueDeviceName();
  void QueueStatus(uint32_t code, uint32_t value);
  void ProcessEventFrame(const uint8_t* frame, size_t length);
  uint32_t StatusCode(uint32_t& value) const;
  BOOL StopRequested() const;
  void FreeQueue();
  void ReapLogThread();

  unsigned m_com;
  HANDLE m_port = nullptr;
  HANDLE m_evRead = nullptr, m_evWrite = nullptr, m_evWait = nullptr;
  // Port lock (one transfer at a time) with the key of its holder; the
  // holding thread may enter again (a group selection inside a transfer).
  CExecutionLock m_portLock;
  DWORD m_portKey = 0;
  std::atomic<DWORD> m_portOwner{0};
  int m_portDepth = 0;
  // Protocol 2 line lock: a request and the event reader never read the
  // line at the same time.
  CExecutionLock m_pro2Lock;
  std::unique_ptr<CModemLines> m_lines;
  unsigned m_sidePort = 0;

  CPortError m_error{m_logThreadId};
  uint8_t m_secondAnswer = 0;
  uint16_t m_rxIndex = 0;  // 257 bytes of a block do not fit a byte index
  uint8_t m_buf[269] = {};
  // Bytes read from the driver ahead of the byte-by-byte readers.
  uint8_t m_ahead[512] = {};
  size_t m_aheadPos = 0, m_aheadLen = 0;
  DWORD m_lastIo, m_identTime, m_lastWriteCmd;
  DWORD m_commandStart = 0;  // a handshake command began (after its pacing)
  Z4_DEV_ADDR m_lastSelect = {};
  uint8_t m_selectIdent[256] = {};  // block 24 as last read from / written to the device
  bool m_selectIdentValid = false;
  DWORD m_writeTotalConstant = 0;
  DWORD m_writeMultiplier = 0;  // ms per byte of the line (its baud)
  DWORD m_readInterval = 0;
  bool m_firstCommand = true;
  bool m_afterState = false;
  bool m_linked = false;
  bool m_detecting = false;
  uint32_t m_portType = 0;
  uint32_t m_deviceKind = 0;
  uint32_t m_machineNumber = 0;
  int64_t m_clockBase = 0;
  uint8_t m_probe[256] = {};
  std::unique_ptr<CDeviceImage> m_image;
  CPro2FrameAssembler m_frames;
  DWORD m_firstByteAllowance = 0;
  std::wstring m_cacheFolder;

  // Logging mode.
  CPro2LogOwner* m_owner = nullptr;
  HANDLE m_stopEvent = nullptr;
  CWinThread* m_logThread = nullptr;
  std::atomic<DWORD> m_logThreadId{0};
  HANDLE m_deliveryEvent = nullptr;
  CWinThread* m_deliveryThread = nullptr;
  std::atomic<DWORD> m_deliveryThreadId{0};
  std::atomic<bool> m_loggingMode{false};
  std::atomic<bool> m_linkActive{false};
  std::atomic<bool> m_imageReading{false};
  std::atomic<bool> m_ownerGone{false};
  std::atomic<DWORD> m_lastEvent{0};
  std::atomic<DWORD> m_lastRx{0};
  CExecutionLock m_queueLock;
  std::deque<Pro2Message*> m_queue;
  CPro2EventTranslator m_translator;

  // Priority raised for a handshake transfer.
  bool m_raised = false;
  int m_oldThreadPriority = 0;
};
