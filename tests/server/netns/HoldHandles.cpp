// Opens handles to one file until no more can be opened (under Wine: until
// the wineserver has no file descriptor left), prints how many on its
// standard output, holds them until a line arrives on its standard input (or
// the input ends), then closes them and ends.
//   hold_handles.exe FILE
#include <windows.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fwprintf(stderr, L"usage: hold_handles FILE\n");
    return 2;
  }
  std::vector<HANDLE> held;
  DWORD error = 0;
  for (;;) {
    HANDLE h = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      break;
    }
    held.push_back(h);
  }
  printf("held %u error %lu\n", static_cast<unsigned>(held.size()), static_cast<unsigned long>(error));
  fflush(stdout);
  char line[16];
  fgets(line, sizeof(line), stdin);
  for (HANDLE h : held) CloseHandle(h);
  return 0;
}
