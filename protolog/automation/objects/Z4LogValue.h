/*
 * Gives a client one sample as a COM object. CZ4LogValues fills it with the eight sample bytes,
 * the flag word of their block and the source text, and nothing changes these copies afterwards.
 * The value getters pass what LogSample computes through Put, and the Has getters test one bit of
 * the flag word through Flag. The object therefore stays usable after the values object or the
 * message it came from is released.
 */
#pragma once
// One measured sample of a log message (class Z4LogValue): every property is
// computed from the sample bytes and the block's flag word on each call.
#include <Z4Logs.h>

#include <string>

#include "foundation/com/DualObject.h"
#include "protolog/automation/logdata/LogSample.h"
#include "protolog/automation/objects/AutomationTexts.h"

namespace z4::automation {

// There is no empty state here, unlike in CZ4LogValues: the getters do not answer S_FALSE, so Fill
// has to come before the object is handed out.
class CZ4LogValue : public com::CDualObject<IZ4LogValue, &IID_IZ4LogValue, &kZ4LogsTypeLib> {
 public:
  // Filled once by the object that makes it, before it is handed out.
  void Fill(const LogSample& sample, const std::wstring& source) {
    // The flags are copied along with the bytes, since the sample alone does not tell which
    // features its block reports.
    m_sample = sample;
    m_source = source;
  }

  STDMETHODIMP get_AlarmShown(long* v) override { return Put(v, m_sample.AlarmShown()); }
  STDMETHODIMP get_AutoComp(float* v) override { return Put(v, m_sample.AutoComp()); }
  STDMETHODIMP get_CoolingWaterOk(long* v) override { return Put(v, m_sample.CoolingWaterOk()); }
  STDMETHODIMP get_Energy(float* v) override { return Put(v, m_sample.Energy()); }
  STDMETHODIMP get_From(BSTR* v) override { return ReturnText(m_source, v, true); }
  STDMETHODIMP get_Group(short* v) override { return Put(v, m_sample.Group()); }
  // The Has getters read the flag word and not the sample, so they agree for samples of the same
  // block. The value getters do not ask them: get_Energy returns what LogSample computes without a
  // look at get_HasEnergy, and a client that needs the distinction has to ask both.
  STDMETHODIMP get_HasAngleInterface(long* v) override { return Flag(v, kHasAngleInterface); }
  STDMETHODIMP get_HasAutoComp(long* v) override { return Flag(v, kHasAutoComp); }
  STDMETHODIMP get_HasEnergy(long* v) override { return Flag(v, kHasEnergy); }
  STDMETHODIMP get_HasLiftArc(long* v) override { return Flag(v, kHasLiftArc); }
  STDMETHODIMP get_HasMotor1(long* v) override { return Flag(v, kHasMotor1); }
  STDMETHODIMP get_HasMotor2(long* v) override { return Flag(v, kHasMotor2); }
  STDMETHODIMP get_HasRobotSpeed(long* v) override { return Flag(v, kHasRobotSpeed); }
  STDMETHODIMP get_Motor1Current(float* v) override { return Put(v, m_sample.Motor1Current()); }
  STDMETHODIMP get_Motor2Current(float* v) override { return Put(v, m_sample.Motor2Current()); }
  STDMETHODIMP get_PartNumber(short* v) override { return Put(v, m_sample.PartNumber()); }
  STDMETHODIMP get_Program(short* v) override { return Put(v, m_sample.Program()); }
  STDMETHODIMP get_ReadyToGo(long* v) override { return Put(v, m_sample.ReadyToGo()); }
  STDMETHODIMP get_RobotSpeed(float* v) override { return Put(v, m_sample.RobotSpeed()); }
  STDMETHODIMP get_RotationAngle(long* v) override { return Put(v, m_sample.RotationAngle()); }
  STDMETHODIMP get_SafetyGasOk(long* v) override { return Put(v, m_sample.SafetyGasOk()); }
  STDMETHODIMP get_SampleInterval(float* v) override { return Put(v, m_sample.SampleInterval()); }
  STDMETHODIMP get_WeldingCurrent(long* v) override { return Put(v, m_sample.WeldingCurrent()); }
  STDMETHODIMP get_WeldingVoltage(float* v) override { return Put(v, m_sample.WeldingVoltage()); }
  STDMETHODIMP get_WIGBurnerDistance(float* v) override { return Put(v, m_sample.WIGBurnerDistance()); }
  STDMETHODIMP get_WireFeed1(float* v) override { return Put(v, m_sample.WireFeed1()); }
  STDMETHODIMP get_WireFeed2(float* v) override { return Put(v, m_sample.WireFeed2()); }
  STDMETHODIMP get_WireFeedRunning(long* v) override { return Put(v, m_sample.WireFeedRunning()); }
  STDMETHODIMP get_WireOk(long* v) override { return Put(v, m_sample.WireOk()); }
  STDMETHODIMP get_SeamNumber(short* v) override { return Put(v, m_sample.SeamNumber()); }

 private:
  // Converts to the type of the COM property with T(value). A C++ bool of true would thus reach a
  // long as 1, not as the -1 of VARIANT_TRUE, so clients should test for nonzero.
  template <class T, class V>
  static HRESULT Put(T* out, V value) {
    if (!out) return E_POINTER;
    *out = T(value);
    return S_OK;
  }
  // The null test is left to Put; bit is one of the kHas masks.
  HRESULT Flag(long* out, uint16_t bit) const { return Put(out, FlagSet(m_sample.flags, bit)); }

  LogSample m_sample;
  std::wstring m_source;
};

}  // namespace z4::automation
