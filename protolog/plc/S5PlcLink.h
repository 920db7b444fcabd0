#pragma once
// A job's PLC as a file handler sees it: the shared connection with the
// job's settings.
#include "protolog/handlers/Pro2LogFileHandler.h"
#include "protolog/plc/S5Connection.h"

class CS5PlcLink : public IPro2PlcLink {
 public:
  CS5PlcLink(CS5Connection* connection, const PRO2SPSSETTINGS& settings)
      : m_connection(connection), m_settings(settings) {}
  int Fetch(uint8_t* out, size_t room, uint32_t timeoutMs) override;
  bool Write(const uint8_t* data, size_t size, uint32_t timeoutMs) override;

 private:
  CS5Connection* m_connection;
  PRO2SPSSETTINGS m_settings;
};
