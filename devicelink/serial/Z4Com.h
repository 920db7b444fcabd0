#pragma once
// The server's object for one COM port: opens it, sets the line for the
// port type, moves bytes with overlapped I/O, runs the block framings, the
// Protocol 2 exchange and the device detection, keeps the device image and
// one error code (Z4_COM_ERROR) that every operation leaves behind.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "devicelink/protocol/BlockFraming.h"
#include "devicelink/protocol/ComError.h"
#include "devicelink/protocol/DevAddr.h"
#include "devicelink/protocol/DeviceImage.h"
#include "devicelink/protocol/Pro2Frame.h"
#include "devicelink/serial/ModemLines.h"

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

  // Protocol 2.
  BOOL Pro2Exchange(uint8_t* request, size_t requestLength, uint8_t* answer, size_t answerLength,
                    DWORD timeout);
  BOOL ReadFrame(uint8_t* answer, size_t size, DWORD timeout);
  BOOL DetectPro2();

  // Orbit.
  BOOL ProbeType4();

  uint32_t DetectPortType(uint32_t wanted);

  uint8_t GetError() const { return m_error; }
  void SetError(uint8_t e) { m_error = e; }
  uint32_t GetPortType() const { return m_portType; }
  void SetPortType(uint32_t t) { m_portType = t; }
  uint32_t GetDeviceKind() const { return m_deviceKind; }
  uint32_t GetMachineNumber() const { return m_machineNumber; }
  unsigned GetComNumber() const { return m_com; }
  CDeviceImage& Image() { return *m_image; }
  bool LinesSupported() const { return m_lines && m_lines->Supported(); }

  // Test setting: carry the modem lines over another COM port (0 = off).
  void SetLineSidePort(unsigned com) { m_sidePort = com; }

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
  // Hook for event frames seen while an answer is awaited.
  virtual void OnEventFrame(const uint8_t* frame, size_t length);

 private:
  BOOL ApplyLineSettings();
  BOOL SetReadTimeouts(DWORD interval, DWORD multiplier, DWORD constant);
  int Transfer(bool write, uint8_t* buffer, DWORD count);
  void Purge();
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

  unsigned m_com;
  HANDLE m_port = nullptr;
  HANDLE m_evRead = nullptr, m_evWrite = nullptr, m_evWait = nullptr;
  HANDLE m_portLock = nullptr;
  HANDLE m_pro2Lock = nullptr;
  std::unique_ptr<CModemLines> m_lines;
  unsigned m_sidePort = 0;

  uint8_t m_error = 0;
  uint8_t m_secondAnswer = 0;
  uint8_t m_rxIndex = 0;
  uint8_t m_buf[269] = {};
  DWORD m_lastIo, m_identTime, m_lastWriteCmd;
  Z4_DEV_ADDR m_lastSelect = {};
  DWORD m_writeTotalConstant = 0;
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

  // Priority raised for a handshake transfer.
  bool m_raised = false;
  int m_oldThreadPriority = 0;
};
