#pragma once
// Drawing of a welding data sheet: the sheet is drawn once into an
// off-screen bitmap and copied to its window on every paint; after a change
// only the cells whose value signature or state changed are drawn again and
// only their areas of the window are invalidated. The same cell drawing
// renders straight into a caller's context (printing, metafiles) or into a
// bitmap the caller owns (pictures). The plain layout and look decide; this
// class applies them to device contexts.
#include <windows.h>

#include <array>
#include <vector>

#include "welddata/layout/SheetLayout.h"
#include "welddata/object/SheetCanvas.h"
#include "welddata/object/SheetHost.h"

class SchweissDaten;

// Posted to the owner window after a visibility change (wParam 2): the
// layout is out of date.
constexpr UINT WM_SHEET_RELAYOUT = kWmSheetRelayout;
static_assert(WM_SHEET_RELAYOUT == WM_USER + 1);

class CSheetPainter : public ISheetCanvas {
 public:
  explicit CSheetPainter(SchweissDaten& sheet);
  CSheetPainter(const CSheetPainter&) = delete;
  CSheetPainter& operator=(const CSheetPainter&) = delete;
  ~CSheetPainter() override;

  // The display size in tenths: the application font size times the UI
  // scale, rounded half away from zero.
  static int DisplayFontSize();

  // Deletes and makes the six fonts at a size in tenths; measures the line
  // height (font 1's height + 8).
  void CreateFonts(int size);
  // Empties the width cache, makes the fonts at the display size, rebuilds
  // the cells and leaves the bitmap to be built again.
  void ResetFonts();
  // As ResetFonts, but keeps the fonts and the measured widths when they
  // are still those of the display size: sheet after sheet of one size
  // (reports, exports) measures its texts once.
  void UseDisplayFonts();
  void BuildBitmap();
  // Lays the sheet out as BuildBitmap does, without drawing it (tables of
  // the grid); the bitmap is left to be built again. Returns the size.
  SIZE LayOutCells();
  // Builds when needed; with an owner, remembers it and the origin; copies
  // the bitmap to (x, y) and darkens the selected cell.
  void Draw(HDC dc, HWND owner, int x, int y);
  SIZE GetSheetSize();
  // Renders into the caller's context at a font size; returns the size.
  SIZE Paint(HDC dc, int fontSize);
  // Draws the laid-out sheet as it stands (background, group frames, every
  // cell) into a context, without laying it out again.
  void DrawLaidOut(HDC dc, SIZE size);
  // A new bitmap of the sheet that the caller owns (size 0: display size).
  HBITMAP RenderToBitmap(int fontSize);
  void RedrawChanged() override;
  void InvalidateAllCellStates();
  // The rectangle of an editable cell, inflated by (4, 3), in the owner's
  // client coordinates.
  bool GetCellRect(int cell, RECT* out) const;
  int HitTest(POINT point, RECT* out = nullptr) const;
  int SelectCell(int cell);
  // Read-only from the flag or the application's mode; a change rebuilds
  // the bitmap, invalidates the owner and posts WM_SIZE (0, 0) to it.
  void SetReadOnly(bool readOnly);

  bool BitmapValid() const { return m_valid; }
  void Invalidate() { m_valid = false; }
  HWND Owner() const { return m_owner; }
  void SetOwner(HWND owner) { m_owner = owner; }
  POINT Origin() const { return m_origin; }
  void SetOrigin(POINT origin) { m_origin = origin; }
  int LineHeight() const { return m_lineHeight; }
  HFONT Font(int slot) const { return slot >= 1 && slot <= 6 ? m_fonts[size_t(slot - 1)] : nullptr; }

  // Drawing steps, also used by the exports and tests.
  void DrawCell(HDC dc, int cell);
  void DrawGroupFrame(HDC dc, int endCell, int level);
  static void DrawFrameLines(HDC dc, const RECT& r, COLORREF colour, unsigned bits);
  // Selects the cell's font, colours and alignment; the text origin, or
  // (-1, -1) for a kind without text.
  POINT PrepareCellDC(HDC dc, int cell);

 private:
  SIZE Layout(HDC measuring);
  void DrawAllGroupFrames(HDC dc);
  void DrawChangedCells(HDC dc);
  void DeleteFonts();
  void DeleteBitmap();

  SchweissDaten& m_sheet;
  std::array<HFONT, 6> m_fonts{};
  int m_fontSize = 0;                  // of m_fonts
  uint64_t m_widthGeneration = ~0ull;  // of the width cache when it was emptied for them
  int m_lineHeight = 0;
  HBITMAP m_bitmap = nullptr;
  SIZE m_size{};
  bool m_valid = false;
  HWND m_owner = nullptr;
  POINT m_origin{};
  std::vector<bool> m_visibleAtLayout;
};
