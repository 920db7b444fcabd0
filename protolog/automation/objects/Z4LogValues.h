#pragma once
// The measured values of one values message (class Z4LogValues): a copy of
// its block and samples. Without values every property but From answers
// S_FALSE.
#include <Z4Logs.h>

#include <string>
#include <vector>

#include "foundation/com/DualObject.h"
#include "protolog/automation/objects/AutomationTexts.h"

namespace z4::automation {

class CZ4LogValues : public com::CDualObject<IZ4LogValues, &IID_IZ4LogValues, &kZ4LogsTypeLib> {
 public:
  // The block (272 bytes) and its samples; filled before it is handed out.
  void Fill(std::vector<uint8_t> values, const std::wstring& source) {
    m_values = std::move(values);
    m_source = source;
  }

  STDMETHODIMP get_Count(long* v) override;
  STDMETHODIMP get_From(BSTR* v) override { return ReturnText(m_source, v, true); }
  STDMETHODIMP get_HasAngleInterface(long* v) override;
  STDMETHODIMP get_HasAutoComp(long* v) override;
  STDMETHODIMP get_HasEnergy(long* v) override;
  STDMETHODIMP get_HasLiftArc(long* v) override;
  STDMETHODIMP get_HasMotor1(long* v) override;
  STDMETHODIMP get_HasMotor2(long* v) override;
  STDMETHODIMP get_HasRobotSpeed(long* v) override;
  STDMETHODIMP get_LogValue(long nValue, IZ4LogValue** v) override;
  STDMETHODIMP get_SampleInterval(float* v) override;

 private:
  bool Empty() const { return m_values.size() < 272; }
  uint32_t Count() const;
  uint16_t Flags() const;
  HRESULT Flag(long* out, uint16_t bit) const;

  std::vector<uint8_t> m_values;
  std::wstring m_source;
};

}  // namespace z4::automation
