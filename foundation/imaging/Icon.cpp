/*
 * Holds one drawable image, loaded from an SVG resource at a given scale, and draws it through a
 * memory context the caller supplies. The bitmap takes precedence over the icon and is deleted on
 * replacement, clearing and destruction.
 */
#include "foundation/imaging/Icon.h"

#include "foundation/imaging/BlendBitmap.h"

CIcon::~CIcon() { Clear(); }

bool CIcon::LoadSvg(LPCWSTR name, int id, double scale) {
  m_name = name;
  m_id = id;
  if (m_bitmap) DeleteObject(m_bitmap);
  int w = 0, h = 0;
  m_bitmap = GetSvgBitmap(name, w, h, scale);
  m_width = m_bitmap ? w : 0;
  m_height = m_bitmap ? h : 0;
  return m_bitmap != nullptr;
}

void CIcon::Draw(HDC destDc, HDC memDc, int x, int y, BYTE alpha) const {
  if (m_bitmap) {
    HGDIOBJ old = SelectObject(memDc, m_bitmap);
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    AlphaBlend(destDc, x, y, m_width, m_height, memDc, 0, 0, m_width, m_height, bf);
    // A bitmap left selected in memDc could not be deleted later.
    SelectObject(memDc, old);
  } else if (m_icon) {
    DrawIconEx(destDc, x, y, m_icon, m_width, m_height, 0, nullptr, DI_NORMAL);
  }
}

void CIcon::Clear() {
  if (m_bitmap) DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  m_icon = nullptr;
  m_width = 0;
  m_height = 0;
  m_id = -1;
}
