/*
 * Turns a string id into text and shows it in a message box; ShowMessage builds on FormatText and
 * that on LoadText.
 */
#include "app/shell/Messages.h"

#include <cwchar>

#include "foundation/profile/Utf8.h"
#include "foundation/texts/Texts.h"

namespace z4 {

std::wstring LoadText(UINT id) {
  // The language library first, then the program's own texts.
  return static_cast<LPCWSTR>(LoadResString(id));
}

std::wstring FormatText(UINT id, const wchar_t* arg) {
  std::wstring format = LoadText(id);
  size_t at = format.find(L"%s");
  // Only the first %s is replaced, and as plain text: other percent signs stay as they are, and a
  // null argument leaves nothing in its place.
  if (at != std::wstring::npos) format.replace(at, 2, arg ? arg : L"");
  return format;
}

int ShowMessage(UINT id, UINT type, const wchar_t* arg) {
  std::wstring text = FormatText(id, arg);
#ifdef Z4_TEST_SEAMS
  // The test build only: the box goes to the tests' message log.
  wchar_t log[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"Z4TOOL_MESSAGE_LOG", log, MAX_PATH) > 0 && log[0]) {
    std::wstring line = std::to_wstring(id) + L"\t";
    // Line breaks become blanks, so that each message stays on one line of the log.
    for (wchar_t c : text) line += (c == L'\n' || c == L'\r') ? L' ' : c;
    line += L"\r\n";
    std::string bytes = Utf16ToUtf8(std::u16string(line.begin(), line.end()));
    // Append access puts each write at the end of the file, and sharing lets several processes log
    // at once.
    HANDLE f = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD done = 0;
      WriteFile(f, bytes.data(), DWORD(bytes.size()), &done, nullptr);
      CloseHandle(f);
    }
    UINT buttons = type & MB_TYPEMASK;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
  }
#endif
  return MessageBoxW(nullptr, text.c_str(), L"Z4Tool", type);
}

}  // namespace z4
