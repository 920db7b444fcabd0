/*
 * Shows only a centred text, drawn by the system's Static control itself.
 */
#include "workspace/views/StandInView.h"

BOOL CStandInView::CreateView(CWnd* parent, UINT id, const std::wstring& text) {
  RECT r{};
  return CreateEx(0, L"Static", text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_CENTER, r, parent,
                  id);
}
