/*
 * Turns the shortcut text in menu captions into accelerator entries. Collect walks the menu and
 * its popups, takes what follows the tab in each caption and has ParseAcceleratorHint translate
 * it. The entries gather in one vector, which CreateMenuAccelerators hands to the system as a
 * table.
 */
#include "classlib/window/MenuAccelerators.h"

#include <cwchar>
#include <string>

namespace wndlib {
namespace {

// Compares without regard to case. The position must not exceed the length, since the unsigned
// subtraction would wrap.
bool StartsWith(const std::wstring& s, size_t at, const wchar_t* prefix) {
  size_t n = wcslen(prefix);
  return s.size() - at >= n && _wcsnicmp(s.c_str() + at, prefix, n) == 0;
}

struct NamedKey {
  const wchar_t* name;
  WORD key;
};

constexpr NamedKey kNamedKeys[] = {
    {L"Del", VK_DELETE},     {L"Delete", VK_DELETE}, {L"Ins", VK_INSERT},  {L"Insert", VK_INSERT},
    {L"Esc", VK_ESCAPE},     {L"Enter", VK_RETURN},  {L"Tab", VK_TAB},     {L"Space", VK_SPACE},
    {L"Backspace", VK_BACK}, {L"Home", VK_HOME},     {L"End", VK_END},     {L"PgUp", VK_PRIOR},
    {L"PgDn", VK_NEXT},      {L"Left", VK_LEFT},     {L"Right", VK_RIGHT}, {L"Up", VK_UP},
    {L"Down", VK_DOWN},
};

}  // namespace

// For "Ctrl++" the modifier loop stops at 5, and the remaining "+" gives VK_OEM_PLUS and VK_ADD,
// both with FVIRTKEY and FCONTROL.
std::vector<ACCEL> ParseAcceleratorHint(const wchar_t* hint, WORD command) {
  std::wstring text = hint ? hint : L"";
  while (!text.empty() && text.back() == L' ') text.pop_back();
  size_t at = 0;
  BYTE mods = FVIRTKEY;
  // Repeats until a pass finds no modifier, so their order is free.
  for (bool more = true; more;) {
    more = false;
    if (StartsWith(text, at, L"Ctrl+"))
      mods |= FCONTROL, at += 5, more = true;
    else if (StartsWith(text, at, L"Alt+"))
      mods |= FALT, at += 4, more = true;
    else if (StartsWith(text, at, L"Shift+"))
      mods |= FSHIFT, at += 6, more = true;
  }
  std::wstring key = text.substr(at);
  std::vector<ACCEL> out;
  auto add = [&](WORD vk) { out.push_back(ACCEL{mods, vk, command}); };
  if (key.size() == 1) {
    wchar_t c = key[0];
    // Virtual-key codes of letters are the capital ASCII codes.
    if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))
      add(WORD(c));
    else if (c == L'+')
      add(VK_OEM_PLUS), add(VK_ADD);
    else if (c == L'-')
      add(VK_OEM_MINUS), add(VK_SUBTRACT);
    return out;
  }
  if (key.size() >= 2 && (key[0] == L'F' || key[0] == L'f')) {
    wchar_t* end = nullptr;
    long n = wcstol(key.c_str() + 1, &end, 10);
    // "F5" gives VK_F1 + 4; "F25" and "F5x" give no entry.
    if (end && !*end && n >= 1 && n <= 24) add(WORD(VK_F1 + n - 1));
    return out;
  }
  for (const NamedKey& k : kNamedKeys)
    if (_wcsicmp(key.c_str(), k.name) == 0) add(k.key);
  return out;
}

static void Collect(HMENU menu, std::vector<ACCEL>& out, int depth) {
  // The top menu has depth 0, so nine levels are read at most.
  if (!menu || depth > 8) return;
  int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      Collect(sub, out, depth + 1);
      continue;
    }
    UINT id = ::GetMenuItemID(menu, i);
    // Separators report id 0 and carry no command.
    if (id == 0 || id == UINT(-1)) continue;
    wchar_t text[256] = {};
    if (::GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION) <= 0) continue;
    const wchar_t* tab = wcschr(text, L'\t');
    if (!tab) continue;
    for (const ACCEL& a : ParseAcceleratorHint(tab + 1, WORD(id))) out.push_back(a);
  }
}

std::vector<ACCEL> AcceleratorsFromMenu(HMENU menu) {
  std::vector<ACCEL> out;
  Collect(menu, out, 0);
  return out;
}

HACCEL CreateMenuAccelerators(HMENU menu) {
  std::vector<ACCEL> table = AcceleratorsFromMenu(menu);
  // Otherwise the caller receives a table to release with DestroyAcceleratorTable.
  if (table.empty()) return nullptr;
  return ::CreateAcceleratorTableW(table.data(), int(table.size()));
}

}  // namespace wndlib
