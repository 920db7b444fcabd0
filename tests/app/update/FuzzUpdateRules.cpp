// Any bytes as the update site's texts and as a body cut into reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/update/UpdateRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto address = z4::update::CheckFolderAddress(text))
    if (address->size() > text.size()) __builtin_trap();
  if (z4::update::IsVersionText(text) && text.size() != z4::update::kVersionTextBytes) __builtin_trap();
  const size_t half = size / 2;
  if (auto order = z4::update::CompareVersions(text.substr(0, half), text.substr(half)))
    if (*order < -1 || *order > 1) __builtin_trap();
  if (size < 2) return 0;
  // The first two bytes announce a length, the rest arrives in reads.
  z4::update::CBodyAssembler body;
  if (!body.Begin(uint64_t(data[0]) << 8 | data[1])) return 0;
  const size_t step = (data[0] % 7) + 1;
  for (size_t at = 2; at < size; at += step) {
    const size_t chunk = at + step < size ? step : size - at;
    if (!body.Append(data + at, chunk) && chunk <= body.Room()) __builtin_trap();
    if (body.Received() > body.Announced()) __builtin_trap();
  }
  return 0;
}
