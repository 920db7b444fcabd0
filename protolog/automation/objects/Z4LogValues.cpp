/*
 * Answers for the block and samples of one values message, kept as one run of bytes. The count is
 * in bytes 0 to 3, the flag word in bytes 4 and 5, and the samples follow from byte 272 in steps
 * of 8. Count and Flags read these places without a check of their own, so their callers test
 * Empty first. get_LogValue copies one sample with the flags into a CZ4LogValue.
 */
#include "protolog/automation/objects/Z4LogValues.h"

#include <cstring>

#include "protolog/automation/logdata/LogSample.h"
#include "protolog/automation/objects/Z4LogValue.h"

namespace z4::automation {

// Needs at least 272 bytes, or the subtraction would wrap to a huge number. With 1072 bytes and a
// stored count of 500, held is 800 / 8 = 100 and 100 is returned; a rest of less than 8 bytes is
// not counted.
uint32_t CZ4LogValues::Count() const {
  uint32_t count;
  std::memcpy(&count, m_values.data(), 4);
  // The samples that are there, whatever the count says.
  const uint64_t held = (m_values.size() - 272) / 8;
  return count <= held ? count : uint32_t(held);
}

uint16_t CZ4LogValues::Flags() const {
  // Low byte first: 0x34 followed by 0x12 gives 0x1234.
  return uint16_t(m_values[4] | m_values[5] << 8);
}

HRESULT CZ4LogValues::Flag(long* out, uint16_t bit) const {
  if (Empty()) return S_FALSE;
  if (!out) return E_POINTER;
  *out = FlagSet(Flags(), bit);
  return S_OK;
}

STDMETHODIMP CZ4LogValues::get_Count(long* v) {
  if (Empty()) return S_FALSE;
  if (!v) return E_POINTER;
  *v = long(Count());
  return S_OK;
}

STDMETHODIMP CZ4LogValues::get_HasAngleInterface(long* v) {
  return Flag(v, kHasAngleInterface);
}
STDMETHODIMP CZ4LogValues::get_HasAutoComp(long* v) {
  return Flag(v, kHasAutoComp);
}
STDMETHODIMP CZ4LogValues::get_HasEnergy(long* v) {
  return Flag(v, kHasEnergy);
}
STDMETHODIMP CZ4LogValues::get_HasLiftArc(long* v) {
  return Flag(v, kHasLiftArc);
}
STDMETHODIMP CZ4LogValues::get_HasMotor1(long* v) {
  return Flag(v, kHasMotor1);
}
STDMETHODIMP CZ4LogValues::get_HasMotor2(long* v) {
  return Flag(v, kHasMotor2);
}
STDMETHODIMP CZ4LogValues::get_HasRobotSpeed(long* v) {
  return Flag(v, kHasRobotSpeed);
}

STDMETHODIMP CZ4LogValues::get_SampleInterval(float* v) {
  if (Empty()) return S_FALSE;
  if (!v) return E_POINTER;
  *v = SampleIntervalSeconds(Flags());
  return S_OK;
}

STDMETHODIMP CZ4LogValues::get_LogValue(long nValue, IZ4LogValue** v) {
  if (Empty()) return S_FALSE;
  // Count is already limited to the samples held, so this test also keeps the copy below inside
  // the vector.
  if (nValue < 0 || uint32_t(nValue) >= Count()) return E_INVALIDARG;
  if (!v) return E_POINTER;
  CZ4LogValue* value = nullptr;
  const HRESULT hr = com::NewObject(&value, v);
  if (FAILED(hr)) return hr;
  LogSample sample;
  sample.flags = Flags();
  // Sample 2 starts at 272 + 2 * 8 = 288.
  std::memcpy(sample.s, m_values.data() + 272 + size_t(nValue) * 8, 8);
  value->Fill(sample, m_source);
  return S_OK;
}

}  // namespace z4::automation
