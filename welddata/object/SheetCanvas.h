#pragma once
// The drawing side of a welding data sheet as the sheet sees it: told after
// every change so that it can draw the cells whose value or state changed.

// Whether a setter draws the changed cells at once.
enum class Redraw : bool { No = false, Yes = true };

class ISheetCanvas {
 public:
  virtual ~ISheetCanvas() = default;
  virtual void RedrawChanged() = 0;
};
