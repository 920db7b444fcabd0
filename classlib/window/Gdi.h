/*
 * Wraps GDI handles in classes that free them on destruction and passes drawing calls straight to
 * Win32. The create methods of the object classes hand their new handle to Attach, which replaces
 * whatever was held, while CDC records in m_owned whether its destructor must delete the context.
 * Selecting a font, brush or bitmap returns a temporary wrapper of the previous object, and a pen
 * or plain handle returns the raw handle. Select that previous object back before the wrapper of
 * the selected one is destroyed, since GDI objects must not be deleted while a context uses them.
 */
#pragma once
// Wrappers of GDI objects and device contexts. A wrapper owns its handle
// unless it was made by FromHandle (temporary, never deleted) or Detach()ed.
#include <windows.h>

#include "classlib/window/Types.h"

class CWnd;

class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject() { DeleteObject(); }
  // A copy would hold the same handle, and both destructors would delete it.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  // The object held is deleted first, so h must not be that same handle. A failed creation passes
  // null: the old object is gone, the wrapper is empty and the result is FALSE.
  BOOL Attach(HGDIOBJ h) { DeleteObject(); m_hObject = h; return h != nullptr; }
  // The caller takes over the handle and has to delete it.
  HGDIOBJ Detach() { HGDIOBJ h = m_hObject; m_hObject = nullptr; return h; }
  BOOL DeleteObject();
  int GetObject(int size, void* out) const { return ::GetObjectW(m_hObject, size, out); }
};

class CFont : public CGdiObject {
 public:
  operator HFONT() const { return (HFONT)m_hObject; }
  BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(::CreateFontIndirectW(lf)); }
  // Size in tenths of a point on the screen.
  BOOL CreatePointFont(int tenths, LPCWSTR face, HDC dc = nullptr);
  // GetObject gives 0 on failure, for instance for an empty wrapper, and lf is then not to be
  // relied on.
  BOOL GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(*lf), lf) != 0; }
  static CFont* FromHandle(HFONT h);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF c) { CreateSolidBrush(c); }
  operator HBRUSH() const { return (HBRUSH)m_hObject; }
  BOOL CreateSolidBrush(COLORREF c) { return Attach(::CreateSolidBrush(c)); }
  // The handle is stored without Attach and marked as stock, because it belongs to the system.
  BOOL CreateStockObject(int id) { DeleteObject(); m_hObject = ::GetStockObject(id); m_stock = true; return m_hObject != nullptr; }
  // Empties a stock brush, so the base destructor, which runs next, deletes nothing.
  ~CBrush() override { if (m_stock) m_hObject = nullptr; }
  static CBrush* FromHandle(HBRUSH h);
 private:
  bool m_stock = false;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF c) { CreatePen(style, width, c); }
  operator HPEN() const { return (HPEN)m_hObject; }
  BOOL CreatePen(int style, int width, COLORREF c) { return Attach(::CreatePen(style, width, c)); }
};

class CBitmap : public CGdiObject {
 public:
  operator HBITMAP() const { return (HBITMAP)m_hObject; }
  // The bitmap takes the colour format of dc. A fresh memory context holds a monochrome bitmap, so
  // pass the context of the target instead.
  BOOL CreateCompatibleBitmap(class CDC* dc, int w, int h);
  BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    return Attach(::CreateBitmap(w, h, planes, bpp, bits));
  }
  BOOL LoadBitmap(UINT id);
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(*bm), bm); }
  static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
 public:
  operator HRGN() const { return (HRGN)m_hObject; }
  // The right and bottom edges lie outside the region: (0, 0, 10, 10) covers pixels 0 to 9.
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
};

