#pragma once
// Log files on Windows: folders, share-read files, the local time, ANSI
// texts and the computer name of the process's own server.
#include "protolog/handlers/Pro2LogFileHandler.h"

class CWinLogFilePlatform : public IPro2LogFilePlatform {
 public:
  void MakeFolder(const std::wstring& path) override;
  std::unique_ptr<IPro2LogFile> CreateNew(const std::wstring& path, bool& taken) override;
  std::wstring ServerName() override;
  void LocalTime(Pro2NameValues& values) override;
  std::wstring Widen(const std::string& text) override;
};
