/*
 * Answers the properties of one server from the copied record, except for its COM ports, which the
 * server itself is asked for. get_nComPorts fetches and caches the port list; get_ComPortNumber
 * only reads that cache, so a caller asks for the count first.
 */
#include "protolog/automation/objects/Z4SvrInfo.h"

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/texts/Texts.h"
#include "protolog/automation/logdata/LogHeaderTexts.h"

namespace z4::automation {

STDMETHODIMP CZ4SvrInfo::get_IPAddr(BSTR* v) {
  const CString text = IpToText(m_info.ipv4);
  return ReturnText(std::wstring(static_cast<LPCWSTR>(text)), v, false);
}

STDMETHODIMP CZ4SvrInfo::get_Port(short* v) {
  if (!v) return E_POINTER;
  *v = short(m_info.port);
  return S_OK;
}

STDMETHODIMP CZ4SvrInfo::get_SvrName(BSTR* v) {
  return ReturnText(AnsiToWide(FieldText(m_info.computerName, sizeof m_info.computerName)), v, false);
}

STDMETHODIMP CZ4SvrInfo::get_SvrVersion(BSTR* v) {
  return ReturnText(AnsiToWide(FieldText(m_info.version, sizeof m_info.version)), v, false);
}

STDMETHODIMP CZ4SvrInfo::get_nComPorts(short* v) {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  if (!client) return S_FALSE;
  if (!v) return E_POINTER;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_portsAge.IsExpired()) {
    uint8_t flags[100] = {};
    if (!client->GetComs(m_info.ipv4, m_info.port, flags)) return S_FALSE;
    m_ports.clear();
    // Entries 3 and 7 with the bit of value 2 set give m_ports {3, 7}: the count is 2, and index 1
    // yields port 7. A failed request leaves the old list and the expired age, so the next call
    // asks again.
    for (uint8_t n = 1; n <= 99; ++n)
      if (flags[n] & 2) m_ports.push_back(n);
    m_portsAge.Start(5000);
  }
  *v = short(m_ports.size());
  return S_OK;
}

STDMETHODIMP CZ4SvrInfo::get_ComPortNumber(short index, short* v) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (index < 0 || size_t(index) >= m_ports.size()) return E_INVALIDARG;
  if (!v) return E_POINTER;
  *v = short(m_ports[size_t(index)]);
  return S_OK;
}

}  // namespace z4::automation
