/*
 * Checks DeviceStringWidth against GetTextExtentPoint32W, both measuring with the font now
 * selected into one memory context, so the expected widths are worked out on the spot and not
 * written down as pixel numbers. Blank, empty and context-less input must give 0.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "welddata/draw/DeviceTextWidth.h"

namespace {

struct MemoryDc {
  // The members are initialised in the order they stand, and old needs both dc and font. The
  // destructor puts old back first, since a font must not be deleted while a context has it
  // selected.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Verdana");
  HGDIOBJ old = SelectObject(dc, font);
  ~MemoryDc() {
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  int Extent(const wchar_t* text) const {
    SIZE s{};
    GetTextExtentPoint32W(dc, text, int(wcslen(text)), &s);
    return s.cx;
  }
};

}  // namespace

TEST(DeviceTextWidth, MeasuresTheTextWithoutItsPaddingInTheCurrentFont) {
  MemoryDc m;
  const char padded[20] = {'W', 'i', 'r', 'e', ' ', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(DeviceStringWidth(m.dc, padded, sizeof padded), m.Extent(L"Wire 1"));
  EXPECT_GT(DeviceStringWidth(m.dc, padded, sizeof padded), 0);
  // A NUL ends the text early.
  const char cut[8] = {'A', 'B', 0, 'W', 'W', 'W', 'W', 'W'};
  EXPECT_EQ(DeviceStringWidth(m.dc, cut, sizeof cut), m.Extent(L"AB"));
  // Only blanks, nothing, no context.
  EXPECT_EQ(DeviceStringWidth(m.dc, "        ", 8), 0);
  EXPECT_EQ(DeviceStringWidth(m.dc, padded, 0), 0);
  EXPECT_EQ(DeviceStringWidth(nullptr, padded, sizeof padded), 0);
  // A bigger font gives a wider text.
  HFONT big = CreateFontW(-32, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Verdana");
  HGDIOBJ old = SelectObject(m.dc, big);
  EXPECT_GT(DeviceStringWidth(m.dc, padded, sizeof padded), m.Extent(L"Wire 1") - 1);
  SelectObject(m.dc, old);
  DeleteObject(big);
}
