/*
 * Decodes the host's gas list, compares password texts and keeps one process-wide settings
 * pointer. Only the pointer is stored, so an installed settings object must outlive its use.
 */
#include "welddata/object/SheetHost.h"

#include <atomic>
#include <cstring>

#include "welddata/object/WeldSettings.h"

std::vector<GasEntry> ParseGasListBlock(const void* block, size_t size) {
  std::vector<GasEntry> out;
  if (!block || size < 4) return out;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  size_t count = ReadU32(p);
  size_t fits = (size - 4) / sizeof(GasEntry);
  // A count larger than the entries that fit is cut to them, and a partial entry at the end is
  // dropped.
  if (count > fits) count = fits;
  out.resize(count);
  if (count) memcpy(out.data(), p + 4, count * sizeof(GasEntry));
  return out;
}

bool PasswordsEqual(const std::wstring& a, const std::wstring& b) {
  // Unequal lengths count as a difference of their own, since zero padding alone would match a
  // trailing NUL.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  size_t n = a.size() > b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    diff |= unsigned(x ^ y);
  }
  return diff == 0;
}

bool DefaultWeldSettings::CheckServicePassword(const std::wstring& entered) const {
  return PasswordsEqual(entered, m_password);
}

namespace {
std::atomic<const IWeldSettings*> g_settings{nullptr};
}

void SetWeldSettings(const IWeldSettings* settings) { g_settings.store(settings); }

const IWeldSettings& WeldSettings() {
  static const DefaultWeldSettings defaults;
  const IWeldSettings* s = g_settings.load();
  return s ? *s : defaults;
}
