#pragma once
// The client of a job's SIMATIC S5/S7 controller: FETCH/WRITE over TCP with
// one connection for fetching and a second one, to a second port, for
// writing. Jobs that name the same controller share one object; its lock
// serialises their operations, each bounded by its time limit.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "classlib/core/ClassLib.h"
#include "foundation/locks/ExecutionLock.h"
#include "protolog/plc/S5Frames.h"

class CTimeLimit;

// Where the last operation failed; the client turns it into a text.
enum S5ErrorStage : uint8_t {
  kS5Success = 0,
  kS5FetchDisabled = 1,
  kS5Startup = 2,
  kS5Socket = 3,
  kS5Connect = 4,
  kS5Wait = 5,
  kS5NotConnected = 6,
  kS5Send = 7,
  kS5Receive = 8,
  kS5InvalidPacket = 9,
};

class CS5Connection {
 public:
  enum Side { kFetchSide = 0, kWriteSide = 1 };
  // A reconnection of a side waits this long after its last attempt.
  static constexpr DWORD kReconnectDelayMs = 5000;

  explicit CS5Connection(const PRO2SPSSETTINGS& settings);
  ~CS5Connection();
  CS5Connection(const CS5Connection&) = delete;
  CS5Connection& operator=(const CS5Connection&) = delete;

  // Fetches the part number into out (room for the settings' byte count);
  // the byte count, or -1.
  int Fetch(uint8_t* out, DWORD timeoutMs, const PRO2SPSSETTINGS& settings);
  // Writes the part number (size bytes of data; missing bytes go as zeros).
  BOOL Write(const uint8_t* data, size_t size, DWORD timeoutMs, const PRO2SPSSETTINGS& settings);
  BOOL Connect(Side side, DWORD timeoutMs, const PRO2SPSSETTINGS& settings);
  BOOL Disconnect(Side side);

  // The stage in the low 32 bits, the WinSock error in the high 32 bits.
  uint64_t GetLastError() const;
  static CString FormatErrorText(DWORD stage, DWORD wsaError);

  // The use count the job list keeps (changed with Interlocked operations).
  volatile LONG* UseCount() { return &m_useCount; }
  bool Serves(uint32_t ipv4, uint16_t fetchPort, uint16_t writePort) const {
    return m_ipv4 == ipv4 && m_port[kFetchSide] == fetchPort && m_port[kWriteSide] == writePort;
  }

 private:
  enum class Sent { Done, Reset, Failed };
  enum class Answer { Done, Gone, Failed };

  BOOL Record(Side side, uint8_t stage, bool withError = false, DWORD wsaError = 0);
  void CloseSide(Side side);
  bool WaitReady(Side side, bool forWrite, const CTimeLimit& limit, uint8_t timeoutStage);
  bool Exchange(Side side, const PRO2SPSSETTINGS& settings, const std::vector<uint8_t>& request,
                s5::CAnswerReader& answer, const CTimeLimit& limit);
  Sent SendAll(Side side, const std::vector<uint8_t>& request, const CTimeLimit& limit);
  Answer ReadAnswer(Side side, s5::CAnswerReader& answer, const CTimeLimit& limit);

  volatile LONG m_useCount = 0;
  CExecutionLock m_lock;
  SOCKET m_socket[2] = {INVALID_SOCKET, INVALID_SOCKET};
  uint32_t m_ipv4;
  uint16_t m_port[2];
  uint8_t m_stage = kS5Success;
  DWORD m_wsaError = 0;
  DWORD m_lastAttempt[2];
};
