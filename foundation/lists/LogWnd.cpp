#include "foundation/lists/LogWnd.h"

#include <uxtheme.h>

#include "foundation/lists/ListHost.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/lists.h"

IMPLEMENT_DYNAMIC(CLogWnd, CListWnd)

BEGIN_MESSAGE_MAP(CLogWnd, CListWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_COMMAND(ID_LIST_HELP, OnHelp)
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
  CListWnd::OnDestroy();
}

void CLogWnd::OnHelp() { lists::OpenHelpTopic(L"3.6"); }

CString CLogWnd::GetHeaderText() { return LoadResString(IDS_ACTIVITY_HEADER); }

BOOL CLogWnd::Reset() {
  if (m_log) m_log->Delete();
  return CListWnd::Reset();
}

int CLogWnd::GetLineCount() { return m_log ? (int)m_log->File().GetLineCount() : 0; }

BOOL CLogWnd::GetLines(int first, int count, CStringArray* lines) {
  if (!m_log || first < 0 || count < 0 || !lines) return FALSE;
  CIndexedTextFile& file = m_log->File();
  if ((DWORD)first >= file.GetLineCount()) return FALSE;
  if (count == 0) return TRUE;
  // One locked read of the whole range: other threads append meanwhile.
  CStringArray read;
  if (!file.ReadLines((DWORD)first, (DWORD)count, read) || read.GetSize() != count) return FALSE;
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
