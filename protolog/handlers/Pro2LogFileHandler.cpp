/*
 * Writes the records of a logged port into a new file for each part and exchanges the part's data
 * with a PLC. BeginPart fetches that data into the header and creates the file, EmitRecord and
 * EmitMeasureValues append to it, and EndPart writes the data back and closes the file. The file
 * platform must be set beforehand, or no file can be opened. The pattern and the PLC link have a
 * lock each, so both can be changed while logging runs.
 */
#include "protolog/handlers/Pro2LogFileHandler.h"

#include <atomic>
#include <cstring>

#include "protolog/handlers/Pro2WndLogHandler.h"
#include "protolog/records/Pro2LogFile.h"

namespace {
std::atomic<IPro2LogFilePlatform*> g_platform{nullptr};
constexpr uint32_t kPlcTimeoutMs = 2000;

// The lowest byte comes first: 0x0100007F gives 127.0.0.1.
std::wstring DottedText(uint32_t ipv4) {
  std::wstring out;
  for (int i = 0; i < 4; ++i) {
    if (i) out += L'.';
    out += std::to_wstring((ipv4 >> (8 * i)) & 0xFF);
  }
  return out;
}
}  // namespace

void SetPro2LogFilePlatform(IPro2LogFilePlatform* platform) { g_platform = platform; }
IPro2LogFilePlatform* GetPro2LogFilePlatform() { return g_platform; }

CPro2LogFileHandler::~CPro2LogFileHandler() {
  Close();
  CloseFile();
}

bool CPro2LogFileHandler::InitEx(uint32_t ipv4, uint16_t port, uint8_t com,
                                 const std::wstring& pattern, bool separateSeams) {
  m_serverName.clear();
  if (!Init(ipv4, port, com)) return false;
  SetPattern(pattern);
  m_separateSeams = separateSeams;
  return true;
}

void CPro2LogFileHandler::SetPattern(const std::wstring& pattern) {
  std::lock_guard<std::mutex> guard(m_patternLock);
  m_pattern = pattern;
}

void CPro2LogFileHandler::SetPlcConnection(IPro2PlcLink* plc) {
  std::lock_guard<std::mutex> guard(m_plcLock);
  m_plc = plc;
}

void CPro2LogFileHandler::PostLine() {
  if (m_list) m_list->AddLogListMessage(MakeLogListLine(Source(), m_record));
}

bool CPro2LogFileHandler::OpenFile(int plcCount) {
  IPro2LogFilePlatform* platform = g_platform;
  if (!platform) return false;
  // A name once received is kept for later files; an empty one is asked for again with the next
  // file.
  if (m_serverName.empty()) m_serverName = platform->ServerName();
  Pro2NameValues v;
  v.ipv4 = m_ipv4;
  v.port = m_port;
  // Without an answer the address names the server for this one file.
  v.serverName = m_serverName.empty() ? DottedText(m_ipv4) : m_serverName;
  // The field may fill all 32 bytes without a terminator, hence the bounded length.
  v.deviceName = platform->Widen(std::string(m_header.deviceName, strnlen(m_header.deviceName, 32)));
  v.plcData = m_header.plcData;
  v.plcCount = plcCount > 0 ? plcCount : 0;
  v.plcText = platform->Widen(PlcTextBytes(v.plcData, v.plcCount));
  v.com = m_header.com;
  platform->LocalTime(v);
  std::wstring pattern;
  {
    std::lock_guard<std::mutex> guard(m_patternLock);
    pattern = m_pattern;
  }
  std::wstring path;
  if (!ExpandPro2LogFileName(pattern, v, path)) return false;
  // Starting at 3 skips the drive's root: C:\Log\A\x creates C:\Log and then C:\Log\A.
  for (size_t i = 3; i < path.size(); ++i)
    if (path[i] == L'\\') platform->MakeFolder(path.substr(0, i));
  // The name is taken by trying it: a check before the creation could fail
  // for other reasons than absence, or lose a race with another writer.
  for (int n = 0; !m_file; ++n) {
    // The plain name is tried first, then the numbers 1 to 9999. A failure for another reason than
    // a taken name ends the search at once.
    if (n > 9999) return false;
    bool taken = false;
    m_file = platform->CreateNew(n ? NumberedLogPath(path, n) : path, taken);
    if (!m_file && !taken) return false;
  }
  const std::vector<uint8_t> header = Pro2LogHeaderBytes(m_header);
  if (!m_file->Write(header.data(), header.size())) {
    CloseFile();
    return false;
  }
  return true;
}

