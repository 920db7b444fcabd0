#pragma once
// A packet switch in the test's own process on a pipe of its own (no TCP),
// with the server object the test names, and the process's global pipe
// client pointed at it.
#include <winsock2.h>

#include <memory>
#include <string>

#include "server/switch/ServerObjectLink.h"

class CNetSwitch;

namespace switchtest {

class CInProcessSwitch {
 public:
  // Names the pipe after the tag, the process and a counter, and points the
  // process's client at it; the switch is not started yet, so that what it
  // takes over (the logging jobs) can be installed first.
  explicit CInProcessSwitch(const wchar_t* tag);
  // The client first, then the switch, then the pipe name.
  ~CInProcessSwitch();
  CInProcessSwitch(const CInProcessSwitch&) = delete;
  CInProcessSwitch& operator=(const CInProcessSwitch&) = delete;

  // The switch with its server object, then the process's global client
  // (not connected yet); false when the switch did not start.
  bool Start(ServerObjectFactory serverObject);
  // Ends the switch (the server goes away); the client stays.
  void StopSwitch();
  bool Started() const;
  const std::wstring& Pipe() const { return m_pipe; }

 private:
  std::wstring m_pipe;
  std::unique_ptr<CNetSwitch> m_switch;
  bool m_client = false;
};

}  // namespace switchtest
