/*
 * Converts check states to mask text and back, both ways shifted by kFirstIndex, and turns a
 * preset name into the text id of its first problem, or 0.
 */
#include "server/netcfg/NetMask.h"

#include <cwctype>

#include "resources/ids/netcfg.h"

namespace netmask {

std::wstring EmptyMask() { return std::wstring(kMaskLength, L'0'); }

std::wstring MaskFromChecks(const std::vector<bool>& checks) {
  std::wstring mask = EmptyMask();
  // checks[0] goes to index 2 (node 1, channel 0). Values past the 510th are ignored, and a
  // shorter list leaves the rest "0".
  for (size_t i = 0; i < checks.size() && kFirstIndex + i < kMaskLength; ++i)
    if (checks[i]) mask[kFirstIndex + i] = L'1';
  return mask;
}

bool ChecksFromMask(std::wstring_view mask, std::vector<bool>& checks) {
  checks.assign(kLastIndex - kFirstIndex + 1, false);
  if (mask.size() != kMaskLength) return false;
  // A character other than "1" counts as unchecked.
  for (int i = kFirstIndex; i <= kLastIndex; ++i) checks[i - kFirstIndex] = mask[i] == L'1';
  return true;
}

namespace {
bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}
}  // namespace

unsigned PresetNameProblem(std::wstring_view name, const std::vector<std::wstring>& others) {
  // Has to come first, since front() needs a character.
  if (name.empty()) return IDS_NETCFG_PRESET_NAME_EMPTY;
  if (name.front() == L'[' || name.front() == L';') return IDS_NETCFG_PRESET_NAME_START;
  if (name.find_first_of(L"=\r\n") != std::wstring_view::npos) return IDS_NETCFG_PRESET_NAME_CHARS;
  for (const std::wstring& other : others)
    if (SameIgnoringCase(name, other)) return IDS_NETCFG_PRESET_NAME_TAKEN;
  return 0;
}

}  // namespace netmask
