#pragma once
// What the logging jobs need of their process: the profile they live in,
// file handlers attached to the log workers of (possibly remote) ports, the
// servers' COM ports, host names, shared PLC connections and a thread for
// switching. The server installs the Windows forms; tests their own.
// Plain code: no Windows header.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protolog/plc/S5Frames.h"

class IPro2LogJobProfile {
 public:
  virtual ~IPro2LogJobProfile() = default;
  // The stored value when it is not empty, else the default.
  virtual std::wstring GetString(const std::wstring& section, const std::wstring& key,
                                 const std::wstring& def) = 0;
  virtual void WriteString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& value) = 0;
  virtual int GetInt(const std::wstring& section, const std::wstring& key, int def) = 0;
  virtual void WriteInt(const std::wstring& section, const std::wstring& key, int value) = 0;
  // False for a missing value.
  virtual bool GetBinary(const std::wstring& section, const std::wstring& key, std::vector<uint8_t>& out) = 0;
  virtual void WriteBinary(const std::wstring& section, const std::wstring& key,
                           const std::vector<uint8_t>& value) = 0;
  virtual void DeleteKey(const std::wstring& section, const std::wstring& key) = 0;
  virtual void DeleteSection(const std::wstring& section) = 0;
};

// The outcome of a job's PLC test.
struct Pro2LogPlcTest {
  int fetched = -1;  // bytes, negative on failure
  uint32_t fetchMs = 0;
  uint32_t writeMs = 0;
  uint64_t fetchError = 0;  // stage in the low half, socket error in the high half
  uint64_t writeError = 0;
};

// One PLC connection, shared by the jobs that name the same controller.
class IPro2LogJobPlc {
 public:
  virtual ~IPro2LogJobPlc() = default;
  // A fetch into the 2048-byte buffer and, after a fetch that succeeded, a
  // write of the same bytes.
  virtual Pro2LogPlcTest Test(uint8_t* buffer, const PRO2SPSSETTINGS& settings) = 0;
};

// One file handler of a job, attached to the log worker of its port.
class IPro2LogJobHandler {
 public:
  virtual ~IPro2LogJobHandler() = default;
  virtual void SetPattern(const std::wstring& fullPattern) = 0;
  virtual void SetSeparateSeams(bool separate) = 0;
  // Null detaches the PLC.
  virtual void SetPlc(IPro2LogJobPlc* plc, const PRO2SPSSETTINGS& settings) = 0;
};

class IPro2LogJobEnv {
 public:
  virtual ~IPro2LogJobEnv() = default;
  // False when the process has no client to attach handlers through.
  virtual bool HasClient() = 0;
  // IPv4 in network byte order, 0xFFFFFFFF: the process's own server. Null
  // when the handler cannot be made or attached.
  virtual IPro2LogJobHandler* AddFileHandler(uint32_t ipv4, uint16_t port, uint8_t com,
                                             const std::wstring& fullPattern, bool separateSeams) = 0;
  // Detaches and deletes it.
  virtual void RemoveFileHandler(IPro2LogJobHandler* handler) = 0;
  // One byte per COM number 0..99 (bit 1: the port exists); false without an answer.
  virtual bool GetComs(uint32_t ipv4, uint16_t port, uint8_t flags[100]) = 0;
  // The machine's name when it can log, else empty.
  virtual std::wstring IsLogable(uint32_t ipv4, uint16_t port, uint8_t com) = 0;
  // A host name or dotted text to IPv4 (network byte order); false when
  // nothing fits.
  virtual bool Resolve(const std::wstring& name, uint32_t* ipv4) = 0;
  virtual std::unique_ptr<IPro2LogJobPlc> MakePlc(const PRO2SPSSETTINGS& settings) = 0;
  virtual std::wstring ProgramFolder() = 0;
  // Runs the work on a thread of its own.
  virtual void RunAsync(std::function<void()> work) = 0;
  // A line for the activity protocol (servers that are not found).
  virtual void Report(const std::wstring& text) = 0;
  // False, with the reason, while the jobs' settings may come from somebody
  // the process must not follow: logging then stays off.
  virtual bool MayStartJobs(std::wstring* why) {
    (void)why;
    return true;
  }
};
