#include "foundation/ui/KitGlyph.h"

#include "foundation/imaging/BlendBitmap.h"

namespace {
// The program's own glyphs: "SVG_FILE" resources, rasterised through the
// process-wide image cache. The group id is not part of the lookup.
HBITMAP LoadSvgGlyph(LPCWSTR name, UINT, double scale) {
  int w = 0, h = 0;
  return GetSvgBitmap(name, w, h, scale);
}

KitGlyphLoader g_loader = LoadSvgGlyph;
}  // namespace

void SetKitGlyphLoader(KitGlyphLoader loader) { g_loader = loader ? loader : LoadSvgGlyph; }

void CKitGlyph::Free() {
  if (m_bmp) ::DeleteObject(m_bmp);
  m_bmp = nullptr;
  m_w = m_h = 0;
}

bool CKitGlyph::LoadSvg(LPCWSTR name, UINT id, double scale) {
  Free();
  if (!g_loader) return false;
  m_bmp = g_loader(name, id, scale);
  if (!m_bmp) return false;
  BITMAP bm{};
  ::GetObjectW(m_bmp, sizeof(bm), &bm);
  m_w = bm.bmWidth;
  m_h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  return true;
}

void CKitGlyph::Draw(HDC dc, int x, int y) const {
  if (!m_bmp) return;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, m_bmp);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::AlphaBlend(dc, x, y, m_w, m_h, mem, 0, 0, m_w, m_h, bf);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}
