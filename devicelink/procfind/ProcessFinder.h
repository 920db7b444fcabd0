#pragma once
// Finds a running process by the file name of its image, on every Windows
// version: through the Toolhelp snapshot where the system has it, else
// through the native system process list; and ends it.
#include <winsock2.h>
#include <windows.h>

class ProcessFinder {
 public:
  ProcessFinder();
  ~ProcessFinder();
  ProcessFinder(const ProcessFinder&) = delete;
  ProcessFinder& operator=(const ProcessFinder&) = delete;

  // The first process other than the caller whose image file name equals
  // the name, ignoring case; 0 when none (last error 8 when the list could
  // not be allocated, or the failing status of the native list).
  DWORD Find(const wchar_t* imageName);

  // Test aids: take the native list even where Toolhelp exists, and start
  // it with a buffer of this many bytes (32768 normally).
  void UseNativeList(bool on) { m_forceNative = on; }
  void SetInitialBufferSize(ULONG bytes) { m_initialBuffer = bytes; }
  // The buffer size the last native listing needed.
  ULONG LastBufferSize() const { return m_lastBuffer; }
  bool HasToolhelp() const;

 private:
  DWORD FindWithToolhelp(const wchar_t* name);
  DWORD FindWithNativeList(const wchar_t* name);

  HMODULE m_kernel32 = nullptr;
  HMODULE m_ntdll = nullptr;
  using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
  using WalkFn = BOOL(WINAPI*)(HANDLE, void*);
  using QueryFn = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  using HeapFn = HANDLE(WINAPI*)();
  using AllocFn = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
  using FreeFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);
  SnapshotFn m_snapshot = nullptr;
  WalkFn m_first = nullptr;
  WalkFn m_next = nullptr;
  QueryFn m_query = nullptr;
  HeapFn m_processHeap = nullptr;
  AllocFn m_heapAlloc = nullptr;
  FreeFn m_heapFree = nullptr;
  bool m_forceNative = false;
  ULONG m_initialBuffer = 32768;
  ULONG m_lastBuffer = 0;
};

DWORD FindProcessByPath(ProcessFinder& finder, const wchar_t* imageName);

// Ends the process whose image has the file name of path (null: this
// program's own file): its windows are asked to close, it is given 5000 ms,
// then terminated. With all, every further process of that name is
// terminated at once. TRUE when no process of that name (other than the
// caller) is left running.
BOOL TerminateProcessByPath(const wchar_t* path, BOOL all);

// Window enumeration callback: posts WM_CLOSE to a top-level window of the
// process whose id is lParam; always goes on.
BOOL CALLBACK CloseProcessWindows(HWND window, LPARAM processId);
