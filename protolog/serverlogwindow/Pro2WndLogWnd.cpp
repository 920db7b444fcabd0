/*
 * Feeds a list control from a time-ordered store. Each added line makes the store call back, which
 * only posts a refresh, so drawing stays on the window's thread; the list then pulls its text
 * through GetLineCount and GetLines. The source's name can change while lines are formatted, so it
 * has a lock of its own.
 */
#include "protolog/serverlogwindow/Pro2WndLogWnd.h"

#include "protolog/logwnd/ProgramLogTexts.h"
#include "welddata/object/WeldSettings.h"

IMPLEMENT_DYNAMIC(CPro2WndLogWnd, CListWnd)

BEGIN_MESSAGE_MAP(CPro2WndLogWnd, CListWnd)
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CPro2WndLogWnd::CPro2WndLogWnd(const std::wstring& title, unsigned com) {
  m_source.title = title;
  m_source.com = com;
  SetProportionalFont(TRUE);
  m_store.SetOnChange([this] { PostRefresh(); });
}

CPro2WndLogWnd::~CPro2WndLogWnd() {
  // The callback captures this, so it is detached before any part of the object is torn down.
  m_store.SetOnChange(nullptr);
}

BOOL CPro2WndLogWnd::CreateHidden(CWnd* parent, UINT id) {
  if (!CreateList(WS_CHILD, CRect(0, 0, 10, 10), parent, id)) return FALSE;
  ShowWindow(SW_HIDE);
  return TRUE;
}

void CPro2WndLogWnd::SetDeviceName(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(m_sourceLock);
  m_source.deviceName = name;
}

std::wstring CPro2WndLogWnd::DeviceName() const {
  std::lock_guard<std::mutex> guard(m_sourceLock);
  return m_source.deviceName;
}

void CPro2WndLogWnd::AddRecord(const PRO2LOGLISTMSG& message) {
  z4::protolog::LiveSource source;
  {
    // Copied so that the text lookup and formatting below run without the lock. The name goes into
    // the finished text, so a later SetDeviceName leaves lines already stored as they are.
    std::lock_guard<std::mutex> guard(m_sourceLock);
    source = m_source;
  }
  const std::wstring line =
      z4::protolog::LiveMessageLine(CProgramLogTexts::Get(), WeldSettings().UseGroups(), source, message);
  m_store.AddLine(message.record.time, line);
}

CString CPro2WndLogWnd::GetHeaderText() {
  return ToCString(z4::protolog::LiveLogHeader(CProgramLogTexts::Get(), WeldSettings().UseGroups()));
}

void CPro2WndLogWnd::Refresh() {
  FillCache(TRUE);
  CListWnd::Refresh();
}

BOOL CPro2WndLogWnd::Reset() {
  m_store.Clear();
  return CListWnd::Reset();
}

int CPro2WndLogWnd::GetLineCount() {
  return int(m_store.Count());
}

BOOL CPro2WndLogWnd::GetLines(int first, int count, CStringArray* lines) {
  // Negative values are refused because the casts below would turn -1 into a huge index.
  if (!lines || first < 0 || count < 0) return FALSE;
  std::vector<std::wstring> got;
  m_store.Get(std::size_t(first), std::size_t(count), &got);
  for (const std::wstring& line : got) lines->Add(ToCString(line));
  return TRUE;
}

// A key handled here returns; one that breaks out of the switch, such as Shift+Delete, goes on to
// the base class.
void CPro2WndLogWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  const bool shift = ::GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_DELETE:
      if (!shift) {
        Reset();
        return;
      }
      break;
    case VK_ESCAPE:
      // Posted, not sent, so this handler has returned before the parent acts on the close.
      if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
      return;
    case VK_TAB:
      if (m_moveTab) m_moveTab(shift ? -1 : 1);
      return;
    case VK_LEFT:
    case VK_RIGHT:
      if (GetStyle() & WS_HSCROLL) break;  // the list scrolls
      if (m_moveTab) m_moveTab(key == VK_LEFT ? -1 : 1);
      return;
    default:
      break;
  }
  CListWnd::OnKeyDown(key, repeat, flags);
}
