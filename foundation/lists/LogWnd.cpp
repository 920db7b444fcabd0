#include "foundation/lists/LogWnd.h"

#include <uxtheme.h>

#include "foundation/lists/ListHost.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/lists.h"

namespace {

// The server's protocol is looked at once a second for new entries.
constexpr UINT_PTR kServerWatchTimer = 38;
constexpr UINT kServerWatchMs = 1000;

ULONGLONG FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return ~0ull;
  return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

IMPLEMENT_DYNAMIC(CLogWnd, CListWnd)

BEGIN_MESSAGE_MAP(CLogWnd, CListWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_COMMAND(ID_LIST_HELP, OnHelp)
ON_COMMAND(ID_LIST_SERVER_PROTOCOL, OnServerProtocol)
ON_UPDATE_COMMAND_UI(ID_LIST_SERVER_PROTOCOL, OnUpdateServerProtocol)
ON_UPDATE_COMMAND_UI(ID_LIST_CUT, OnUpdateEmptying)
ON_UPDATE_COMMAND_UI(ID_LIST_DELETE, OnUpdateEmptying)
END_MESSAGE_MAP()

CLogWnd::CLogWnd(CLogFile* log) : m_log(log ? log : lists::ActivityProtocol()) {}

CLogWnd::~CLogWnd() {
  if (m_log && m_hWnd) m_log->SetWindow(nullptr);
}

int CLogWnd::OnCreate(LPCREATESTRUCTW cs) {
  if (CListWnd::OnCreate(cs) == -1) return -1;
  ::SetWindowTheme(m_hWnd, L"Explorer", nullptr);
  // The protocol notifies a window handle, which exists only from here on.
  if (m_log) m_log->SetWindow(m_hWnd);
  return 0;
}

void CLogWnd::OnDestroy() {
  if (m_log) m_log->SetWindow(nullptr);
  KillTimer(kServerWatchTimer);
  m_server.Close();
  CListWnd::OnDestroy();
}

void CLogWnd::OnHelp() {
  lists::OpenHelpTopic(L"3.6");
}

CString CLogWnd::GetHeaderText() {
  return LoadResString(IDS_ACTIVITY_HEADER);
}

CIndexedTextFile* CLogWnd::Source() {
  if (m_showServer) return m_server.IsOpen() ? &m_server : nullptr;
  return m_log ? &m_log->File() : nullptr;
}

BOOL CLogWnd::Reset() {
  if (m_log && !m_showServer) m_log->Delete();
  return CListWnd::Reset();
}

int CLogWnd::GetLineCount() {
  CIndexedTextFile* file = Source();
  return file ? (int)file->GetLineCount() : 0;
}

BOOL CLogWnd::GetLines(int first, int count, CStringArray* lines) {
  CIndexedTextFile* file = Source();
  if (!file || first < 0 || count < 0 || !lines) return FALSE;
  if ((DWORD)first >= file->GetLineCount()) return FALSE;
  if (count == 0) return TRUE;
  // One locked read of the whole range: other threads append meanwhile.
  CStringArray read;
  if (!file->ReadLines((DWORD)first, (DWORD)count, read) || read.GetSize() != count) return FALSE;
  m_linesRead += count;
  for (INT_PTR i = 0; i < read.GetSize(); ++i) {
    // The TAB that ends an entry with an empty message (and any other
    // trailing control character) is no line mark here.
    CString line = read[i];
    int n = line.GetLength();
    while (n && line[n - 1] < 32) --n;
    lines->Add(line.Left(n));
  }
  return TRUE;
}

void CLogWnd::AddMenuItems(HMENU popup) {
  // After Delete, Cut and Copy; the command-UI pass checks it.
  ::InsertMenuW(popup, 3, MF_BYPOSITION | MF_STRING, ID_LIST_SERVER_PROTOCOL,
                LoadResString(ID_LIST_SERVER_PROTOCOL));
}

void CLogWnd::OnServerProtocol() {
  ShowServerProtocol(!m_showServer);
}

void CLogWnd::OnUpdateServerProtocol(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(m_showServer ? 1 : 0);
}

void CLogWnd::OnUpdateEmptying(CCmdUI* ui) {
  if (m_showServer)
    ui->Enable(FALSE);
  else if (ui->m_nID == ID_LIST_CUT)
    OnUpdateCopyCut(ui);
  else
    OnUpdateDelete(ui);
}

void CLogWnd::ShowServerProtocol(bool on) {
  if (on == m_showServer) return;
  m_showServer = on;
  if (on) {
    ReloadServerProtocol(true);
    if (m_hWnd) SetTimer(kServerWatchTimer, kServerWatchMs);
  } else {
    if (m_hWnd) KillTimer(kServerWatchTimer);
    m_server.Close();
  }
  ShowNewSource();
}

bool CLogWnd::ReloadServerProtocol(bool always) {
  const std::wstring path = z4::ServerActivityProtocolPath();
  const ULONGLONG size = FileSize(path);
  if (!always && size == m_serverSize) return false;
  m_serverSize = size;
  // A protocol that is not there yet (the server never ran) or whose index
  // its writer is just making shows no lines until the next look.
  if (!m_server.OpenForReading(path.c_str())) m_serverSize = ~0ull;
  return true;
}

void CLogWnd::ShowNewSource() {
  if (!m_hWnd) return;
  UpdateScrollBars();
  FillCache(TRUE);
  Invalidate(TRUE);
}

void CLogWnd::OnTimer(UINT_PTR id) {
  if (id != kServerWatchTimer) return CListWnd::OnTimer(id);
  if (m_showServer && ReloadServerProtocol(false)) ShowNewSource();
}
