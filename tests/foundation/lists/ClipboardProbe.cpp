// A second process for the list tests: writes the clipboard's CF_TEXT, as
// the bytes it holds up to the terminating NUL, into the file named on its
// command line. Exit code 0 when a text was there, 2 when none, 3 on a file
// error.
#include <windows.h>

#include <cstdio>
#include <cstring>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 1;
  for (int attempt = 0; attempt < 50 && !OpenClipboard(nullptr); ++attempt) Sleep(20);
  HANDLE data = GetClipboardData(CF_TEXT);
  const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
  int rc = 2;
  if (text) {
    FILE* f = _wfopen(argv[1], L"wb");
    rc = 3;
    if (f) {
      const size_t n = strnlen(text, GlobalSize(data));
      rc = fwrite(text, 1, n, f) == n ? 0 : 3;
      if (fclose(f) != 0) rc = 3;
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  return rc;
}
