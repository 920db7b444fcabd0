/*
 * Looks up a process id by image file name and can end the processes found. The constructor
 * resolves the system functions at run time; Find then walks a Toolhelp snapshot or, without one,
 * the native process list, and both walks skip the calling process. TerminateProcessByPath drives
 * one finder through its steps: ask the first match to close, force it if needed, optionally end
 * the rest, then search once more for its result.
 */
#include "devicelink/procfind/ProcessFinder.h"

#include <cstring>
#include <cwchar>

#include "foundation/paths/PathHelpers.h"

namespace {

// The parts of a Toolhelp process entry (PROCESSENTRY32W) used here.
struct ToolhelpEntry {
  // The system fills this struct through a plain pointer, so field order and sizes must match its
  // own; dwSize tells it how much room there is.
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
constexpr DWORD kSnapProcess = 0x00000002;  // TH32CS_SNAPPROCESS

// The front of one entry of the native process list.
struct NativeText {
  USHORT Length;  // bytes
  USHORT MaximumLength;
  PWSTR Buffer;
};
struct NativeProcessEntry {
  // Bytes from the start of this entry to the next; 0 marks the last one.
  ULONG NextEntryOffset;
  ULONG NumberOfThreads;
  // Not read; these 48 bytes keep ImageName at offset 56, where the system puts it.
  LARGE_INTEGER Reserved[6];
  NativeText ImageName;
  LONG BasePriority;
  HANDLE UniqueProcessId;
};
constexpr ULONG kSystemProcessInformation = 5;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// "C:\a\b.exe" gives "b.exe"; a name without a backslash comes back whole. The result points into
// the argument.
const wchar_t* FileNamePart(const wchar_t* path) {
  const wchar_t* slash = wcsrchr(path, L'\\');
  return slash ? slash + 1 : path;
}

template <typename T>
T Entry(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// An export that is not found leaves its pointer null; Find tests the pointers before it picks a
// way.
ProcessFinder::ProcessFinder() {
  m_kernel32 = LoadLibraryW(L"Kernel32");
  m_ntdll = LoadLibraryW(L"ntdll.dll");
  m_snapshot = Entry<SnapshotFn>(m_kernel32, "CreateToolhelp32Snapshot");
  m_first = Entry<WalkFn>(m_kernel32, "Process32FirstW");
  m_next = Entry<WalkFn>(m_kernel32, "Process32NextW");
  m_query = Entry<QueryFn>(m_ntdll, "ZwQuerySystemInformation");
  m_processHeap = Entry<HeapFn>(m_kernel32, "GetProcessHeap");
  m_heapAlloc = Entry<AllocFn>(m_kernel32, "HeapAlloc");
  m_heapFree = Entry<FreeFn>(m_kernel32, "HeapFree");
}

ProcessFinder::~ProcessFinder() {
  if (m_kernel32) FreeLibrary(m_kernel32);
  if (m_ntdll) FreeLibrary(m_ntdll);
}

// A snapshot is closed with CloseHandle: desktop systems have no
// CloseToolhelp32Snapshot, so that export is not required.
bool ProcessFinder::HasToolhelp() const { return m_snapshot && m_first && m_next; }

DWORD ProcessFinder::Find(const wchar_t* imageName) {
  if (!m_kernel32 || !imageName) return 0;
  if (HasToolhelp() && !m_forceNative) return FindWithToolhelp(imageName);
  if (m_query && m_processHeap && m_heapAlloc && m_heapFree) return FindWithNativeList(imageName);
  return 0;
}

DWORD ProcessFinder::FindWithToolhelp(const wchar_t* name) {
  HANDLE snap = m_snapshot(kSnapProcess, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  DWORD found = 0;
  ToolhelpEntry e = {};
  e.dwSize = sizeof(e);
  for (BOOL ok = m_first(snap, &e); ok && !found; ok = m_next(snap, &e)) {
    // Forces an end on the name, so that the comparison cannot run past the array.
    e.szExeFile[MAX_PATH - 1] = 0;
    if (e.th32ProcessID != self && _wcsicmp(FileNamePart(e.szExeFile), name) == 0)
      found = e.th32ProcessID;
    e.dwSize = sizeof(e);
  }
  CloseHandle(snap);
  return found;
}

DWORD ProcessFinder::FindWithNativeList(const wchar_t* name) {
  HANDLE heap = m_processHeap();
  // An initial size of 0 falls back to 32768 too; doubling 0 would never grow.
  ULONG size = m_initialBuffer ? m_initialBuffer : 32768;
  void* buffer = nullptr;
  LONG status;
  for (;;) {
    buffer = m_heapAlloc(heap, 0, size);
    if (!buffer) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    ULONG needed = 0;
    status = m_query(kSystemProcessInformation, buffer, size, &needed);
    // Only "buffer too small" leads to another try; any other status leaves the loop with the
    // buffer still held, to be freed below.
    if (status != kStatusInfoLengthMismatch) break;
    m_heapFree(heap, 0, buffer);
    buffer = nullptr;
    // From 32768, fifteen doublings reach this limit. Stopping here also keeps size *= 2 from
    // overflowing 32 bits.
    if (size >= 0x40000000u) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    size *= 2;
  }
  // The size that was finally accepted, not the bytes the list filled.
  m_lastBuffer = size;
  if (status < 0) {
    m_heapFree(heap, 0, buffer);
    SetLastError(static_cast<DWORD>(status));
    return 0;
  }
  const DWORD self = GetCurrentProcessId();
  DWORD found = 0;
  const BYTE* p = static_cast<const BYTE*>(buffer);
  const BYTE* end = p + size;
  // A whole entry must fit before the end of the buffer, or the copy would read past it.
  while (!found && p + sizeof(NativeProcessEntry) <= end) {
    NativeProcessEntry e;
    std::memcpy(&e, p, sizeof(e));
    wchar_t image[MAX_PATH] = L"Idle";
    if (e.ImageName.Buffer && e.ImageName.Length) {
      // Length counts bytes and the text need not be terminated: 22 bytes are 11 characters, and
      // the end is added here. Longer names are cut to 259 characters.
      size_t chars = e.ImageName.Length / sizeof(wchar_t);
      if (chars >= MAX_PATH) chars = MAX_PATH - 1;
      std::memcpy(image, e.ImageName.Buffer, chars * sizeof(wchar_t));
      image[chars] = 0;
    }
    DWORD pid = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(e.UniqueProcessId));
    if (pid != self && _wcsicmp(FileNamePart(image), name) == 0) found = pid;
    if (!e.NextEntryOffset) break;
    p += e.NextEntryOffset;
  }
  m_heapFree(heap, 0, buffer);
  return found;
}

DWORD FindProcessByPath(ProcessFinder& finder, const wchar_t* imageName) {
  return finder.Find(imageName);
}

BOOL CALLBACK CloseProcessWindows(HWND window, LPARAM processId) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // Posted rather than sent, so a window that does not respond cannot hold up the caller.
  if (pid == static_cast<DWORD>(processId)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

BOOL TerminateProcessByPath(const wchar_t* path, BOOL all) {
  wchar_t name[MAX_PATH] = {};
  if (path)
    wcsncpy(name, path, MAX_PATH - 1);
  else
    GetModuleFileNameW(nullptr, name, MAX_PATH);
  z4path::PathStripPath(name);
  if (!name[0]) return FALSE;
  ProcessFinder finder;
  DWORD pid = FindProcessByPath(finder, name);
  if (pid) {
    // Opened before the windows are told to close: while the handle is held the id cannot pass to
    // a new process, so the wait and the termination concern the same one.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (process) {
      EnumWindows(CloseProcessWindows, static_cast<LPARAM>(pid));
      if (WaitForSingleObject(process, 5000) == WAIT_TIMEOUT) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
      }
      CloseHandle(process);
    }
  }
  if (all) {
    // Bounded: a process that will not end is not tried for ever.
    for (int round = 0; round < 256; ++round) {
      DWORD next = FindProcessByPath(finder, name);
      if (!next) break;
      HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, next);
      // Without a handle the next search would find the same process again, so the rounds end.
      if (!process) break;
      BOOL ended = TerminateProcess(process, 0);
      // Termination finishes asynchronously; the wait keeps the next search from finding a process
      // that is already ending.
      if (ended) WaitForSingleObject(process, 5000);
      CloseHandle(process);
      if (!ended) break;
    }
  }
  // The truth of the matter: is one of them still there?
  return FindProcessByPath(finder, name) == 0;
}
