/*
 * Loads the sheet's texts by id and converts device texts between the ANSI code page and UTF-16.
 * Each conversion asks for the length first, then fills a string of that size.
 */
#include "welddata/win/WinWeldTexts.h"

#include <windows.h>

#include "foundation/texts/Texts.h"

std::wstring CStringTableWeldTexts::Text(unsigned id) const {
  CString text = LoadResString(id);
  return std::wstring(text.GetString(), size_t(text.GetLength()));
}

std::wstring CStringTableWeldTexts::FromAnsi(const char* text, size_t length) const {
  if (!text || length == 0) return L"";
  int n = MultiByteToWideChar(CP_ACP, 0, text, int(length), nullptr, 0);
  // If Windows cannot convert the text, the base class does it; ToAnsi falls back in the same way.
  if (n <= 0) return IWeldTexts::FromAnsi(text, length);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, int(length), &out[0], n);
  return out;
}

std::string CStringTableWeldTexts::ToAnsi(const std::wstring& text) const {
  if (text.empty()) return "";
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return IWeldTexts::ToAnsi(text);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}
