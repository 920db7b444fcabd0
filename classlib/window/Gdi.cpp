/*
 * Supplies the parts of the GDI wrappers that need the window class or the temporary maps.
 * FromHandle looks a handle up in a map of the calling thread, made on first use, and
 * DeleteGdiTempMaps clears that thread's maps, after which pointers from FromHandle must not be
 * used. The paint, client and window contexts pair acquiring in the constructor with releasing in
 * the destructor.
 */
#include "classlib/window/Gdi.h"

#include "classlib/window/TempMaps.h"
#include "classlib/window/Wnd.h"

// The field is set directly because Attach would first delete the object held; Unbind empties the
// wrapper, so its destructor has nothing to delete.
template <> void TempMap<CFont, HFONT>::Bind(CFont* t, HFONT h) { t->m_hObject = h; }
template <> void TempMap<CFont, HFONT>::Unbind(CFont* t) { t->m_hObject = nullptr; }
template <> void TempMap<CBrush, HBRUSH>::Bind(CBrush* t, HBRUSH h) { t->m_hObject = h; }
template <> void TempMap<CBrush, HBRUSH>::Unbind(CBrush* t) { t->m_hObject = nullptr; }
template <> void TempMap<CBitmap, HBITMAP>::Bind(CBitmap* t, HBITMAP h) { t->m_hObject = h; }
template <> void TempMap<CBitmap, HBITMAP>::Unbind(CBitmap* t) { t->m_hObject = nullptr; }
template <> void TempMap<CDC, HDC>::Bind(CDC* t, HDC h) { t->Attach(h); }
template <> void TempMap<CDC, HDC>::Unbind(CDC* t) { t->Detach(); }

namespace {
thread_local TempMap<CFont, HFONT>* t_fonts;
thread_local TempMap<CBrush, HBRUSH>* t_brushes;
thread_local TempMap<CBitmap, HBITMAP>* t_bitmaps;
thread_local TempMap<CDC, HDC>* t_dcs;
// Takes the pointer by reference, so the new map is stored in the thread's own variable.
template <class M> M& Map(M*& m) {
  if (!m) m = new M;
  return *m;
}
}  // namespace

namespace wndlib {
void DeleteGdiTempMaps() {
  if (t_fonts) t_fonts->Clear();
  if (t_brushes) t_brushes->Clear();
  if (t_bitmaps) t_bitmaps->Clear();
  if (t_dcs) t_dcs->Clear();
}
}  // namespace wndlib

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  BOOL ok = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return ok;
}

CFont* CFont::FromHandle(HFONT h) { return h ? Map(t_fonts).Get(h) : nullptr; }
CBrush* CBrush::FromHandle(HBRUSH h) { return h ? Map(t_brushes).Get(h) : nullptr; }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return h ? Map(t_bitmaps).Get(h) : nullptr; }
CDC* CDC::FromHandle(HDC h) { return h ? Map(t_dcs).Get(h) : nullptr; }

BOOL CFont::CreatePointFont(int tenths, LPCWSTR face, HDC dc) {
  HDC screen = dc ? dc : ::GetDC(nullptr);
  LOGFONTW lf{};
  // Points to pixels through the logical resolution of the context.
  POINT pt{0, ::MulDiv(::GetDeviceCaps(screen, LOGPIXELSY), tenths, 720)};
  ::DPtoLP(screen, &pt, 1);
  POINT origin{0, 0};
  ::DPtoLP(screen, &origin, 1);
  // A negative height asks for the character height without internal leading. 90 tenths at 96 dpi
  // give 96 * 90 / 720 = 12 pixels, so -12 in MM_TEXT; subtracting the origin cancels any shift of
  // the context's origin.
  lf.lfHeight = -abs(pt.y - origin.y);
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  if (!dc) ::ReleaseDC(nullptr, screen);
  return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  return Attach(::CreateCompatibleBitmap(dc->m_hDC, w, h));
}

BOOL CBitmap::LoadBitmap(UINT id) {
  return Attach(::LoadBitmapW(wndlib::ResourceHandle(), MAKEINTRESOURCEW(id)));
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  // An opaque text call without text fills the rectangle with the background colour, so no brush
  // is made; the old colour is put back afterwards.
  COLORREF old = ::SetBkColor(m_hDC, c);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

// A null window gives a context of the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
CClientDC::~CClientDC() {
  ::ReleaseDC(m_hWnd, m_hDC);
  // Empties the wrapper after the release, so the base destructor finds no context.
  Detach();
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() {
  ::ReleaseDC(m_hWnd, m_hDC);
  Detach();
}
