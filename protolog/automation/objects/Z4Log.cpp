/*
 * Opens one log file, keeps its header and message offsets in memory and reads single messages on
 * demand. Open builds the index under m_lock and sets m_loaded last, and the getters test that
 * flag before they touch the index. The header properties are answered from the index without
 * going to the file. get_LogMsg opens the file again by the stored name, cuts out one message and
 * passes it to a new CZ4LogMsg.
 */
#include "protolog/automation/objects/Z4Log.h"

#include <new>

#include "protolog/automation/logdata/LogHeaderTexts.h"
#include "protolog/automation/logdata/LogMessage.h"
#include "protolog/automation/objects/HandleLogFileSource.h"
#include "protolog/automation/objects/Z4LogMsg.h"

namespace z4::automation {

// S_FALSE means that the file did not open or could not be indexed, a failure code that the
// client's rights were refused or memory ran out. In each case the former index is gone and
// m_loaded stays false, while the new name is kept.
HRESULT CZ4Log::Open(const std::wstring& name) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_fileName = name;
  m_index = LogFileIndex{};
  m_loaded = false;
  // Lives to the end of the method, so the file is opened and read while it is in force.
  CClientRights asClient;
  if (FAILED(asClient.Refusal())) return asClient.Refusal();
  // No sharing: a file that the log writer still holds is not read half-done.
  CHandleLogFileSource file(name.c_str(), 0);
  if (!file.IsOpen()) return S_FALSE;
  try {
    if (IndexLogFile(file, m_index) != IndexResult::kIndexed) return S_FALSE;
  } catch (const std::bad_alloc&) {
    // Indexing may have stopped halfway; the partial offsets are thrown away.
    m_index = LogFileIndex{};
    return E_OUTOFMEMORY;
  }
  m_loaded = true;
  return S_OK;
}

STDMETHODIMP CZ4Log::put_FileName(BSTR name) {
  return Open(BstrText(name));
}

STDMETHODIMP CZ4Log::get_FileName(BSTR* v) {
  if (!m_loaded) return E_FAIL;
  return ReturnText(m_fileName, v, true);
}

STDMETHODIMP CZ4Log::get_Count(long* v) {
  if (!m_loaded) return E_FAIL;
  if (!v) return E_POINTER;
  *v = long(m_index.offsets.size());
  return S_OK;
}

STDMETHODIMP CZ4Log::get_Date(DATE* v) {
  if (!m_loaded) return E_FAIL;
  if (!v) return E_POINTER;
  // S_FALSE tells the client that the header's time has no DATE form.
  return FileTimeToDate(m_index.header.partTime, *v) ? S_OK : S_FALSE;
}

STDMETHODIMP CZ4Log::get_InventoryNum(BSTR* v) {
  if (!m_loaded) return E_FAIL;
  const PRO2LOGHEADER& h = m_index.header;
  return ReturnText(AnsiToWide(FieldText(h.deviceName, sizeof h.deviceName)), v, true);
}

STDMETHODIMP CZ4Log::get_Version(BSTR* v) {
  if (!m_loaded) return E_FAIL;
  const PRO2LOGHEADER& h = m_index.header;
  return ReturnText(AnsiToWide(FieldText(h.version, sizeof h.version)), v, true);
}

STDMETHODIMP CZ4Log::get_V4oComPort(short* v) {
  if (!m_loaded) return E_FAIL;
  if (!v) return E_POINTER;
  *v = short(m_index.header.com);
  return S_OK;
}

STDMETHODIMP CZ4Log::get_V4oSerialNum(long* v) {
  if (!m_loaded) return E_FAIL;
  if (!v) return E_POINTER;
  *v = long(m_index.header.serial);
  return S_OK;
}

STDMETHODIMP CZ4Log::get_V4oFirmwareVersion(BSTR* v) {
  if (!m_loaded) return E_FAIL;
  return ReturnText(AsciiToWide(FirmwareText(m_index.header.firmware)), v, false);
}

STDMETHODIMP CZ4Log::get_PartSerialNum(BSTR* v) {
  if (!m_loaded) return E_FAIL;
  return ReturnText(AsciiToWide(PartSerialText(m_index.header)), v, false);
}

// Messages count from 0: with 5 offsets, nMsg 4 is the last and 5 gives E_INVALIDARG. The file is
// held only during the call, since it is opened without sharing and would otherwise lock others
// out.
STDMETHODIMP CZ4Log::get_LogMsg(long nMsg, IZ4LogMsg** v) {
  if (!m_loaded) return E_FAIL;
  if (nMsg < 0 || size_t(nMsg) >= m_index.offsets.size()) return E_INVALIDARG;
  if (!v) return E_POINTER;
  *v = nullptr;
  std::lock_guard<std::mutex> hold(m_lock);
  CClientRights asClient;
  if (FAILED(asClient.Refusal())) return asClient.Refusal();
  CHandleLogFileSource file(m_fileName.c_str(), 0);
  if (!file.IsOpen()) return S_FALSE;
  uint64_t offset = 0, length = 0;
  // The span is worked out from the file's size now, not from its size when it was indexed.
  if (!MessageSpan(m_index, size_t(nMsg), file.Size(), offset, length)) return S_FALSE;
  // The kind and count first, so that a count the file does not hold asks
  // for no memory.
  uint8_t head[kMessageRecordSize + 4];
  // A span shorter than the head buffer is read only to its own end, and got tells
  // RequiredMessageLength how many bytes are real.
  const size_t got = file.Read(offset, head, size_t(length < sizeof head ? length : sizeof head));
  const uint64_t need = RequiredMessageLength(head, got);
  // If need is 1088 and the span has 900 bytes, the call ends here before the vector is allocated.
  // In the opposite case just need bytes are read and the rest of the span is left out.
  if (need == 0 || need > length) return S_FALSE;
  try {
    std::vector<uint8_t> message(static_cast<size_t>(need));
    if (file.Read(offset, message.data(), message.size()) != message.size()) return S_FALSE;
    CZ4LogMsg* msg = nullptr;
    const HRESULT hr = com::NewObject(&msg, v);
    if (FAILED(hr)) return hr;
    msg->Fill(std::move(message), m_fileName);
    return S_OK;
  } catch (const std::bad_alloc&) {
    // Memory can run out after NewObject has stored the object in v; it is released so that the
    // client does not get a message without bytes.
    if (*v) (*v)->Release();
    *v = nullptr;
    return E_OUTOFMEMORY;
  }
}

}  // namespace z4::automation
