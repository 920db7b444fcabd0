// Files dropped on the tree from the shell are imported one after the
// other, as the Import command imports them; the first that is refused ends
// the drop with the reason.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "workspace/container/WorkspaceContainer.h"

namespace {
constexpr UINT_PTR kDropSubclass = 0x5A34;
constexpr UINT kLongestPath = 4096;
}  // namespace

void CWorkspaceContainer::AcceptFileDrops() {
  ::DragAcceptFiles(m_tree.m_hWnd, TRUE);
  ::SetWindowSubclass(m_tree.m_hWnd, &CWorkspaceContainer::TreeDropProc, kDropSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK CWorkspaceContainer::TreeDropProc(HWND tree, UINT msg, WPARAM wParam, LPARAM lParam,
                                                   UINT_PTR id, DWORD_PTR self) {
  if (msg == WM_DROPFILES) {
    reinterpret_cast<CWorkspaceContainer*>(self)->OnDropFiles(wParam);
    return 0;
  }
  if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(tree, &CWorkspaceContainer::TreeDropProc, id);
  return ::DefSubclassProc(tree, msg, wParam, lParam);
}

void CWorkspaceContainer::OnDropFiles(WPARAM wParam) {
  HDROP drop = reinterpret_cast<HDROP>(wParam);
  std::vector<std::wstring> paths;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // A path cut short would name another file: longer ones are left out.
    const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0 || length > kLongestPath) continue;
    std::vector<wchar_t> path(length + 1, 0);
    if (::DragQueryFileW(drop, i, path.data(), length + 1) == length) paths.emplace_back(path.data());
  }
  ::DragFinish(drop);
  if (RefuseReadOnly()) return;
  for (const std::wstring& path : paths) {
    std::wstring why;
    if (!ImportPoolFile(path, &why)) {
      ReportImportFailure(why);
      return;
    }
  }
}
