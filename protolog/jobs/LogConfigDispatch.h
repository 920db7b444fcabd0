#pragma once
// The log configuration requests applied to a job list: each request body
// becomes its answer body in place. Jobs are found by their handles' values;
// texts are read only inside the body. Plain code: no Windows header.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPro2LogJobList;

enum class LogCfgOutcome {
  kAnswer,      // send the body back
  kNoAnswer,    // done, nothing goes back
  kNotHandled,  // dropped: unknown id, short body or unknown job
};

// Narrow text in the code page of the process (the job names answer).
using NarrowText = std::function<std::string(const std::wstring&)>;

// The four requests any local client may send: logging on or off, the job
// names, one job's or every job's inclusion. `held`: a client holds the
// configuration (then only the names are answered with data).
LogCfgOutcome DispatchSwitchRequest(CPro2LogJobList& list, uint16_t id, std::vector<uint8_t>& body, bool held,
                                    const NarrowText& narrow);
// A request of the client that holds the configuration.
LogCfgOutcome DispatchLogConfig(CPro2LogJobList& list, uint16_t id, std::vector<uint8_t>& body);

// Wire texts (UTF-16) to and from the program's wide texts.
std::wstring FromWire(const std::u16string& text);
std::u16string ToWire(const std::wstring& text);
