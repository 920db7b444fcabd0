#include "foundation/texts/Texts.h"

#include <atomic>
#include <cstdarg>
#include <vector>

namespace {
std::atomic<bool> g_readOnly{false};
std::atomic<MainWindowSource> g_mainWindow{nullptr};
}

void SetMainWindowSource(MainWindowSource source) { g_mainWindow = source; }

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
  for (int size = 4096;; size += 4096) {
    std::vector<WCHAR> buffer(size);
    int n = LoadResStringBuf(id, buffer.data(), size);
    if (n < size - 1) return CString(buffer.data());
    if (size > 0x100000) AfxThrowInvalidArgException();
  }
}

void FormatResStringV(CString& out, va_list args) {
  UINT id = va_arg(args, UINT);
  CString format = LoadResString(id);
  if (format.IsEmpty()) {
    out.Empty();
    return;
  }
  out.FormatV(format, args);
}

void FormatResString(CString& out, UINT id, ...) {
  va_list args;
  va_start(args, id);
  CString format = LoadResString(id);
  if (format.IsEmpty())
    out.Empty();
  else
    out.FormatV(format, args);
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
  CString format = LoadResString(id);
  if (!format.IsEmpty()) text.FormatV(format, args);
  va_end(args);
  text += L"\n\n";
  text += error;
  Z4MessageBox(owner, text, 0);
}

void SetReadOnlyMode(BOOL readOnly) { g_readOnly = readOnly != FALSE; }
BOOL IsReadOnlyMode() { return g_readOnly.load() ? TRUE : FALSE; }
