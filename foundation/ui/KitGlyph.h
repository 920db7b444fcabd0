#pragma once
// A glyph of the dialog kit: a blend-ready bitmap (32-bit DIB section,
// premultiplied alpha) loaded from an SVG image resource at a scale.
// By default the glyphs are the program's "SVG_FILE" resources (see
// resources/glyphs/glyphs.rc) through the image layer's cache; a missing
// image draws as nothing.
#include <windows.h>

// Returns a blend-ready bitmap of the named SVG resource (group id) at the
// scale, or null; the caller owns the bitmap. Null restores the default.
using KitGlyphLoader = HBITMAP (*)(LPCWSTR name, UINT id, double scale);
void SetKitGlyphLoader(KitGlyphLoader loader);

class CKitGlyph {
 public:
  CKitGlyph() = default;
  ~CKitGlyph() { Free(); }
  CKitGlyph(const CKitGlyph&) = delete;
  CKitGlyph& operator=(const CKitGlyph&) = delete;
  bool LoadSvg(LPCWSTR name, UINT id, double scale);
  void Free();
  bool IsEmpty() const { return m_bmp == nullptr; }
  int Width() const { return m_w; }
  int Height() const { return m_h; }
  // Drawn with its per-pixel alpha and constant alpha 255.
  void Draw(HDC dc, int x, int y) const;

 private:
  HBITMAP m_bmp = nullptr;
  int m_w = 0, m_h = 0;
};
