#include "app/shell/GdiPlusSession.h"

#include <objidl.h>
#include <gdiplus.h>

namespace z4 {

CGdiPlusSession::CGdiPlusSession() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, own background thread
  if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok) m_token = 0;
}

void CGdiPlusSession::Shutdown() {
  if (m_token) Gdiplus::GdiplusShutdown(m_token);
  m_token = 0;
}

}  // namespace z4