bool CPro2LogFileHandler::BeginPart(uint64_t time) {
  if (!CPro2LogHandler::BeginPart(time)) return false;
  std::memset(m_header.plcData, 0, sizeof(m_header.plcData));
  int n = 0;
  {
    std::lock_guard<std::mutex> guard(m_plcLock);
    if (m_plc) {
      // The lock is held during the exchange, so once SetPlcConnection returns, the former link is
      // no longer used here.
      n = m_plc->Fetch(m_header.plcData, kPlcDataSize, kPlcTimeoutMs);
      if (n > int(kPlcDataSize)) n = int(kPlcDataSize);
    }
  }
  // 15 fetched bytes still give the plain mark, 16 give the PLC one.
  std::memcpy(m_header.magic, n > 15 ? kMagicPlcLog : kMagicLog, 8);
  std::memcpy(m_header.partNumber, m_header.plcData, kPartNumberSize);
  m_writeBack = n > 0;
  m_fetched = n > 0 ? size_t(n) : 0;
  m_header.partTime = time;
  if (OpenFile(n)) {
    // A failed fetch is recorded only now because its record belongs in the file, which did not
    // exist before.
    if (n < 0) RecordPlcFailure(time);
    return true;
  }
  ReportFailure(time, kRecAlarm, kCodeFileCreation, false);
  // With this set, the next record tries to open a file again.
  m_noPart = true;
  return false;
}

bool CPro2LogFileHandler::WriteCurrentRecord() {
  // Having no file counts as success, so logging goes on without one.
  return !m_file || m_file->Write(&m_record, sizeof(m_record));
}

bool CPro2LogFileHandler::EmitRecord() {
  if (!CPro2LogHandler::EmitRecord()) return false;
  if (m_record.kind == kRecState) {
    // Any state record cancels the write-back to the PLC for this part.
    m_writeBack = false;
    if (m_record.code == kStateSyncProgress) return true;
    if (m_record.code == kStateCut) m_serverName.clear();
  }
  bool begunHere = false;
  if (m_noPart) {
    // A record outside a part gets a file of its own, opened here and closed below, without a
    // write-back.
    begunHere = BeginPart(m_record.time);
    m_writeBack = false;
  }
  bool ok = WriteCurrentRecord();
  if (begunHere || (m_record.kind == kRecSeamEnd && m_separateSeams && !m_noPart))
    ok = EndPart(m_record.time) && ok;
  return ok;
}

bool CPro2LogFileHandler::EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples,
                                            uint32_t count) {
  if (!CPro2LogHandler::EmitMeasureValues(time, samples, count)) return false;
  bool begunHere = false;
  if (m_noPart) {
    begunHere = BeginPart(time);
    m_writeBack = false;
  }
  bool ok = true;
  if (m_file) {
    std::vector<uint8_t> bytes;
    AppendPro2LogValues(bytes, m_record, m_block, samples, count);
    ok = m_file->Write(bytes.data(), bytes.size());
  }
  if (begunHere) ok = EndPart(time) && ok;
  return ok;
}

bool CPro2LogFileHandler::EndPart(uint64_t time) {
  // After closing, only the file is released: no write-back and no end in the base class.
  if (m_closed) {
    CloseFile();
    return false;
  }
  if (m_writeBack) {
    bool written = true;
    {
      std::lock_guard<std::mutex> guard(m_plcLock);
      if (m_plc) written = m_plc->Write(m_header.plcData, m_fetched, kPlcTimeoutMs);
    }
    m_writeBack = false;
    // Must precede CloseFile, since this record also goes into the file.
    if (!written) RecordPlcFailure(time);
  }
  const bool ok = CPro2LogHandler::EndPart(time);
  CloseFile();
  return ok;
}

void CPro2LogFileHandler::RecordPlcFailure(uint64_t time) {
  ReportFailure(time, kRecState, kStatePlcError, true);
}

// A failure goes to the live lists (and into the file when asked); the
// record the caller was writing survives it.
void CPro2LogFileHandler::ReportFailure(uint64_t time, uint8_t kind, uint8_t code, bool toFile) {
  const PRO2LOGREC saved = m_record;
  m_record = PRO2LOGREC{};
  m_record.time = time;
  m_record.kind = kind;
  m_record.code = code;
  // The record was just reset, so the port is taken from the header.
  m_record.com = m_header.com;
  if (toFile) WriteCurrentRecord();
  PostLine();
  m_record = saved;
}
