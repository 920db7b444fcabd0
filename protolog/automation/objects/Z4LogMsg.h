#pragma once
// One log message (class Z4LogMsg): the record bytes, and for a values
// record its block and samples, with the text of where it came from.
// Without message bytes everything but From and the Data setter answers
// S_FALSE.
#include <Z4Logs.h>

#include <string>
#include <vector>

#include "foundation/com/DualObject.h"
#include "protolog/automation/objects/AutomationTexts.h"

namespace z4::automation {

class CZ4LogMsg : public com::CDualObject<IZ4LogMsg, &IID_IZ4LogMsg, &kZ4LogsTypeLib> {
 public:
  // Filled before it is handed out (a file, the live log).
  void Fill(std::vector<uint8_t> message, const std::wstring& source) {
    m_message = std::move(message);
    m_source = source;
  }

  STDMETHODIMP get_Alarm(short* v) override { return Byte(v, 12); }
  STDMETHODIMP get_ComPort(short* v) override { return Byte(v, 15); }
  STDMETHODIMP get_Date(DATE* v) override;
  STDMETHODIMP get_From(BSTR* v) override { return ReturnText(m_source, v, true); }
  STDMETHODIMP get_Group(short* v) override { return Byte(v, 9); }
  STDMETHODIMP get_Info(short* v) override { return Byte(v, 13); }
  STDMETHODIMP get_Part(short* v) override { return Byte(v, 10); }
  STDMETHODIMP get_Program(short* v) override { return Byte(v, 11); }
  STDMETHODIMP get_Type(short* v) override { return Byte(v, 8); }
  STDMETHODIMP get_Values(IZ4LogValues** v) override;
  STDMETHODIMP SaveZ4PartBitmap(BSTR fileName) override;
  STDMETHODIMP SaveValuesBitmap(BSTR fileName) override;
  STDMETHODIMP get_Seam(short* v) override;
  STDMETHODIMP get_Data(BSTR* v) override;
  STDMETHODIMP put_Data(BSTR text) override;
  STDMETHODIMP get_Z4PartData(BSTR* v) override;
  STDMETHODIMP get_Z4PartAsHTMLTable(BSTR* v) override;

 private:
  bool Empty() const { return m_message.size() < 16; }
  HRESULT Byte(short* out, size_t at) const;

  std::vector<uint8_t> m_message;
  std::wstring m_source;
};

}  // namespace z4::automation
