#pragma once
// What the switch asks of the logging jobs it owns: the log configuration
// requests and the live lists of the process's log workers. The protocol
// logging of the server process registers the factory; without one the
// switch answers as a server without jobs.
#include <cstdint>
#include <functional>
#include <vector>

class ILogConfigService {
 public:
  enum class Outcome { kAnswer, kNoAnswer, kNotHandled };
  using SendPacket = std::function<void(uint16_t id, std::vector<uint8_t>&& body)>;

  virtual ~ILogConfigService() = default;
  // A request of queue 3; the body becomes the answer body. `fromHolder`:
  // the client holds the configuration; `held`: somebody does.
  virtual Outcome Handle(uint16_t id, std::vector<uint8_t>& body, bool fromHolder, bool held) = 0;
  virtual bool IsLoggingOn() = 0;
  virtual bool IsBusy() = 0;
  // Every log worker's name, then its ring's lines, oldest first.
  virtual void ReplayLiveLists(const SendPacket& send) = 0;
};

using LogConfigServiceFactory = ILogConfigService* (*)();
void SetLogConfigServiceFactory(LogConfigServiceFactory factory);
LogConfigServiceFactory GetLogConfigServiceFactory();
