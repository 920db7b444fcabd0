#pragma once
// The sheet's grid layout: turns the template's position words into grid
// columns and rows, sizes the columns from what each cell must be able to
// show, marks the outlines of framed groups and stores each cell's pixel
// rectangle (sheet coordinates) in place of its position words.
#include <cstdint>
#include <functional>
#include <vector>

#include "welddata/layout/AutoGrowArray.h"
#include "welddata/sheet/DispRect.h"

#pragma pack(push, 1)
struct COLUMN {
  int32_t left;
  int32_t right;  // while widths are collected: the column's width
};
static_assert(sizeof(COLUMN) == 8);
struct ROW {
  int32_t top;
  int32_t bottom;
  uint8_t collapsed;
};
static_assert(sizeof(ROW) == 9);
#pragma pack(pop)

struct SheetSize {
  int width = 0;
  int height = 0;
  bool operator==(const SheetSize&) const = default;
};

// The pixels a cell needs (indent and margin included); the measuring side
// (GDI, or fixed widths in tests) answers, usually through the width cache.
using CellWidthFn = std::function<int(int cell)>;

// Value signatures set to all ones, so that the next drawing pass draws
// every cell.
constexpr uint32_t kSignatureMask = 0x03FFFFFF;

// Lays out every cell: size = (grid width + 8, grid height + 6); (0, 0)
// without cells. Cell state bits 26-30 must be current.
SheetSize LayoutSheet(std::vector<DispRect>& cells, const CellWidthFn& width, int lineHeight);

// Thick outline sides for the group of a level (1-4) that ends at the cell.
// cells hold grid positions in gridColumn/gridRow; lastColumns/lastRows the
// cells' last grid column and row.
void MarkGroupOutline(std::vector<DispRect>& cells, const std::vector<int>& lastColumns,
                      const std::vector<int>& lastRows, int endCell, int level);

// The nearest cell before endCell that starts a group of the level; -1 none.
int GroupStartCell(const std::vector<DispRect>& cells, int endCell, int level);

// Frame word bits.
namespace Frame {
constexpr uint16_t Top = 1, Bottom = 2, Left = 4, Right = 8;
constexpr uint16_t ThickTop = 16, ThickBottom = 32, ThickLeft = 64, ThickRight = 128;
constexpr uint16_t GroupStart(int level) { return uint16_t(0x100 << (level - 1)); }
constexpr uint16_t GroupEnd(int level) { return uint16_t(0x1000 << (level - 1)); }
}  // namespace Frame
