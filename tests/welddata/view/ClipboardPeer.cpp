// A second process on the clipboard, for the view's tests:
//   ClipboardPeer read FORMAT FILE   writes the block under the registered
//                                    format (or "text": the Unicode text) to FILE
//   ClipboardPeer put FORMAT FILE    puts FILE's bytes there under the format
// Exit code 0 on success.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

UINT Format(const wchar_t* name) {
  return wcscmp(name, L"text") == 0 ? CF_UNICODETEXT : RegisterClipboardFormatW(name);
}

bool OpenWithRetry() {
  for (int i = 0; i < 50; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}

int Read(UINT format, const wchar_t* file) {
  if (!OpenWithRetry()) return 2;
  std::vector<char> bytes;
  HANDLE h = GetClipboardData(format);
  if (h) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (p) bytes.assign(p, p + GlobalSize(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  if (!h) return 3;
  FILE* f = _wfopen(file, L"wb");
  if (!f) return 4;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return 0;
}

int Put(UINT format, const wchar_t* file) {
  FILE* f = _wfopen(file, L"rb");
  if (!f) return 4;
  std::vector<char> bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  if (!OpenWithRetry()) return 2;
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  const bool ok = SetClipboardData(format, h) != nullptr;
  if (!ok) GlobalFree(h);
  CloseClipboard();
  return ok ? 0 : 5;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 1;
  const UINT format = Format(argv[2]);
  if (wcscmp(argv[1], L"read") == 0) return Read(format, argv[3]);
  if (wcscmp(argv[1], L"put") == 0) return Put(format, argv[3]);
  return 1;
}
