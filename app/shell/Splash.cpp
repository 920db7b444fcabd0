#include "app/shell/Splash.h"

#include "classlib/core/ClassLib.h"
#include "resources/ids/app.h"

namespace z4 {
namespace {
XSplashDlg* g_splash = nullptr;

void DestroySplash() {
  if (!g_splash) return;
  XSplashDlg* splash = g_splash;
  g_splash = nullptr;
  delete splash;
}
}  // namespace

XSplashDlg::~XSplashDlg() {
  DestroyWindow();
  if (m_bitmap) DeleteObject(m_bitmap);
}

BOOL XSplashDlg::Create(UINT templateId, HWND parent) {
  // The template may come from the language; the picture never does.
  HINSTANCE resources = AfxGetResourceHandle();
  if (!FindResourceW(resources, MAKEINTRESOURCEW(templateId), RT_DIALOG)) resources = AfxGetInstanceHandle();
  m_hWnd = CreateDialogParamW(resources, MAKEINTRESOURCEW(templateId), parent, DialogProc,
                              reinterpret_cast<LPARAM>(this));
  // Drawn at once: the work it stands for keeps the messages waiting.
  if (m_hWnd) ::UpdateWindow(m_hWnd);
  return m_hWnd != nullptr;
}

BOOL XSplashDlg::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  HWND wnd = m_hWnd;
  m_hWnd = nullptr;
  return ::DestroyWindow(wnd);
}

INT_PTR CALLBACK XSplashDlg::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* self = reinterpret_cast<XSplashDlg*>(lParam);
      SetWindowLongPtrW(wnd, DWLP_USER, lParam);
      self->m_hWnd = wnd;
      return self->OnInitDialog();
    }
    case WM_CLOSE:
      return TRUE;  // the user cannot close the splash
    case WM_CTLCOLORSTATIC: {
      int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id == 1230 || id == 1232 || id == -1 || id == 0xFFFF) {
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
      }
      return FALSE;
    }
  }
  return FALSE;
}

BOOL XSplashDlg::OnInitDialog() {
  // Always the program's own picture, whatever language is loaded.
  m_bitmap = static_cast<HBITMAP>(LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDB_SPLASH),
                                            IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  HWND picture = ::GetDlgItem(m_hWnd, IDC_SPLASH_PICTURE);
  if (!m_bitmap || !picture) return TRUE;
  HGDIOBJ previous = reinterpret_cast<HGDIOBJ>(
      ::SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_bitmap)));
  if (previous && previous != m_bitmap) DeleteObject(previous);
  BITMAP info{};
  GetObjectW(m_bitmap, sizeof(info), &info);
  // The client area takes the picture's size around the same centre.
  RECT window, client;
  ::GetWindowRect(m_hWnd, &window);
  ::GetClientRect(m_hWnd, &client);
  int dx = info.bmWidth - (client.right - client.left);
  int dy = info.bmHeight - (client.bottom - client.top);
  ::SetWindowPos(m_hWnd, nullptr, window.left - dx / 2, window.top - dy / 2,
                 window.right - window.left + dx, window.bottom - window.top + dy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(picture, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

CSplash::CSplash(UINT templateId) {
  DestroySplash();
  auto* splash = new XSplashDlg();
  // Owned by the thread's active window; none while the program starts.
  if (!splash->Create(templateId, GetActiveWindow())) {
    delete splash;
    return;
  }
  g_splash = splash;
}

CSplash::~CSplash() { DestroySplash(); }

XSplashDlg* CSplash::Current() { return g_splash; }

}  // namespace z4
