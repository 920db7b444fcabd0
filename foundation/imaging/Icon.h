#pragma once
// An image element drawn by the button kit: a blend-ready bitmap (owned) or
// an icon (not owned).
#include "classlib/core/ClassLib.h"

class CIcon {
 public:
  CIcon() = default;
  ~CIcon();
  CIcon(const CIcon&) = delete;
  CIcon& operator=(const CIcon&) = delete;

  // Stores name and id; the bitmap from the SVG cache. True when one was made.
  bool LoadSvg(LPCWSTR name, int id, double scale);
  // Blends the bitmap at (x, y) through memDc with the constant alpha and
  // its per-pixel alpha; else draws the icon; else nothing.
  void Draw(HDC destDc, HDC memDc, int x, int y, BYTE alpha) const;
  void Clear();

  CString m_name;
  HBITMAP m_bitmap = nullptr;
  HICON m_icon = nullptr;
  int m_width = 0;
  int m_height = 0;
  int m_id = -1;
};
