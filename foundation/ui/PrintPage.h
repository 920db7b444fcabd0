#pragma once
// One page, drawn by a callback and scaled to fit the printable area.
#include <windows.h>

#include <functional>

#include "classlib/window/WindowLib.h"

// Draws the page on the context; returns the extent (logical units) drawn.
using PageCallback = SIZE (*)(HDC dc, void* context);

void PrintWithCallback(PageCallback callback, void* context, CWnd* parent);

// The printer's page geometry, in printer pixels.
struct PrintPageCaps {
  int physicalWidth, physicalHeight;
  int pixelsPerInchX, pixelsPerInchY;
  int offsetX, offsetY;
};
struct PrintPageMapping {
  int windowCx, windowCy;
  int viewportX, viewportY, viewportCx, viewportCy;
};
// An extent onto the page: 1 inch left, half an inch right, 1 inch top and
// bottom, proportions kept. False for an empty extent.
bool ComputePrintPageMapping(const PrintPageCaps& caps, int cx, int cy, PrintPageMapping* out);
void SetPrintPageMapping(HDC dc, int cx, int cy);

// The fit passes: draws until the extent covers the drawing with less than
// 5 % to spare (at most ten passes). False when aborted or the page is empty.
bool FitPrintExtent(HDC dc, PageCallback callback, void* context, SIZE* extent,
                    const std::function<bool()>& aborted, int* passes = nullptr);

// The system's print set-up dialog giving a printer context (tests replace it).
void SetPrinterContextChooser(HDC (*chooser)(CWnd* parent));

class CPrnWaitDlg : public CDialog {
 public:
  explicit CPrnWaitDlg(CWnd* parent);
  bool m_bAborted = false;

 protected:
  BOOL OnCommand(WPARAM w, LPARAM l) override;
};
