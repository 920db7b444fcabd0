#include "server/netcfg/NetMask.h"

#include <cwctype>

namespace netmask {

std::wstring EmptyMask() { return std::wstring(kMaskLength, L'0'); }

std::wstring MaskFromChecks(const std::vector<bool>& checks) {
  std::wstring mask = EmptyMask();
  for (size_t i = 0; i < checks.size() && kFirstIndex + i < kMaskLength; ++i)
    if (checks[i]) mask[kFirstIndex + i] = L'1';
  return mask;
}

bool ChecksFromMask(std::wstring_view mask, std::vector<bool>& checks) {
  checks.assign(kLastIndex - kFirstIndex + 1, false);
  if (mask.size() != kMaskLength) return false;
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

const wchar_t* PresetNameProblem(std::wstring_view name, const std::vector<std::wstring>& others) {
  if (name.empty()) return L"A preset needs a name.";
  if (name.front() == L'[' || name.front() == L';')
    return L"A preset name cannot start with \"[\" or \";\".";
  if (name.find_first_of(L"=\r\n") != std::wstring_view::npos)
    return L"A preset name cannot hold \"=\" or a line break.";
  for (const std::wstring& other : others)
    if (SameIgnoringCase(name, other)) return L"Another preset already has this name.";
  return nullptr;
}

}  // namespace netmask
