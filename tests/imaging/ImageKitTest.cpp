// The dialog kit's glyphs drawn from the program's SVG resources once the
// image layer is connected.
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/imagekit/ImageKit.h"
#include "foundation/ui/KitGlyph.h"

TEST(ImageKit, KitGlyphsComeFromSvgResources) {
  CKitGlyph before;
  EXPECT_FALSE(before.LoadSvg(L"kit-glyph.svg", 1, 1.0));  // no loader yet

  ConnectKitGlyphsToSvgResources();
  struct Case {
    const wchar_t* name;
    double scale;
    int size;  // 0: none
  } cases[] = {
      {L"kit-glyph.svg", 1.0, 24},
      {L"kit-glyph.svg", 0.75, 18},  // a 24-unit drawing at 0.75
      {L"KIT-GLYPH.SVG", 2.0, 48},   // the resource lookup ignores case
      {L"radiobox-marked.svg", 1.0, 0},     // not among the resources: drawn as nothing
  };
  for (const Case& c : cases) {
    CKitGlyph glyph;
    EXPECT_EQ(glyph.LoadSvg(c.name, 1, c.scale), c.size != 0) << c.scale;
    EXPECT_EQ(glyph.Width(), c.size);
    EXPECT_EQ(glyph.Height(), c.size);
    EXPECT_EQ(glyph.IsEmpty(), c.size == 0);
  }
  SetKitGlyphLoader(nullptr);
}
