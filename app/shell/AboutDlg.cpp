#include "app/shell/AboutDlg.h"

#include <string>

#include "app/shell/Z4ToolApp.h"
#include "foundation/texts/ProgramInfo.h"
#include "resources/ids/app.h"
#include "resources/ids/frame.h"
#include "resources/ids/tray.h"

namespace z4 {

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_WM_CTLCOLOR()
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}

CAboutDlg::~CAboutDlg() {
  if (m_titleFont) ::DeleteObject(m_titleFont);
  if (m_bitmap) ::DeleteObject(m_bitmap);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The picture is always the program's own, whatever language is loaded.
  m_bitmap = static_cast<HBITMAP>(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDB_SPLASH),
                                              IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  HWND picture = ::GetDlgItem(m_hWnd, IDC_SPLASH_PICTURE);
  if (m_bitmap && picture) {
    HGDIOBJ previous = reinterpret_cast<HGDIOBJ>(
        ::SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bitmap)));
    if (previous && previous != m_bitmap) ::DeleteObject(previous);
    BITMAP info{};
    ::GetObjectW(m_bitmap, sizeof(info), &info);
    // The client area takes the picture's size around the same centre.
    RECT window, client;
    ::GetWindowRect(m_hWnd, &window);
    ::GetClientRect(m_hWnd, &client);
    m_growX = info.bmWidth - (client.right - client.left);
    m_growY = info.bmHeight - (client.bottom - client.top);
    ::SetWindowPos(m_hWnd, nullptr, window.left - m_growX / 2, window.top - m_growY / 2,
                   window.right - window.left + m_growX, window.bottom - window.top + m_growY,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(picture, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // The other controls keep their distance to the right and bottom edges.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      const int id = ::GetDlgCtrlID(child);
      if (id == IDC_SPLASH_PICTURE || id == IDC_ABOUT_TITLE) continue;
      RECT r;
      ::GetWindowRect(child, &r);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
      ::SetWindowPos(child, nullptr, r.left + m_growX, r.top + m_growY, 0, 0,
                     SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  if (HWND title = ::GetDlgItem(m_hWnd, IDC_ABOUT_TITLE)) {
    m_titleFont = ::CreateFontW(-28, 0, 0, 0, 800, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Verdana");
    if (m_titleFont) ::SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(m_titleFont), TRUE);
    // The template's text (a language may bring its own) is no format:
    // only "%s" is replaced by the version.
    wchar_t buffer[256] = {};
    ::GetWindowTextW(title, buffer, 256);
    std::wstring text = buffer;
    if (size_t at = text.find(L"%s"); at != std::wstring::npos)
      text.replace(at, 2, static_cast<LPCWSTR>(GetProductVersionText()));
    ::SetWindowTextW(title, text.c_str());
  }
  return TRUE;
}

HBRUSH CAboutDlg::OnCtlColor(CDC* dc, CWnd*, UINT) {
  // Every control is drawn over the picture, light on its dark ground.
  ::SetBkMode(dc->m_hDC, TRANSPARENT);
  ::SetTextColor(dc->m_hDC, RGB(255, 255, 255));
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

void CAboutDlg::OnHelp() { App().OpenHelpTopic(L"3"); }

}  // namespace z4
