/*
 * Collects window helpers for dialogs: control classes, cursor, icons, a tree of servers with
 * their COM ports, area names and a timed message pump. The functions keep no state of their own;
 * AddServers reads from the job client into the tree, and SetIcons leaves its handles in the
 * caller's variables.
 */
#include "protolog/dialogs/LogOptionsUi.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <cwchar>

#include "foundation/texts/Texts.h"
#include "protolog/dialogs/Pro2LogTreeCtrl.h"
#include "protolog/jobs/LogCfgClient.h"
#include "resources/ids/lists.h"
#include "resources/ids/logoptions.h"

namespace logoptions {

namespace {
const wchar_t* const kAreaNames[] = {
    L"Datenbaustein",
    L"Merkerbereich",
    L"Eing.-Prozessabbild (PAE)",
    L"Ausg.-Prozessabbild (PAA)",
    L"Eingabebaugruppe",
    L"Z\u00e4hlerzelle",
    L"Zeitenzelle",
};
}  // namespace

void InitControls() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TREEVIEW_CLASSES | ICC_UPDOWN_CLASS | ICC_DATE_CLASSES |
                                                      ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
}

HCURSOR HandCursor() {
  HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
  // If the system hand cursor cannot be loaded, the program's own resource is used.
  return hand ? hand : ::LoadCursorW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDC_LIST_HAND));
}

void SetIcons(HWND dlg, HICON* small, HICON* large) {
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  // A handle that is already set is used again. The icons are loaded without LR_SHARED, so the
  // caller has to destroy them.
  if (!*small)
    *small = (HICON)::LoadImageW(module, MAKEINTRESOURCEW(IDI_LOGOPT_SMALL), IMAGE_ICON, 16, 16, 0);
  if (!*large)
    *large = (HICON)::LoadImageW(module, MAKEINTRESOURCEW(IDI_LOGOPT_LARGE), IMAGE_ICON, 32, 32, 0);
  if (*small) ::SendMessageW(dlg, WM_SETICON, ICON_SMALL, (LPARAM)*small);
  if (*large) ::SendMessageW(dlg, WM_SETICON, ICON_BIG, (LPARAM)*large);
}

void AddServers(CPro2LogTreeCtrl& tree, CPro2LogJobClient& job, HTREEITEM parent) {
  const uint32_t count = job.GetHostCount();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    // A missing address ends the whole list, while a missing port set below only leaves that
    // server without children.
    if (!job.GetHostAddress(i, &ipv4, &port)) break;
    wchar_t text[96];
    std::swprintf(text, 96, L"%ls:%d", IpToText(ipv4).GetString(), port);
    // The item data carries the index or port number on top of a base: the third server gets
    // kServer + 2, COM7 gets kCom + 7.
    HTREEITEM server = tree.InsertItem(text, logtree::kImageServer, logtree::kServer + i, parent);
    jobtext::ComSet logged{};
    if (!job.GetComLogged(i, &logged)) continue;
    for (int com = 1; com <= 99; ++com) {
      if (!jobtext::HasCom(logged, com)) continue;
      std::swprintf(text, 96, L"COM%d", com);
      tree.InsertItem(text, logtree::kImageComLogged, logtree::kCom + DWORD(com), server);
    }
  }
}

HTREEITEM IconUnderCursor(const CPro2LogTreeCtrl& tree) {
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(tree.m_hWnd, &p);
  return tree.IconAt(p);
}

const wchar_t* AreaName(uint8_t index) {
  return index < 7 ? kAreaNames[index] : L"?";
}

void PumpFor(DWORD ms) {
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  const DWORD start = timeGetTime();
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The quit message is posted again so that the caller's own message loop also sees it, and
      // the wait is cut short.
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(int(msg.wParam));
        return;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (timeGetTime() - start < ms);
}

}  // namespace logoptions
