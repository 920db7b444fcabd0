#include "foundation/texts/Texts.h"

#include <atomic>
#include <cstdarg>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/texts/FormatConversions.h"

namespace {
std::atomic<bool> g_readOnly{false};
std::atomic<MainWindowSource> g_mainWindow{nullptr};
}  // namespace

void SetMainWindowSource(MainWindowSource source) {
  g_mainWindow = source;
}

int LoadResStringBuf(UINT id, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  HINSTANCE resources = AfxGetResourceHandle();
  int n = LoadStringW(resources, id, buffer, size);
  if (n <= 0 && resources != AfxGetInstanceHandle())
    n = LoadStringW(AfxGetInstanceHandle(), id, buffer, size);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  return n;
}

CString LoadResString(UINT id) {
  // The text where the resource keeps it (a length 0 asks for its place),
  // copied once: no buffer of the longest text per call.
  for (HINSTANCE module : {AfxGetResourceHandle(), AfxGetInstanceHandle()}) {
    const wchar_t* text = nullptr;
    const int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n > 0 && text) return CString(text, int(wcsnlen(text, size_t(n))));
    if (module == AfxGetInstanceHandle()) break;
  }
  return CString();
}

namespace {
// The program's own text of the id, whatever language is in force.
std::wstring ProgramText(UINT id) {
  const wchar_t* text = nullptr;
  const int n = LoadStringW(AfxGetInstanceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 && text ? std::wstring(text, size_t(n)) : std::wstring();
}
}  // namespace

CString LoadResFormat(UINT id) {
  CString text = LoadResString(id);
  if (AfxGetResourceHandle() == AfxGetInstanceHandle()) return text;
  // A translation that asks for other arguments than the program passes
  // would read what is not there: the program's own format instead.
  const std::wstring own = ProgramText(id);
  const std::wstring translated = static_cast<LPCWSTR>(text);
  if (z4::SameFormatConversions(translated, own)) return text;
  return CString(own.c_str());
}

void FormatResStringV(CString& out, UINT id, va_list args) {
  CString format = LoadResFormat(id);
  if (format.IsEmpty())
    out.Empty();
  else
    out.FormatV(format, args);
}

void FormatResString(CString& out, UINT id, ...) {
  va_list args;
  va_start(args, id);
  FormatResStringV(out, id, args);
  va_end(args);
}

int Z4MessageBox(HWND owner, LPCWSTR text, UINT flags) {
  if (!owner) {
    MainWindowSource source = g_mainWindow.load();
    owner = source ? source() : GetActiveWindow();
  }
  return MessageBoxW(owner, text ? text : L"", L"Z4Tool", flags);
}

int ResMessageBox(HWND owner, UINT id, UINT flags) {
  return Z4MessageBox(owner, LoadResString(id), flags);
}

void LastErrorMessageBox(HWND owner, UINT id, ...) {
  CString error = GetLastErrorText();
  va_list args;
  va_start(args, id);
  CString text;
  FormatResStringV(text, id, args);
  va_end(args);
  text += L"\n\n";
  text += error;
  Z4MessageBox(owner, text, 0);
}

void SetReadOnlyMode(BOOL readOnly) {
  g_readOnly = readOnly != FALSE;
}
BOOL IsReadOnlyMode() {
  return g_readOnly.load() ? TRUE : FALSE;
}
