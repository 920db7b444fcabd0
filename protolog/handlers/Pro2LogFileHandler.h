#pragma once
// The file handler: writes one log file per welded part (per seam when the
// job separates seams), named by the job's file name pattern; fetches the part
// number from a PLC at the begin of a part and writes it back at its end.
// The file system and the process's facts come through IPro2LogFilePlatform
// (the program installs the Windows one); plain code otherwise.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "protolog/handlers/Pro2LogHandler.h"
#include "protolog/handlers/Pro2LogListMsg.h"
#include "protolog/records/Pro2LogFileName.h"

// One open log file.
class IPro2LogFile {
 public:
  virtual ~IPro2LogFile() = default;
  virtual bool Write(const void* data, size_t size) = 0;
};

class IPro2LogFilePlatform {
 public:
  virtual ~IPro2LogFilePlatform() = default;
  virtual void MakeFolder(const std::wstring& path) = 0;
  // Creates a new file for writing, others may read; null on failure, with
  // `taken` set when the name belongs to a file or folder already (an
  // existing file is never opened).
  virtual std::unique_ptr<IPro2LogFile> CreateNew(const std::wstring& path, bool& taken) = 0;
  // The computer name of the process's own server; empty when none answers.
  virtual std::wstring ServerName() = 0;
  // The local time now into the date fields.
  virtual void LocalTime(Pro2NameValues& values) = 0;
  // Narrow (ANSI) text from a machine or PLC as wide text.
  virtual std::wstring Widen(const std::string& text) = 0;
};

// The platform of every file handler of the process; the program installs
// it before logging starts. Null: file handlers cannot open files.
void SetPro2LogFilePlatform(IPro2LogFilePlatform* platform);
IPro2LogFilePlatform* GetPro2LogFilePlatform();

// The PLC of a job: the part number is fetched from it and written back.
class IPro2PlcLink {
 public:
  virtual ~IPro2PlcLink() = default;
  // Bytes fetched into out (at most `room`), negative on failure.
  virtual int Fetch(uint8_t* out, size_t room, uint32_t timeoutMs) = 0;
  virtual bool Write(const uint8_t* data, size_t size, uint32_t timeoutMs) = 0;
};

class CPro2LogFileHandler : public CPro2LogHandler {
 public:
  ~CPro2LogFileHandler() override;
  int GetKind() const override { return kHandlerFile; }
  const char* GetClassName() const override { return "CPro2LogFileHandler"; }
  bool InitEx(uint32_t ipv4, uint16_t port, uint8_t com, const std::wstring& pattern,
              bool separateSeams);

  bool BeginPart(uint64_t time) override;
  bool EmitRecord() override;
  bool EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples, uint32_t count) override;
  bool EndPart(uint64_t time) override;

  // The job's PLC, or null (no part numbers); changed from the job list's
  // thread while the worker uses it.
  void SetPlcConnection(IPro2PlcLink* plc);
  // A running job's new file name pattern and seam separation; they take
  // effect with the next file.
  void SetPattern(const std::wstring& pattern);
  void SetSeparateSeams(bool separate) { m_separateSeams = separate; }
  // Where the lines of failures go (the log worker it is attached to).
  void SetLogList(IPro2LogListSink* list) { m_list = list; }
  IPro2LogListSink* LogList() const { return m_list; }
  bool FileOpen() const { return m_file != nullptr; }

 private:
  bool OpenFile(int plcCount);
  void RecordPlcFailure(uint64_t time);
  void ReportFailure(uint64_t time, uint8_t kind, uint8_t code, bool toFile);
  void PostLine();
  bool WriteCurrentRecord();
  void CloseFile() { m_file.reset(); }

  std::atomic<bool> m_separateSeams{false};
  std::mutex m_patternLock;
  std::wstring m_pattern;
  std::wstring m_serverName;
  std::unique_ptr<IPro2LogFile> m_file;
  IPro2PlcLink* m_plc = nullptr;
  std::mutex m_plcLock;
  bool m_writeBack = false;
  size_t m_fetched = 0;  // PLC bytes of the current part
  IPro2LogListSink* m_list = nullptr;
};
