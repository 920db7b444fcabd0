// A second program on the clipboard, for the workspace's clipboard tests:
// it reads or puts the blocks of the two registered formats by their names,
// knowing nothing of the workspace.
//   clipboard_peer get machine|part FILE        the block's bytes into FILE (exit 2: none)
//   clipboard_peer put machine|part FILE [N]    FILE's first N bytes (all) as the block
//   clipboard_peer text                         only a text on the clipboard
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

UINT Format(const char* kind) {
  if (!strcmp(kind, "machine")) return RegisterClipboardFormatW(L"Z4TOOL_Z4X_CLIPBOARD_FORMAT");
  if (!strcmp(kind, "part")) return RegisterClipboardFormatW(L"Z4TOOL_Z4_PART_CLIPBOARD_FORMAT");
  return 0;
}

// The clipboard may be held for a moment by the other process.
bool Open() {
  for (int i = 0; i < 100; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(50);
  }
  return false;
}

bool Put(UINT format, const void* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!block) return false;
  std::memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  if (SetClipboardData(format, block)) return true;
  GlobalFree(block);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  std::string verb = argv[1];
  if (verb == "text") {
    if (!Open()) return 4;
    EmptyClipboard();
    const wchar_t text[] = L"only a text";
    bool ok = Put(CF_UNICODETEXT, text, sizeof(text));
    CloseClipboard();
    return ok ? 0 : 5;
  }
  if (argc < 4) return 3;
  UINT format = Format(argv[2]);
  if (!format) return 3;
  if (verb == "get") {
    if (!Open()) return 4;
    HANDLE block = GetClipboardData(format);
    if (!block) {
      CloseClipboard();
      return 2;
    }
    size_t size = GlobalSize(block);
    const void* p = GlobalLock(block);
    FILE* out = fopen(argv[3], "wb");
    bool ok = out && p && fwrite(p, 1, size, out) == size;
    if (out) fclose(out);
    GlobalUnlock(block);
    CloseClipboard();
    return ok ? 0 : 5;
  }
  if (verb == "put") {
    FILE* in = fopen(argv[3], "rb");
    if (!in) return 5;
    std::vector<char> bytes;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), in)) > 0;)
      bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(in);
    if (argc > 4) bytes.resize(std::min(bytes.size(), size_t(strtoul(argv[4], nullptr, 10))));
    if (!Open()) return 4;
    EmptyClipboard();
    bool ok = Put(format, bytes.data(), bytes.size());
    CloseClipboard();
    return ok ? 0 : 5;
  }
  return 3;
}
