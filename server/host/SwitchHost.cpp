// Runs the packet switch and its server object as the server process does:
//   z4switchhost [--port N] [--pipe NAME] [--registry-key KEY] [--stand-in]
//                [--bind ADDRESS] [--emit-log COM] --ready FILE --stop FILE
// Writes FILE given with --ready once the switch runs, and ends (switch
// destroyed) when the file given with --stop exists. The switch owns the
// server object of the server process, whose port workers drive the COM
// ports. --stand-in serves machines from memory instead; --emit-log (with
// --stand-in) sends a status message to the log listeners of that port every
// 100 ms. On Windows 9x the clients find the switch through the values under
// HKLM\KEY (default "Software\ZNT\Z4Tool"). --bind puts the TCP and UDP
// sockets on one IPv4 address (e.g. 127.0.0.1) instead of every address; a
// switch bound so sends no broadcasts.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "server/switch/SwitchServerObject.h"
#include "server/standin/StandInServer.h"
#include "server/switch/LinkIo.h"
#include "server/switch/NetSwitch.h"

namespace {

CStandInServer* g_standIn = nullptr;
ISwitchServerObject* MakeStandIn() {
  g_standIn = new CStandInServer();
  return g_standIn;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SwitchOptions options;
  options.firewallEntries = false;
  options.anonymousPipes = IsWindows9x();
  std::wstring ready, stop;
  int emitCom = 0;
  bool standIn = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    bool more = i + 1 < argc;
    if (a == L"--port" && more) options.port = static_cast<uint16_t>(_wtoi(argv[++i]));
    else if (a == L"--pipe" && more) options.pipeName = argv[++i];
    else if (a == L"--registry-key" && more) options.registryKey = argv[++i];
    else if (a == L"--ready" && more) ready = argv[++i];
    else if (a == L"--stop" && more) stop = argv[++i];
    else if (a == L"--bind" && more) {
      char text[64] = {};
      WideCharToMultiByte(CP_ACP, 0, argv[++i], -1, text, sizeof(text) - 1, nullptr, nullptr);
      options.tcpAddress = inet_addr(text);
      if (options.tcpAddress == INADDR_NONE) {
        fwprintf(stderr, L"--bind needs a dotted IPv4 address, not %ls\n", argv[i]);
        return 2;
      }
    } else if (a == L"--emit-log" && more) emitCom = _wtoi(argv[++i]);
    else if (a == L"--stand-in") standIn = true;
    else {
      fwprintf(stderr, L"unknown argument %ls\n", a.c_str());
      return 2;
    }
  }
  if (stop.empty()) {
    fwprintf(stderr, L"--stop FILE is required\n");
    return 2;
  }
  // The server role's object unless machines from memory were asked for.
  SetServerObjectFactory(CSwitchServerObject::Make);
  options.serverObject = standIn ? MakeStandIn : GetServerObjectFactory();
  CNetSwitch* sw = new CNetSwitch(options);
  if (!sw->Started()) {
    fwprintf(stderr, L"the switch could not start (pipe %ls, port %u, error %lu)\n", options.pipeName.c_str(),
             static_cast<unsigned>(options.port), static_cast<unsigned long>(sw->StartError()));
    delete sw;
    return 1;
  }
  if (!ready.empty()) {
    HANDLE f = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  uint32_t tick = 0;
  while (!FileExists(stop)) {
    Sleep(100);
    if (emitCom && g_standIn) {
      uint8_t m[17] = {'c'};
      ++tick;
      std::memcpy(&m[5], &tick, 4);  // the info field counts the messages
      g_standIn->EmitLog(static_cast<uint16_t>(emitCom), std::vector<uint8_t>(m, m + sizeof(m)));
    }
  }
  delete sw;
  return 0;
}
