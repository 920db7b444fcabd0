/*
 * Runs two wait windows. The first takes over the process-wide status target while it exists,
 * shows texts for a limited time, passes them on to the previous target, and swallows key presses
 * and system commands; its destruction hands the target back. The second creates itself in its
 * constructor and records an abort.
 */
#include "foundation/ui/WaitDlg.h"

#include <cstdlib>
#include <cwchar>

#include "foundation/texts/Texts.h"
#include "foundation/ui/StatusTargetLink.h"
#include "resources/ids/windowkit.h"

namespace {
const UINT_PTR kClearTimer = 3;
}

UINT CWaitDlg::uikit_info = 0;
UINT CWaitDlg::uikit_flash = 0;

BEGIN_MESSAGE_MAP(CWaitDlg, CDialog)
  ON_WM_TIMER()
  ON_REGISTERED_MESSAGE(uikit_info, OnStatusInfo)
  ON_REGISTERED_MESSAGE(uikit_flash, OnStatusFlash)
END_MESSAGE_MAP()

CWaitDlg::CWaitDlg(CWnd* parent, UINT) : CDialog(IDD_WAITDLG_STANDBY, parent) {
  // The message map refers to these two variables, so they get their ids before the window can
  // receive a message.
  uikit_info = uikit::StatusInfoMessage();
  uikit_flash = uikit::StatusFlashMessage();
}

CWaitDlg::~CWaitDlg() {
  // Destroyed here, while the object is still whole, so that this class's PostNcDestroy runs; the
  // icons are released after the window that uses them.
  if (m_hWnd) DestroyWindow();
  if (m_hSmallIcon) ::DestroyIcon(m_hSmallIcon);
  if (m_hLargeIcon) ::DestroyIcon(m_hLargeIcon);
}

BOOL CWaitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_hPrevTarget = uikit::GetStatusTarget();
  m_hOwnTarget = m_hWnd;
  uikit::SetStatusTarget(m_hWnd);
  HINSTANCE res = wndlib::ResourceHandle();
  m_hSmallIcon = (HICON)::LoadImageW(res, MAKEINTRESOURCEW(IDI_WAITDLG_SMALL), IMAGE_ICON, 16, 16, 0);
  m_hLargeIcon = (HICON)::LoadImageW(res, MAKEINTRESOURCEW(IDI_WAITDLG_LARGE), IMAGE_ICON, 32, 32, 0);
  if (m_hSmallIcon) SetIcon(m_hSmallIcon, FALSE);
  if (m_hLargeIcon) SetIcon(m_hLargeIcon, TRUE);
  return TRUE;
}

// Asked in two places: PreTranslateMessage stops queued messages, WindowProc also those sent
// directly, such as a close command from the title bar.
bool CWaitDlg::FilterMessage(const MSG& msg) const {
  return msg.message == WM_KEYDOWN || msg.message == WM_SYSCOMMAND;
}

BOOL CWaitDlg::PreTranslateMessage(MSG* msg) {
  if (FilterMessage(*msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CWaitDlg::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  MSG m{m_hWnd, msg, w, l, 0, {0, 0}};
  if (FilterMessage(m)) return 1;
  return CDialog::WindowProc(msg, w, l);
}

LRESULT CWaitDlg::OnStatusText(UINT msg, WPARAM mode, LPARAM lText) {
  wchar_t* text = uikit::TakeReceivedText(lText);
  if (lText && !text) return 0;  // not a status text of this process
  // The window behind gets a recorded copy, as from any sender, so that it
  // takes and frees it (or its destruction frees it while still queued).
  uikit::RelayText(m_hPrevTarget, msg, mode, text);
  if (!text) {
    SetDlgItemText(IDC_WAITDLG_STATUS, L"");
  } else if (mode != 0) {
    SetDlgItemText(IDC_WAITDLG_STATUS, text);
    // Restarted so that an earlier text's timer does not clear this one before its 2 seconds are
    // up. With mode 0 a text is passed on but not shown.
    KillTimer(kClearTimer);
    SetTimer(kClearTimer, 2000);
  }
  free(text);
  return 0;
}

void CWaitDlg::OnTimer(UINT_PTR id) {
  if (id == kClearTimer) {
    KillTimer(kClearTimer);
    SetDlgItemText(IDC_WAITDLG_STATUS, L"");
  }
  CDialog::OnTimer(id);
}

void CWaitDlg::PostNcDestroy() {
  if (m_hOwnTarget) {
    // The target is given back before the drop; in the other order a new text could still be
    // queued to this window afterwards.
    uikit::GiveBackStatusTarget(m_hOwnTarget, m_hPrevTarget);
    uikit::DropTextsFor(m_hOwnTarget);
  }
  m_hOwnTarget = nullptr;
  CDialog::PostNcDestroy();
}

// ---------------------------------------------------------------- WaitDlg

BEGIN_MESSAGE_MAP(WaitDlg, CDialog)
  ON_COMMAND(IDABORT, OnAbort)
END_MESSAGE_MAP()

WaitDlg::WaitDlg(CWnd* parent, UINT textId) : CDialog(IDD_WAITDLG_ABORT, parent), m_text(LoadResString(textId).GetString()) {
  // OnInitDialog runs inside Create and reads m_text, so the text has to be set in the initialiser
  // list.
  if (Create(IDD_WAITDLG_ABORT, parent)) ShowWindow(SW_SHOW);
}

void WaitDlg::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, IDC_WAITDLG_TEXT, m_textCtl); }

BOOL WaitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_textCtl.SetWindowText(m_text.c_str());
  return TRUE;
}

void WaitDlg::OnAbort() {
  // The window stays open after an abort; the greyed button shows that the request was taken.
  m_bAborted = true;
  if (CWnd* b = GetDlgItem(IDABORT)) b->EnableWindow(FALSE);
}
