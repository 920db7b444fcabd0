/*
 * Registers an SVG-based loader for the kit's glyphs; the loader ignores the id and drops the
 * reported size.
 */
#include "foundation/imagekit/ImageKit.h"

#include "foundation/imaging/BlendBitmap.h"
#include "foundation/ui/KitGlyph.h"

HBITMAP LoadKitGlyphFromSvgResource(LPCWSTR name, UINT /*id*/, double scale) {
  int width = 0, height = 0;
  return GetSvgBitmap(name, width, height, scale);
}

void ConnectKitGlyphsToSvgResources() { SetKitGlyphLoader(LoadKitGlyphFromSvgResource); }
