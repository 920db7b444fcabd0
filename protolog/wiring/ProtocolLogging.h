#pragma once
// Protocol logging in a process: the registry of its log workers, fed by the
// pipe client's log packets; the poll handlers that remote COM ports ask
// for; the file handlers of logging jobs. Started with the process's pipe
// client and ended before it.
#include <cstdint>
#include <memory>
#include <string>

class CPro2LogFileHandler;
class CPro2LogPollHandler;
class CPro2LogHandler;
class CPro2LogWorkerList;

namespace protolog {

// Idempotent. Installs the client hook, the poll handler provider and the
// Windows file platform.
void StartProtocolLogging();
// Ends every worker (their handlers with them) and removes what Start
// installed, once every holder of the registry has let it go.
void StopProtocolLogging();
// The registry while logging runs, held for as long as the caller keeps the
// pointer (briefly: the stop waits for it); null otherwise.
std::shared_ptr<CPro2LogWorkerList> Workers();

// IPv4 0xFFFFFFFF (or 0) is the process's own server; the port is 0 then.
CPro2LogFileHandler* AddFileLogHandler(uint32_t ipv4, uint16_t port, uint8_t com,
                                       const std::wstring& pattern, bool separateSeams);
CPro2LogPollHandler* AddPollLogHandler(uint32_t ipv4, uint16_t port, uint8_t com,
                                       uint8_t options);
// Detaches and deletes a handler made here; FALSE when it was not attached.
bool RemoveLogHandler(CPro2LogHandler* handler, int expectedKind);
// A handler that its caller owns (a live automation object): Init for the
// source, then attached to its worker, which never deletes it. FALSE when
// logging does not run or the handler is closed.
bool AttachOwnLogHandler(CPro2LogHandler* handler, uint32_t ipv4, uint16_t port, uint8_t com);
// Detaches such a handler and leaves it alive; FALSE when it was not attached.
bool DetachOwnLogHandler(CPro2LogHandler* handler);

}  // namespace protolog
