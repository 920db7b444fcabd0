#pragma once
// An image list handle wrapper. A wrapper owns its list unless the list was
// attached with owns = false or detached.
#include <windows.h>
#include <commctrl.h>

class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    return Attach(::ImageList_Create(cx, cy, flags, initial, grow));
  }
  // A list of images cx pixels wide cut from a horizontal strip (a 32-bit
  // strip keeps its alpha channel); the strip stays the caller's.
  BOOL CreateFromStrip(HBITMAP strip, int cx) {
    BITMAP bm{};
    if (!strip || cx <= 0 || !::GetObjectW(strip, sizeof bm, &bm) || bm.bmWidth < cx) return FALSE;
    UINT flags = bm.bmBitsPixel == 32 ? ILC_COLOR32 : (ILC_COLOR24 | ILC_MASK);
    if (!Create(cx, bm.bmHeight, flags, bm.bmWidth / cx, 4)) return FALSE;
    return ::ImageList_Add(m_hImageList, strip, nullptr) >= 0;
  }
  BOOL Attach(HIMAGELIST h, bool owns = true) {
    DeleteImageList();
    m_hImageList = h;
    m_owns = owns;
    return h != nullptr;
  }
  HIMAGELIST Detach() {
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
  }
  BOOL DeleteImageList() {
    BOOL ok = m_hImageList && m_owns ? ::ImageList_Destroy(m_hImageList) : FALSE;
    m_hImageList = nullptr;
    return ok;
  }
  int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
  BOOL GetIconSize(int* cx, int* cy) const { return ::ImageList_GetIconSize(m_hImageList, cx, cy); }
  int Add(HBITMAP image, HBITMAP mask = nullptr) { return ::ImageList_Add(m_hImageList, image, mask); }
  int Add(HICON icon) { return ::ImageList_AddIcon(m_hImageList, icon); }
  BOOL Draw(HDC dc, int image, POINT at, UINT style) const {
    return ::ImageList_Draw(m_hImageList, image, dc, at.x, at.y, style);
  }

 private:
  bool m_owns = true;
};
