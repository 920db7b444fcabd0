/*
 * Shows the log as a list whose lines are read from disk when asked for; the window itself keeps a
 * record count, not the records. A click starts a loader thread, since finding an entry may mean
 * rebuilding the index. The loader sends the entry to the window, which copies it, replies and
 * opens the values. g_windows and g_loaders are shared between threads under g_mutex: the first
 * lets a loader drop an entry whose window is gone, the second keeps threads until they have
 * ended.
 */
#include "protolog/surveillance/win/WatchWnd.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/lists/ListHost.h"
#include "foundation/texts/Texts.h"
#include "foundation/threads/ThreadStart.h"
#include "protolog/logwnd/ValuesWindow.h"
#include "protolog/surveillance/WatchLines.h"
#include "protolog/surveillance/win/WatchFiles.h"
#include "resources/ids/lists.h"
#include "workspace/views/measure/MeasureList.h"
#include "workspace/views/win/MeasureWnd.h"

IMPLEMENT_DYNAMIC(CWatchWnd, CListWnd)

BEGIN_MESSAGE_MAP(CWatchWnd, CListWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_COMMAND(ID_LIST_HELP, OnHelp)
ON_MESSAGE(CWatchWnd::WM_WATCH_ENTRY, OnWatchEntry)
END_MESSAGE_MAP()

namespace {

constexpr UINT kCutCommand = 57635;

// Windows that may still take an entry, and the loaders not yet reaped.
std::mutex g_mutex;
std::set<HWND> g_windows;
std::vector<CWinThread*> g_loaders;

// Holds the window handle, not the object, because the window may be destroyed while the loader
// runs.
struct LoadRequest {
  HWND window;
  uint32_t line;
};

uint64_t LocalFileTime(uint64_t utc) {
  FILETIME in{DWORD(utc), DWORD(utc >> 32)}, out;
  // A time that cannot be converted is shown in UTC.
  if (!FileTimeToLocalFileTime(&in, &out)) return utc;
  return uint64_t(out.dwHighDateTime) << 32 | out.dwLowDateTime;
}

std::wstring Ansi(const char* text, size_t n) {
  // MultiByteToWideChar treats a length of 0 as an error.
  if (n == 0) return std::wstring();
  std::wstring out(n, L'\0');
  const int got = MultiByteToWideChar(CP_ACP, 0, text, int(n), &out[0], int(n));
  // With a multi-byte code page the text can have fewer characters than bytes, so n is only the
  // upper limit.
  out.resize(got > 0 ? size_t(got) : 0);
  return out;
}

watchlines::LineContext Context(bool useGroups) {
  watchlines::LineContext c;
  c.useGroups = useGroups;
  c.texts = [](unsigned id) { return std::wstring((LPCWSTR)LoadResString(id)); };
  c.localTime = LocalFileTime;
  c.narrow = Ansi;
  return c;
}

// Deletes the loader threads that have ended.
void ReapLoaders() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_loaders.begin(); it != g_loaders.end();) {
    CWinThread* t = *it;
    // A wait of 0 only tests the thread; one still running stays in the list for a later call.
    if (t->m_hThread && WaitForSingleObject(t->m_hThread, 0) == WAIT_OBJECT_0) {
      StopThreadWait(&t, 0);
      it = g_loaders.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

CWatchWnd::CWatchWnd(bool useGroups) : m_useGroups(useGroups) {}
CWatchWnd::~CWatchWnd() = default;

int CWatchWnd::OnCreate(LPCREATESTRUCTW cs) {
  if (CListWnd::OnCreate(cs) == -1) return -1;
  m_count = CountWatchRecords();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_windows.insert(m_hWnd);
  return 0;
}

void CWatchWnd::OnDestroy() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Done before the base class cleans up, so a loader that checks from now on drops its entry.
    g_windows.erase(m_hWnd);
  }
  ReapLoaders();
  CListWnd::OnDestroy();
}

int CWatchWnd::GetHeaderColumns(CStringArray& columns) {
  columns.RemoveAll();
  for (const std::wstring& c : watchlines::HeaderColumns(Context(m_useGroups))) columns.Add(c.c_str());
  return int(columns.GetSize());
}

CString CWatchWnd::GetHeaderText() {
  std::wstring text;
  for (const std::wstring& c : watchlines::HeaderColumns(Context(m_useGroups)))
    text += (text.empty() ? L"" : L"\t") + c;
  return text.c_str();
}

void CWatchWnd::Refresh() {
  m_count = CountWatchRecords();
  CListWnd::Refresh();
}

BOOL CWatchWnd::Reset() {
  if (!ClearWatchLog()) return TRUE;  // an empty log stays as it is
  // The record ClearWatchLog has just appended about the clearing.
  m_count = 1;
  CListWnd::Reset();
  return TRUE;
}

int CWatchWnd::GetLineCount() {
  return int(m_count);
}

BOOL CWatchWnd::GetLines(int first, int count, CStringArray* lines) {
  lines->RemoveAll();
  if (first < 0 || count <= 0) return TRUE;
  std::vector<WATCHREC> records;
  // The range may reach past the end of the log; those lines come from zeroed records.
  if (!ReadWatchRecords(uint32_t(first), uint32_t(count), records)) return FALSE;
  const watchlines::LineContext c = Context(m_useGroups);
  for (const WATCHREC& r : records) lines->Add(watchlines::Line(r, c).c_str());
  return TRUE;
}

BOOL CWatchWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  // Cut would empty the list, which for this window clears the log on disk.
  if (id == kCutCommand && code == CN_COMMAND && !extra) {
    CopyToClipboard();
    return TRUE;
  }
  return CListWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CWatchWnd::OnLineClick(int line) {
  if (line < 0) return FALSE;
  ReapLoaders();
  // Belongs to the thread once it has started; only a failed start leaves it to be deleted here.
  auto* request = new LoadRequest{m_hWnd, uint32_t(line)};
  CWinThread* t = StartThread(LoadWatchEntry, request);
  if (!t) {
    delete request;
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_loaders.push_back(t);
  return TRUE;
}

size_t CWatchWnd::RunningLoaders() {
  ReapLoaders();
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_loaders.size();
}

UINT CWatchWnd::LoadWatchEntry(LPVOID parameter) {
  std::unique_ptr<LoadRequest> request(static_cast<LoadRequest*>(parameter));
  WatchEntry entry;
  if (!FindWatchEntry(request->line, entry)) return 0;
  {
    // Held for the check only. Keeping g_mutex during the send would block the window's thread
    // wherever it takes the same mutex, as in OnDestroy, until the timeout.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_windows.count(request->window)) return 0;  // the window is gone: dropped
  }
  // The window copies the entry and answers at once.
  DWORD_PTR result = 0;
  // The entry lives on this thread's stack, so a posted message would not do: the call has to wait
  // until the window has copied it, for up to 30 seconds.
  SendMessageTimeoutW(request->window, WM_WATCH_ENTRY, request->line, LPARAM(&entry), SMTO_NORMAL, 30000,
                      &result);
  return 0;
}

LRESULT CWatchWnd::OnWatchEntry(WPARAM, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const WatchEntry*>(lParam);
  if (!sent) return 0;
  // Must come before the reply, after which the loader may return and its entry is gone.
  WatchEntry entry = *sent;
  // Releases the loader now, so it does not wait while the values window opens.
  if (InSendMessage()) ReplyMessage(1);
  ShowValues(entry);
  return 1;
}

namespace {
// samples points into the entry, which must therefore outlive the result. It is null when no
// samples were kept.
SeamValues ValuesOf(const WatchEntry& e) {
  SeamValues v;
  v.deviceName = e.record.name;
  v.time = e.record.time;
  v.part = e.record.part;
  v.groupBank = e.record.group;
  v.partRecord = e.part;
  v.count = e.count;
  v.samples = e.samples.empty() ? nullptr : e.samples.data();
  return v;
}
}  // namespace

std::wstring CWatchWnd::ValuesTitle(const WatchEntry& e, bool useGroups) {
  return ValuesWindowTitle(ValuesOf(e), useGroups);
}

void CWatchWnd::ShowValues(const WatchEntry& e) {
  OpenValuesWindow(ValuesOf(e), m_useGroups);
}

void CWatchWnd::OnHelp() {
  lists::OpenHelpTopic(L"3.5");
}
