/*
 * Loads string-table texts and shows them in message boxes.
 */
#include "foundation/ui/KitTexts.h"

#include "classlib/window/Wnd.h"

std::wstring KitLoadString(UINT id) {
  const wchar_t* p = nullptr;
  // Size 0 yields a pointer into the resource itself, not null-terminated, so the length n bounds
  // the copy.
  int n = ::LoadStringW(wndlib::ResourceHandle(), id, reinterpret_cast<LPWSTR>(&p), 0);
  return n > 0 && p ? std::wstring(p, n) : std::wstring();
}

int KitMessageBox(HWND owner, UINT textId, UINT type) {
  std::wstring text = KitLoadString(textId);
  return ::MessageBoxW(owner, text.c_str(), L"Z4Tool", type);
}