class CDC {
 public:
  CDC() = default;
  // Contexts set through Attach are left alone here; whoever acquired them releases them in the
  // matching way, as CPaintDC does with EndPaint.
  virtual ~CDC() { if (m_hDC && m_owned) ::DeleteDC(m_hDC); }
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }

  // A temporary wrapper, valid until the thread's temporary objects are
  // dropped (next idle time); it never deletes the context.
  static CDC* FromHandle(HDC h);
  // Takes the context without ownership, unlike CGdiObject::Attach, whose handle is deleted with
  // the wrapper.
  BOOL Attach(HDC h) { m_hDC = h; m_owned = false; return h != nullptr; }
  // Ownership is dropped too: a context made by CreateCompatibleDC or CreateDC must then be
  // deleted by the caller.
  HDC Detach() { HDC h = m_hDC; m_hDC = nullptr; m_owned = false; return h; }
  // A null dc gives a memory context compatible with the screen. A bitmap has to be selected into
  // it before drawing, as it starts with one of a single pixel.
  BOOL CreateCompatibleDC(CDC* dc) { m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr); m_owned = true; return m_hDC != nullptr; }
  BOOL CreateDC(LPCWSTR driver, LPCWSTR device, const DEVMODEW* dm) { m_hDC = ::CreateDCW(driver, device, nullptr, dm); m_owned = true; return m_hDC != nullptr; }
  // Does not look at m_owned, so use it for created contexts, not for those from GetDC or
  // BeginPaint. With the handle cleared, the destructor does not delete a second time.
  BOOL DeleteDC() { BOOL ok = m_hDC ? ::DeleteDC(m_hDC) : FALSE; m_hDC = nullptr; return ok; }

  HGDIOBJ SelectObject(HGDIOBJ h) { return ::SelectObject(m_hDC, h); }
  // The result lives only until the thread's temporary objects are dropped; keep the raw handle to
  // restore the font later than that.
  CFont* SelectObject(CFont* f) { return CFont::FromHandle((HFONT)::SelectObject(m_hDC, f->m_hObject)); }
  CBrush* SelectObject(CBrush* b) { return CBrush::FromHandle((HBRUSH)::SelectObject(m_hDC, b->m_hObject)); }
  HGDIOBJ SelectObject(CPen* p) { return ::SelectObject(m_hDC, p->m_hObject); }
  CBitmap* SelectObject(CBitmap* b) { return CBitmap::FromHandle((HBITMAP)::SelectObject(m_hDC, b->m_hObject)); }
  HGDIOBJ SelectStockObject(int id) { return ::SelectObject(m_hDC, ::GetStockObject(id)); }
  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the number SaveDC returned, or a negative count back from the present state: -1 undoes
  // the latest SaveDC.
  BOOL RestoreDC(int n) { return ::RestoreDC(m_hDC, n); }

  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  int SetBkMode(int m) { return ::SetBkMode(m_hDC, m); }
  UINT SetTextAlign(UINT a) { return ::SetTextAlign(m_hDC, a); }
  int DrawText(LPCWSTR text, int len, LPRECT r, UINT fmt) { return ::DrawTextW(m_hDC, text, len, r, fmt); }
  BOOL TextOut(int x, int y, LPCWSTR text, int len) { return ::TextOutW(m_hDC, x, y, text, len); }
  BOOL GetTextMetrics(TEXTMETRICW* tm) const { return ::GetTextMetricsW(m_hDC, tm); }
  // The size starts at zero, so a failed call gives 0 by 0.
  CSize GetTextExtent(LPCWSTR text, int len) const { SIZE s{}; ::GetTextExtentPoint32W(m_hDC, text, len, &s); return s; }

  void FillSolidRect(LPCRECT r, COLORREF c);
  // Turns a size into edges: (10, 20, 30, 40) becomes the rectangle 10, 20, 40, 60.
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c) { RECT r{x, y, x + cx, y + cy}; FillSolidRect(&r, c); }
  void FillRect(LPCRECT r, CBrush* b) { ::FillRect(m_hDC, r, (HBRUSH)b->m_hObject); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  CPoint MoveTo(int x, int y) { POINT p{}; ::MoveToEx(m_hDC, x, y, &p); return p; }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL Polyline(const POINT* p, int n) { return ::Polyline(m_hDC, p, n); }
  // src may be null for raster operations that use no source, such as BLACKNESS.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) { return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop); }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL InvertRect(LPCRECT r) { return ::InvertRect(m_hDC, r); }

  int SetMapMode(int m) { return ::SetMapMode(m_hDC, m); }
  CPoint SetWindowOrg(int x, int y) { POINT p{}; ::SetWindowOrgEx(m_hDC, x, y, &p); return p; }
  // Extents count only in the MM_ISOTROPIC and MM_ANISOTROPIC modes, so call SetMapMode first; in
  // MM_ISOTROPIC set the window extent before the viewport extent.
  CSize SetWindowExt(int x, int y) { SIZE s{}; ::SetWindowExtEx(m_hDC, x, y, &s); return s; }
  CPoint SetViewportOrg(int x, int y) { POINT p{}; ::SetViewportOrgEx(m_hDC, x, y, &p); return p; }
  CSize SetViewportExt(int x, int y) { SIZE s{}; ::SetViewportExtEx(m_hDC, x, y, &s); return s; }
  CPoint GetWindowOrg() const { POINT p{}; ::GetWindowOrgEx(m_hDC, &p); return p; }
  CSize GetWindowExt() const { SIZE s{}; ::GetWindowExtEx(m_hDC, &s); return s; }
  int GetDeviceCaps(int i) const { return ::GetDeviceCaps(m_hDC, i); }

  // Starts a print job; each page then goes between StartPage and EndPage, and EndDoc closes the
  // job. The null output name sends it to the device itself, not to a file.
  int StartDoc(LPCWSTR name) { DOCINFOW di{sizeof(di), name, nullptr, nullptr, 0}; return ::StartDocW(m_hDC, &di); }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }

 protected:
  // True only for contexts made by CreateCompatibleDC or CreateDC, which end with DeleteDC.
  bool m_owned = false;
};

// BeginPaint/EndPaint for a window.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Filled by BeginPaint and needed again by EndPaint; rcPaint in it bounds the area to redraw.
  PAINTSTRUCT m_ps{};
 private:
  HWND m_hWnd;
};

// GetDC/ReleaseDC of a window's client area.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;
 protected:
  // Kept because ReleaseDC needs the same window that GetDC was given.
  HWND m_hWnd;
};

// GetWindowDC/ReleaseDC of a whole window.
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;
 private:
  HWND m_hWnd;
};
