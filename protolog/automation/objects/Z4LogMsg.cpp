/*
 * Answers the properties of one message from its raw bytes and converts the message to and from
 * text. The first 16 bytes are the record, with the time in bytes 0 to 7 and single-byte fields
 * from 8 on; a values message goes on with its block and samples. Record properties need only
 * those 16 bytes, while the pictures, the part texts and get_Values first ask IsValuesMessage.
 * Fill and put_Data are the two ways in which bytes and source text get here.
 */
#include "protolog/automation/objects/Z4LogMsg.h"

#include <cstring>
#include <new>

#include "protolog/automation/logdata/LogMessage.h"
#include "protolog/automation/objects/MessagePictures.h"
#include "protolog/automation/objects/Z4LogValues.h"

namespace z4::automation {

// The callers pass offsets from 8 to 15, which the Empty test covers with its minimum of 16 bytes.
// An empty message answers S_FALSE even when out is null.
HRESULT CZ4LogMsg::Byte(short* out, size_t at) const {
  if (Empty()) return S_FALSE;
  if (!out) return E_POINTER;
  *out = short(m_message[at]);
  return S_OK;
}

STDMETHODIMP CZ4LogMsg::get_Seam(short* v) {
  if (Empty()) return S_FALSE;
  if (!v) return E_POINTER;
  *v = MessageSeam(m_message);
  return S_OK;
}

STDMETHODIMP CZ4LogMsg::get_Date(DATE* v) {
  if (Empty()) return S_FALSE;
  if (!v) return E_POINTER;
  uint64_t time;
  // Copied bytewise because the vector holds plain bytes and a cast pointer would break the
  // aliasing rules.
  std::memcpy(&time, m_message.data(), 8);
  return FileTimeToDate(time, *v) ? S_OK : S_FALSE;
}

STDMETHODIMP CZ4LogMsg::get_Values(IZ4LogValues** v) {
  if (!IsValuesMessage(m_message)) return S_FALSE;
  if (!v) return E_POINTER;
  CZ4LogValues* values = nullptr;
  HRESULT hr = com::NewObject(&values, v);
  if (FAILED(hr)) return hr;
  try {
    // Drops the 16 record bytes so that the block starts at offset 0, as CZ4LogValues expects. A
    // message of 1088 bytes passes on 1072: a block of 272 and 100 samples of 8.
    values->Fill(std::vector<uint8_t>(m_message.begin() + 16, m_message.end()), m_source);
  } catch (const std::bad_alloc&) {
    (*v)->Release();
    *v = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CZ4LogMsg::SaveZ4PartBitmap(BSTR fileName) {
  if (!IsValuesMessage(m_message)) return S_FALSE;
  try {
    return SavePartRecordBitmap(m_message, BstrText(fileName));
  } catch (const std::bad_alloc&) {
    return S_FALSE;  // no bitmap
  }
}

STDMETHODIMP CZ4LogMsg::SaveValuesBitmap(BSTR fileName) {
  // Asks for 8 bytes beyond the values head, the room of one sample, so a message without samples
  // makes no diagram.
  if (!IsValuesMessage(m_message) || m_message.size() < kMessageValuesHeadSize + 8) return S_FALSE;
  try {
    return SaveSamplesBitmap(m_message, BstrText(fileName));
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
}

STDMETHODIMP CZ4LogMsg::get_Z4PartAsHTMLTable(BSTR* v) {
  if (!IsValuesMessage(m_message)) return S_FALSE;
  if (!v) return E_POINTER;
  try {
    return ReturnText(PartRecordHtmlTable(m_message), v, false);
  } catch (const std::bad_alloc&) {
    *v = nullptr;
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP CZ4LogMsg::get_Z4PartData(BSTR* v) {
  if (!IsValuesMessage(m_message)) return S_FALSE;
  if (!v) return E_POINTER;
  try {
    return ReturnText(AsciiToWide(PartRecordText(m_message)), v, false);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP CZ4LogMsg::get_Data(BSTR* v) {
  if (Empty()) return S_FALSE;
  if (!v) return E_POINTER;
  try {
    // Copies unit by unit, which loses nothing because wchar_t has 16 bits on Windows.
    const std::u16string source(m_source.begin(), m_source.end());
    return ReturnText(AsciiToWide(MessageDataText(source, m_message)), v, false);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

STDMETHODIMP CZ4LogMsg::put_Data(BSTR text) {
  try {
    // Decoded into locals first: a null or malformed text returns E_INVALIDARG and leaves the old
    // message and source in place.
    std::u16string source;
    std::vector<uint8_t> message;
    if (!text ||
        !DecodeMessageDataText(reinterpret_cast<const char16_t*>(text), SysStringLen(text), source, message))
      return E_INVALIDARG;
    m_source.assign(source.begin(), source.end());
    m_message = std::move(message);
    return S_OK;
  } catch (const std::bad_alloc&) {
    // The source may have changed already while the message has not, so both are emptied and no
    // mixed pair remains.
    m_message.clear();
    m_source.clear();
    return E_OUTOFMEMORY;
  }
}

}  // namespace z4::automation
