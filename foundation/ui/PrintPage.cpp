/*
 * Prints one page from a callback that reports the size it drew. PrintWithCallback picks a
 * printer, shows a wait window and lets FitPrintExtent draw repeatedly on the printer context
 * until the measured extent settles, then draws once more inside a real document.
 * SetPrintPageMapping serves both the trial passes and the final page, so the page is scaled by
 * the same rule it was measured with.
 */
#include "foundation/ui/PrintPage.h"

#include "resources/ids/windowkit.h"

namespace {
HDC ChoosePrinter(CWnd* parent) {
  CPrintDialog pd(TRUE, PD_RETURNDC, parent);
  if (pd.DoModal() != IDOK) return nullptr;
  HDC dc = pd.GetPrinterDC();
  pd.m_pd.hDC = nullptr;  // the caller owns it
  return dc;
}
HDC (*g_chooser)(CWnd*) = ChoosePrinter;

// The parent is disabled and the wait cursor shown while printing runs.
struct DisabledWhilePrinting {
  explicit DisabledWhilePrinting(CWnd* w) : h(w ? w->m_hWnd : nullptr) {
    // A parent that was already disabled is left out, so the destructor does not enable it.
    if (h && ::IsWindowEnabled(h)) ::EnableWindow(h, FALSE);
    else h = nullptr;
  }
  ~DisabledWhilePrinting() { if (h) ::EnableWindow(h, TRUE); }
  HWND h;
  CWaitCursor cursor;
};
}  // namespace

void SetPrinterContextChooser(HDC (*chooser)(CWnd*)) { g_chooser = chooser ? chooser : ChoosePrinter; }

bool ComputePrintPageMapping(const PrintPageCaps& c, int cx, int cy, PrintPageMapping* out) {
  if (cx <= 0 || cy <= 0) return false;
  int W = c.physicalWidth - c.pixelsPerInchX - c.pixelsPerInchX / 2;
  int H = c.physicalHeight - 2 * c.pixelsPerInchY;
  // The tighter side decides the scale, compared by cross products in 64 bits. With 600 pixels per
  // inch and 4960 x 7016 paper, W is 4060 and H 5816; a 1000 x 1000 drawing gives 4060000 <=
  // 5816000, so H becomes 4060.
  if ((long long)cy * W <= (long long)cx * H)
    H = (int)((long long)cy * W / cx);
  else
    W = (int)((long long)cx * H / cy);
  *out = PrintPageMapping{cx, cy, c.pixelsPerInchX - c.offsetX, c.pixelsPerInchY - c.offsetY, W, H};
  return true;
}

void SetPrintPageMapping(HDC dc, int cx, int cy) {
  PrintPageCaps caps{::GetDeviceCaps(dc, PHYSICALWIDTH), ::GetDeviceCaps(dc, PHYSICALHEIGHT),
                     ::GetDeviceCaps(dc, LOGPIXELSX),    ::GetDeviceCaps(dc, LOGPIXELSY),
                     ::GetDeviceCaps(dc, PHYSICALOFFSETX), ::GetDeviceCaps(dc, PHYSICALOFFSETY)};
  PrintPageMapping m;
  if (!ComputePrintPageMapping(caps, cx, cy, &m)) return;
  ::SetMapMode(dc, MM_ANISOTROPIC);
  ::SetWindowOrgEx(dc, 0, 0, nullptr);
  ::SetWindowExtEx(dc, m.windowCx, m.windowCy, nullptr);
  ::SetViewportOrgEx(dc, m.viewportX, m.viewportY, nullptr);
  ::SetViewportExtEx(dc, m.viewportCx, m.viewportCy, nullptr);
}

bool FitPrintExtent(HDC dc, PageCallback cb, void* ctx, SIZE* extent, const std::function<bool()>& aborted, int* passes) {
  long long w = 0, h = 0;
  int pass = 0;
  for (;;) {
    ++pass;
    SIZE s = cb(dc, ctx);
    RECT drawn{0, 0, s.cx, s.cy};
    HBRUSH white = (HBRUSH)::GetStockObject(WHITE_BRUSH);
    ::FillRect(dc, &drawn, white);
    if (s.cx <= 0 && s.cy <= 0) {
      if (passes) *passes = pass;
      return false;  // nothing drawn: nothing to print
    }
    long long cx = s.cx, cy = s.cy;
    // An extent of 1000 accepts a drawing of 960 (100000 < 100800) but not one of 950 (100000 >
    // 99750), which shrinks the extent instead. The first pass only measures, since w and h are
    // still 0.
    if (cx <= w && cy <= h && w * 100 < cx * 105 && h * 100 < cy * 105) break;
    if (pass >= 10) break;
    if (cx > w || cx * 105 < w * 100) w = cx;
    if (cy > h || cy * 105 < h * 100) h = cy;
    SetPrintPageMapping(dc, (int)w, (int)h);
    if (aborted && aborted()) {
      if (passes) *passes = pass;
      return false;
    }
  }
  if (passes) *passes = pass;
  extent->cx = (LONG)w;
  extent->cy = (LONG)h;
  return true;
}

void PrintWithCallback(PageCallback cb, void* ctx, CWnd* parent) {
  DisabledWhilePrinting disabled(parent);
  HDC dc = g_chooser(parent);
  if (!dc) return;
  CPrnWaitDlg wait(parent);
  wait.Create(IDD_PRNWAITDLG, parent);
  wait.ShowWindow(SW_SHOW);
  auto aborted = [&wait]() {
    wndlib::PumpLongOperation(true);  // the wait cursor, no keys: only the dialog's Cancel
    return wait.m_bAborted;
  };
  SIZE extent{};
  bool ok = !aborted() && FitPrintExtent(dc, cb, ctx, &extent, aborted);
  // The wait window goes before the document starts, so cancelling counts only up to here.
  wait.DestroyWindow();
  if (ok) {
    DOCINFOW di{sizeof(di), L"Z4Tool", nullptr, nullptr, 0};
    ::StartDocW(dc, &di);
    ::StartPage(dc);
    SetPrintPageMapping(dc, extent.cx, extent.cy);
    cb(dc, ctx);
    ::EndPage(dc);
    ::EndDoc(dc);
  }
  ::DeleteDC(dc);
}

CPrnWaitDlg::CPrnWaitDlg(CWnd* parent) : CDialog(IDD_PRNWAITDLG, parent) {}

BOOL CPrnWaitDlg::OnCommand(WPARAM w, LPARAM l) {
  UINT id = LOWORD(w);
  // Only sets the flag; the passes end when PrintWithCallback's poll next reads it.
  if (id == IDOK || id == IDCANCEL) m_bAborted = true;
  return CDialog::OnCommand(w, l);
}
