/*
 * Draws the curves, phase rows and event rows of one measurement record, on screen through a
 * cached bitmap and for output into bitmaps, metafiles and print contexts, and exports its tables.
 * SetRecord copies the samples and posts WM_SIZE; the size handler chooses the scales, computes
 * m_geometry and redraws the bitmap, which OnPaint copies before inverting the cursor's column.
 * Output uses the same font, metrics and geometry, so the output routines finish with
 * RestoreScreenLayout. An m_ys of 0 marks the layout as stale and makes the next FitTo measure
 * everything again.
 */
#include "workspace/views/win/MessView.h"

#include <gdiplus.h>

#include <algorithm>
#include <cstring>

#include "foundation/imaging/DibWriter.h"
#include "foundation/imaging/DrawHelpers.h"
#include "foundation/listexport/Utf16File.h"
#include "foundation/profile/Profile.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/texts/FileHelpers.h"
#include "resources/ids/measure.h"
#include "welddata/record/MeasureFlags.h"
#include "welddata/view/ImageEncoders.h"
#include "workspace/views/measure/MeasureList.h"
#include "workspace/views/measure/MeasureTables.h"
#include "workspace/views/win/ViewTexts.h"

using namespace measure;

namespace {
UINT g_settingsMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
int g_curveStyle = 2;  // 0 steps, 1 lines, 2 smooth; shared by every diagram
// Borrowed, not owned. While it is null, Export still works but remembers neither folder nor
// filter.
z4::CProfile* g_profile = nullptr;
// The diagram's export keeps a filter index of its own: its numbering
// differs from the record view's export.
constexpr wchar_t kDiagramFilterIndex[] = L"DiagramFilterIndex";
constexpr int kFirstEncoderFilter = 6;
constexpr UINT kHelp = 57670;
constexpr COLORREF kGridA = RGB(0, 96, 0), kGridB = RGB(0, 64, 0), kLabel = RGB(0, 204, 0);
// A bitmap beyond these is not attempted (a pixel per sample on screen).
constexpr long long kMaxBitmapSide = 32000, kMaxBitmapPixels = 48LL * 1024 * 1024;

// The width of a geometric pen is in logical units, so the lines scale with the mapping of the
// target context. The caller deletes the pen.
HPEN MakePen(COLORREF c) {
  LOGBRUSH lb{BS_SOLID, c, 0};
  return ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, 1, &lb, 0, nullptr);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  FillSolidRect(dc, &rc, c);
}

bool ChooseWithDialog(HWND owner, std::wstring& path, int& filter) {
  // Takes the last character off each filter text before the two are joined; an empty text stays
  // empty.
  auto drop = [](std::wstring t) {
    if (!t.empty()) t.pop_back();
    return t;
  };
  std::wstring fixed =
      drop(views::ResourceText(IDS_MEAS_TABLE_FILTER)) + drop(views::ResourceText(IDS_MEAS_PICTURE_FILTER));
  return views::ChooseSaveFile(owner, views::FiltersWithEncoders(fixed),
                               views::ResourceText(IDS_MEAS_PICTURE_EXT), path, filter);
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
  // A file written only in part counts as a failure too.
  return ok && written == bytes.size();
}
}  // namespace

BEGIN_MESSAGE_MAP(CMessView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
ON_REGISTERED_MESSAGE(g_settingsMessage, OnSettingsChange)
END_MESSAGE_MAP()

int CMessView::CurveStyle() {
  return g_curveStyle;
}
void CMessView::SetCurveStyle(int style) {
  // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1 + 3
  // = 2, and 3 gives 0. Callers can therefore step either way without a range check.
  g_curveStyle = ((style % 3) + 3) % 3;
}
void CMessView::SetExportProfile(z4::CProfile* profile) {
  g_profile = profile;
}

void CMessView::SetChannelVisible(int channel, bool visible) {
  if (channel < 0 || channel >= kChannels) return;
  // Availability is not tested here; DrawCurves leaves out a channel the record lacks even if it
  // is marked visible.
  m_visible[channel] = visible;
  RedrawAll();
}

void CMessView::SelectChannel(int channel) {
  // The selected channel labels the value axis, so one the record does not have is refused.
  if (channel < 0 || channel >= kChannels || !ChannelAvailable(m_flags, channel)) return;
  m_selected = channel;
  RedrawAll();
}

CMessView::CMessView() : m_chooseSave(ChooseWithDialog), m_reportError(views::ReportExportError) {
  // Gives m_metrics and m_geometry usable values before there is a window or a record.
  MakeFonts(0);
}

CMessView::~CMessView() {
  if (m_bitmap) ::DeleteObject(m_bitmap);
  if (m_font) ::DeleteObject(m_font);
}

BOOL CMessView::CreateView(CWnd* parent, UINT id) {
  RECT r{};
  // Created without WS_VISIBLE: the owner decides when the view is shown.
  return CreateEx(0, nullptr, L"", WS_CHILD, r, parent, id);
}

BOOL CMessView::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= WS_CLIPCHILDREN | WS_TABSTOP;
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

Samples CMessView::SamplesOf() const {
  // Hands out the address of the buffer, so the result must not be kept beyond the next SetRecord.
  return Samples{m_flags, m_count, m_samples.data()};
}

bool CMessView::SetRecord(const uint8_t* record, size_t bytes) {
  // The old record goes first, so a null, short or damaged one leaves an empty diagram and the
  // result false.
  m_samples.clear();
  m_count = 0;
  m_maxValue = 0;
  m_phaseRows = 0;
  ResetLayout();
  uint32_t n = 0;
  if (record && bytes >= kRecordHead) n = RecordSampleCount(record);
  // Dividing the room avoids the overflow that multiplying a damaged count could cause. The
  // subtraction cannot wrap, because n is nonzero only if the head fits.
  if (n && n <= (bytes - kRecordHead) / kSampleSize) {
    std::memcpy(&m_time, record, 8);
    m_part = record[8];
    m_group = record[9];
    m_flags = GetMessRecordFlags(record + kRecordPartRecord);
    m_count = n;
    m_samples.assign(record + kRecordHead, record + kRecordHead + size_t(n) * kSampleSize);
    // SamplesOf reads m_flags, m_count and m_samples, so these must be set before the maximum and
    // the phase rows are worked out.
    m_maxValue = MaxValue(SamplesOf());
    m_phaseRows = PhaseRows(SamplesOf());
    m_cursor = -1;
  }
  // Names and units depend on the record's flags, so the columns must be measured again at the
  // next fit.
  m_ys = 0;
  if (m_hWnd) PostMessageW(WM_SIZE, 0, 0);
  return m_count > 0;
}

void CMessView::MakeFonts(int fontSize) {
  if (m_font) ::DeleteObject(m_font);
  // A size of 0 stands for the application's font size; output passes its own.
  m_font = CreateSizedFontHandle(fontSize ? fontSize : views::AppFontSize(), L"Verdana", FALSE);
  auto texts = views::ResourceTexts();
  // A memory context is enough for measuring, so this works without a window.
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, m_font);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  m_metrics.tmH = tm.tmHeight;
  // The column left of the axis must hold the widest of a value label, the event names and the
  // phase names.
  int label = TextWidth(dc, L"-10,0");
  for (int e = 0; e < kEvents; ++e) label = std::max(label, TextWidth(dc, EventName(e, texts)));
  for (int p = 0; p < kMaxPhases; ++p) label = std::max(label, TextWidth(dc, PhaseName(p, texts)));
  m_metrics.labelColumn = label + 6;
  m_metrics.timeHeading = TextWidth(dc, TimeHeading(texts));
  bool metric = views::MetricUnits();
  int names = TextWidth(dc, texts(IDS_MEAS_TIME)), units = TextWidth(dc, texts(IDS_MEAS_SECONDS));
  for (int c = 0; c < kChannels; ++c) {
    names = std::max(names, TextWidth(dc, ChannelName(m_flags, c, texts)));
    units = std::max(units, TextWidth(dc, ChannelUnit(m_flags, c, metric, texts)));
  }
  int v = TextWidth(dc, L" -10.0");
  if (m_count) v = std::max(v, TextWidth(dc, TimeText(m_flags, m_count, m_count)));
  m_metrics.legendNameColumn = names;
  m_metrics.legendUnitColumn = units;
  // Room for a value and its average in brackets after it, hence twice the value width.
  m_metrics.legendValueColumn = TextWidth(dc, L" (\u00f8)") + 2 * v;
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // Scales chosen for the old font no longer fit the new metrics.
  ResetLayout();
}

int CMessView::TextWidth(HDC dc, const std::wstring& text) const {
  SIZE s{};
  if (!text.empty()) ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
  return s.cx;
}

void CMessView::ResetLayout() {
  m_focusItem = -1;
  m_xs = 1;
  // A 0 is kept, so measuring fonts does not lose the mark for a stale layout.
  if (m_ys != 0) m_ys = 1;
  m_geometry = MakeGeometry(m_metrics, ExtentOf(), 1, 1);
}

Extent CMessView::ExtentOf() const {
  if (!m_count) return Extent{};
  return Extent{m_count, m_maxValue, m_phaseRows};
}

// xs is the width of a sample in pixels and ys the height of one raw value step. They must change
// together with m_geometry, because drawing reads them from there.
void CMessView::ApplyScales(int xs, int ys) {
  m_xs = xs;
  m_ys = ys;
  m_geometry = MakeGeometry(m_metrics, ExtentOf(), xs, ys);
}

bool CMessView::RebuildBitmap() {
  if (m_bitmap) ::DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  long long w = m_geometry.totalWidth, h = m_geometry.totalHeight;
  // The sides are limited first, then the area. At the full width of 32000 the 50331648 pixels
  // allow a height of 1572.
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels) return false;
  HDC screen = ::GetDC(nullptr);
  // Made for the screen's context, since a fresh memory context would give a monochrome bitmap.
  m_bitmap = ::CreateCompatibleBitmap(screen, int(w), int(h));
  ::ReleaseDC(nullptr, screen);
  return m_bitmap != nullptr;
}

void CMessView::RedrawAll() {
  // Without a bitmap there is nothing to draw on; if the size is refused, the view is painted
  // plain white.
  if (!m_bitmap && !RebuildBitmap()) return;
  HDC mem = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(mem, m_bitmap);
  DrawAll(mem, false);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMessView::FitTo(int width, int height) {
  bool reset = false;
  if (m_ys == 0) {
    MakeFonts(0);
    ApplyScales(1, 1);
    reset = true;
  }
  int xs, ys;
  FitScales(m_metrics, ExtentOf(), m_xs, m_ys, width, height, &xs, &ys);
  // While the scales stay the same the bitmap is still right, so most small size changes need no
  // drawing.
  if (!reset && xs == m_xs && ys == m_ys && m_bitmap) return;
  ApplyScales(xs, ys);
  // The new scales change the size of the diagram, so the old bitmap cannot be reused.
  RebuildBitmap();
  RedrawAll();
}

void CMessView::FitToClient() {
  if (!m_hWnd) return;
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  DWORD style = DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE));
  int w = c.right, h = c.bottom;
  // Adds back the room of the bars now shown, so the scales depend on the window's size alone.
  // Otherwise a bar appearing could change the scales and make itself vanish again.
  if (style & WS_VSCROLL) w += ::GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) h += ::GetSystemMetrics(SM_CYHSCROLL);
  FitTo(w, h);
  SetScrollBars();
}

void CMessView::SetScrollBars() {
  // Showing or hiding a bar changes the client area and sends WM_SIZE, which leads back here; the
  // flag stops that recursion.
  if (!m_hWnd || m_settingBars) return;
  m_settingBars = true;
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  DWORD style = DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE));
  int w = c.right + ((style & WS_VSCROLL) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
  int h = c.bottom + ((style & WS_HSCROLL) ? ::GetSystemMetrics(SM_CYHSCROLL) : 0);
  int bw = m_geometry.totalWidth, bh = m_geometry.totalHeight;
  // A bar along the bottom takes height and one at the side takes width, so each reduces the page
  // of the other direction.
  if (bw > w) h -= ::GetSystemMetrics(SM_CYHSCROLL);
  if (bh > h) w -= ::GetSystemMetrics(SM_CXVSCROLL);
  // Windows hides a bar whose page covers its range. A diagram 1200 wide in 1000 pixels has the
  // range 0 to 1199 and can scroll to 200; one 800 wide needs no bar.
  SCROLLINFO h1{sizeof h1, SIF_RANGE | SIF_PAGE, 0, bw - 1, UINT(std::max(w, 0)), 0, 0};
  SCROLLINFO v1{sizeof v1, SIF_RANGE | SIF_PAGE, 0, bh - 1, UINT(std::max(h, 0)), 0, 0};
  ::SetScrollInfo(m_hWnd, SB_HORZ, &h1, TRUE);
  ::SetScrollInfo(m_hWnd, SB_VERT, &v1, TRUE);
  m_settingBars = false;
}

void CMessView::OnSize(UINT, int, int) {
  FitToClient();
}

SIZE CMessView::FitToWorkArea() {
  HMONITOR mon = ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{sizeof mi};
  ::GetMonitorInfoW(mon, &mi);
  // Leaves a tenth of the work area for the frame and what surrounds the view.
  FitTo((mi.rcWork.right - mi.rcWork.left) * 9 / 10, (mi.rcWork.bottom - mi.rcWork.top) * 9 / 10);
  return {m_geometry.totalWidth, m_geometry.totalHeight};
}

// ---- drawing ----

void CMessView::DrawAll(HDC dc, bool output) {
  Fill(dc, 0, 0, m_geometry.totalWidth, m_geometry.totalHeight, output ? RGB(0, 0, 0) : RGB(255, 255, 255));
  HGDIOBJ oldFont = ::SelectObject(dc, m_font);
  DrawChart(dc, output);
  DrawLegend(dc, output);
  // Kept as a copy, because restoring the screen layout overwrites m_geometry.
  if (output) m_outputGeometry = m_geometry;
  // In output the cursor becomes part of the picture. On screen OnPaint inverts it over the copied
  // bitmap, so moving it needs no redrawing of the curves.
  if (output && m_cursor >= 0 && m_cursor < int(m_count)) {
    const Geometry& g = m_geometry;
    ::PatBlt(dc, g.data.left + m_cursor * g.xs, g.data.top, g.xs, g.cursorBottom - g.data.top, DSTINVERT);
  }
  ::SelectObject(dc, oldFont);
}

void CMessView::DrawChart(HDC dc, bool) {
  const Geometry& g = m_geometry;
  auto texts = views::ResourceTexts();
  Fill(dc, g.plot.left, g.plot.top, g.plot.right, g.plot.bottom, RGB(0, 0, 0));
  ::SetBkMode(dc, OPAQUE);
  ::SetBkColor(dc, RGB(0, 0, 0));
  ::SetTextAlign(dc, TA_LEFT | TA_TOP);
  ::SetTextColor(dc, ChannelColour(m_selected));
  std::wstring heading = ChannelHeading(m_flags, m_selected, views::MetricUnits(), texts);
  ::TextOutW(dc, g.plot.left + 2, g.plot.top + 2, heading.c_str(), int(heading.size()));
  HPEN a = MakePen(kGridA);
  HGDIOBJ oldPen = ::SelectObject(dc, a);
  // Y axis with its arrowhead pointing up.
  int x = g.xOrigin, y = g.yTop;
  // The arrowhead is built from upright lines that get shorter towards the outside.
  Line(dc, x, y, x, y - 8);
  Line(dc, x - 1, y - 2, x - 1, y - 6);
  Line(dc, x + 1, y - 2, x + 1, y - 6);
  Line(dc, x - 2, y - 2, x - 2, y - 4);
  Line(dc, x + 2, y - 2, x + 2, y - 4);
  Line(dc, x, g.yTop, x, g.yBottom);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(a);
  DrawYTicks(dc);
  DrawTimeAxis(dc, g.yTop, g.yBottom);
  // The curves come after the grid so they lie on top of it. Without samples they are skipped,
  // since even the first value would be missing.
  if (m_count) DrawCurves(dc);
  DrawRows(dc, false);
  DrawRows(dc, true);
}

void CMessView::DrawYTicks(HDC dc) {
  const Geometry& g = m_geometry;
  int step = YTickStep(g.ys, g.tmH);
  HPEN a = MakePen(kGridA), b = MakePen(kGridB);
  HGDIOBJ oldPen = ::SelectObject(dc, a);
  ::SetTextColor(dc, ChannelColour(m_selected));
  ::SetTextAlign(dc, TA_RIGHT | TA_TOP);
  bool metric = views::MetricUnits();
  int k = 0;
  // Works upwards from the zero line in pixels. Each tick but the first gets a grid line, and each
  // second one a longer mark and a label.
  for (int off = 0; g.yBottom - off >= g.yTop; off += step, ++k) {
    int y = g.yBottom - off;
    if (k) {
      ::SelectObject(dc, b);
      Line(dc, g.xOrigin + g.dataWidth - 1, y, g.xOrigin, y);
      ::SelectObject(dc, a);
    }
    if (k % 2 == 0) {
      Line(dc, g.xOrigin, y, g.xOrigin - 3, y);
      // Turns pixels back into a raw value: with 4 pixels per step, the tick 40 pixels up stands
      // for 10. The lower limit of 1 avoids a division by zero.
      std::wstring t = ValueText(m_flags, m_selected, off / std::max(g.ys, 1), metric);
      ::TextOutW(dc, g.xOrigin - 4, y - g.tmH / 2, t.c_str(), int(t.size()));
    } else {
      Line(dc, g.xOrigin, y, g.xOrigin - 2, y);
    }
  }
  ::SelectObject(dc, oldPen);
  ::DeleteObject(a);
  ::DeleteObject(b);
}

// Called for the curves, the phase rows and the event rows, so the three blocks share one time
// grid; blockTop is where its upright lines begin.
void CMessView::DrawTimeAxis(HDC dc, int blockTop, int yb) {
  const Geometry& g = m_geometry;
  auto texts = views::ResourceTexts();
  HPEN a = MakePen(kGridA), b = MakePen(kGridB);
  HGDIOBJ oldPen = ::SelectObject(dc, a);
  ::SetBkColor(dc, RGB(0, 0, 0));
  ::SetBkMode(dc, OPAQUE);
  ::SetTextColor(dc, kLabel);
  ::SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
  std::wstring heading = TimeHeading(texts);
  int end = g.xOrigin + g.dataWidth;
  ::TextOutW(dc, end + 8, yb - 4, heading.c_str(), int(heading.size()));
  Line(dc, g.xOrigin, yb, end, yb);
  Line(dc, end, yb, end + 8, yb);
  Line(dc, end + 2, yb - 1, end + 6, yb - 1);
  Line(dc, end + 2, yb + 1, end + 6, yb + 1);
  Line(dc, end + 2, yb - 2, end + 4, yb - 2);
  Line(dc, end + 2, yb + 2, end + 4, yb + 2);
  // Lets TimeTicks measure real labels in the current font when it chooses the spacing.
  auto width = [&](long long sample) { return TextWidth(dc, TimeText(m_flags, sample, m_count)); };
  XTicks ticks = TimeTicks(m_count > 0, Interval(m_flags), g.xs, g.dataWidth, width);
  ::SetTextAlign(dc, TA_CENTER | TA_TOP);
  int k = 0;
  for (int off = 0; off < g.dataWidth; off += ticks.step, ++k) {
    int x = g.xOrigin + off;
    if (k) {
      ::SelectObject(dc, b);
      Line(dc, x, blockTop + 1, x, yb);
      ::SelectObject(dc, a);
    }
    Line(dc, x, yb, x, yb + (k % 2 == 0 ? 3 : 2));
    if (k % 2 == 0 && ticks.labels) {
      // Turns pixels back into a sample index: at 3 pixels per sample, 30 pixels from the origin
      // is sample 10.
      std::wstring t = TimeText(m_flags, off / g.xs, m_count);
      ::TextOutW(dc, x, yb + 4, t.c_str(), int(t.size()));
    }
  }
  ::SelectObject(dc, b);
  Line(dc, end - 1, blockTop, end - 1, yb);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(a);
  ::DeleteObject(b);
}

void CMessView::DrawCurves(HDC dc) {
  using namespace Gdiplus;
  using namespace Gdiplus::DllExports;
  const Geometry& g = m_geometry;
  GpGraphics* graphics = nullptr;
  // If GDI+ gives no graphics object, the axes and rows are still drawn, only without curves.
  if (GdipCreateFromHDC(dc, &graphics) != Ok || !graphics) return;
  GdipSetPageUnit(graphics, UnitPixel);
  GdipTranslateWorldTransform(graphics, 1, 1, MatrixOrderPrepend);
  GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic);
  GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
  // The pen grows with the smaller scale but stays between 2 and 5: scales of 8 and 4 give 3.
  float width = float(std::clamp(std::min(g.xs, g.ys) - 1, 2, 5));
  Samples s = SamplesOf();
  auto draw = [&](int ch) {
    if (!ChannelAvailable(m_flags, ch) || !m_visible[ch]) return;
    COLORREF c = ChannelColour(ch);
    // An alpha of 204 is 80 percent opaque, so a curve below still shows where two cross.
    ARGB argb = (ARGB(204) << 24) | (ARGB(GetRValue(c)) << 16) | (ARGB(GetGValue(c)) << 8) | GetBValue(c);
    GpPen* pen = nullptr;
    if (GdipCreatePen1(argb, width, UnitPixel, &pen) != Ok) return;
    std::vector<Point> pts;
    auto y = [&](uint32_t i) { return g.ValueY(RawValue(m_flags, s.at(i), ch)); };
    // Two points per sample make a level piece as wide as the sample; the line to the next pair is
    // the upright step.
    if (g_curveStyle == 0) {
      for (uint32_t i = 0; i < m_count; ++i) {
        pts.push_back(Point(g.xOrigin + int(i) * g.xs, y(i)));
        pts.push_back(Point(g.xOrigin + int(i + 1) * g.xs, y(i)));
      }
    } else if (g_curveStyle == 1) {
      // Each value sits in the middle of its column: at a width of 4, sample 0 lies at 2. The
      // first and last values are repeated at the edges so the curve spans the whole plot.
      pts.push_back(Point(g.xOrigin, y(0)));
      for (uint32_t i = 1; i <= m_count; ++i)
        pts.push_back(Point(g.xOrigin + int(i) * g.xs - g.xs / 2, y(i - 1)));
      pts.push_back(Point(g.xOrigin + g.dataWidth - 1, y(m_count - 1)));
    } else {
      std::vector<double> ys(m_count);
      for (uint32_t i = 0; i < m_count; ++i) ys[i] = y(i);
      // The points are taken one pixel column apart here, so the index is the x offset; adding 0.5
      // rounds to the nearest pixel.
      std::vector<double> cols = SmoothCurve(ys, g.xs);
      for (size_t c2 = 0; c2 < cols.size(); ++c2)
        pts.push_back(Point(g.xOrigin + int(c2), int(cols[c2] + 0.5)));
    }
    if (pts.size() >= 2) GdipDrawLinesI(graphics, pen, pts.data(), INT(pts.size()));
    GdipDeletePen(pen);
  };
  // The selected channel is drawn last so that no other curve covers it.
  for (int ch = 0; ch < kChannels; ++ch)
    if (ch != m_selected) draw(ch);
  draw(m_selected);
  GdipDeleteGraphics(graphics);
}

void CMessView::DrawRows(HDC dc, bool events) {
  const Geometry& g = m_geometry;
  auto texts = views::ResourceTexts();
  int rows = events ? kEvents : g.phaseRows;
  int top = events ? g.eventTop : g.phaseTop, bottom = events ? g.eventBottom : g.phaseBottom;
  ::SetBkMode(dc, OPAQUE);
  ::SetBkColor(dc, RGB(0, 0, 0));
  ::SetTextColor(dc, kLabel);
  ::SetTextAlign(dc, TA_LEFT | TA_TOP);
  std::wstring heading = texts(events ? IDS_MEAS_EVENTS : IDS_MEAS_PROGRAM);
  ::TextOutW(dc, g.plot.left + 2, events ? g.eventHeadingY : g.phaseHeadingY, heading.c_str(),
             int(heading.size()));
  HPEN a = MakePen(kGridA), b = MakePen(kGridB);
  HGDIOBJ oldPen = ::SelectObject(dc, a);
  Line(dc, g.xOrigin, top, g.xOrigin, bottom);
  // One line more than there are rows, counted from the bottom; the base line gets the brighter
  // pen.
  for (int r = 0; r <= rows; ++r) {
    int y = bottom - r * g.rowHeight;
    ::SelectObject(dc, a);
    Line(dc, g.xOrigin - 2, y, g.xOrigin + 1, y);
    ::SelectObject(dc, r == 0 ? a : b);
    Line(dc, g.xOrigin + 1, y, g.xOrigin + g.dataWidth - 1, y);
  }
  ::SelectObject(dc, oldPen);
  ::DeleteObject(a);
  ::DeleteObject(b);
  Samples s = SamplesOf();
  for (int r = 0; r < rows; ++r) {
    int rowTop = events ? g.EventRowTop(r) : g.PhaseRowTop(r);
    COLORREF colour = events ? EventColour(r) : PhaseColour(r);
    for (uint32_t i = 0; i < m_count; ++i) {
      // A sample has one phase and so fills one phase row at most, while several events can be on
      // at once. Neighbouring samples touch and form one bar, with 3 pixels left free between
      // rows.
      bool on = events ? EventOf(s.at(i), r) : PhaseOf(s.at(i)) == r;
      if (on)
        Fill(dc, g.xOrigin + int(i) * g.xs, rowTop, g.xOrigin + int(i + 1) * g.xs, rowTop + g.rowHeight - 3,
             colour);
    }
    DrawRowLabel(dc, events, r, m_cursor);
  }
  // Comes after the bars, so the time grid stays visible across them.
  DrawTimeAxis(dc, top, bottom);
}

void CMessView::DrawRowLabel(HDC dc, bool events, int r, int cursor) {
  const Geometry& g = m_geometry;
  auto texts = views::ResourceTexts();
  Samples s = SamplesOf();
  int rowTop = events ? g.EventRowTop(r) : g.PhaseRowTop(r);
  COLORREF colour = events ? EventColour(r) : PhaseColour(r);
  // The range is tested before the sample is read, because the cursor may be -1 or left over from
  // a longer record.
  bool active = cursor >= 0 && cursor < int(m_count) &&
                (events ? EventOf(s.at(uint32_t(cursor)), r) : PhaseOf(s.at(uint32_t(cursor))) == r);
  // The label is filled with its background while it is written, so MoveCursorTo can renew it
  // alone without traces of the old state.
  RECT label{g.plot.left + 2, rowTop, g.xOrigin - 2, rowTop + g.rowHeight - 3};
  ::SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
  ::SetBkMode(dc, OPAQUE);
  ::SetTextColor(dc, active ? RGB(0, 0, 0) : kLabel);
  ::SetBkColor(dc, active ? colour : RGB(0, 0, 0));
  std::wstring name = events ? EventName(r, texts) : PhaseName(r, texts);
  ::ExtTextOutW(dc, label.right - 1, label.bottom - 1, ETO_OPAQUE | ETO_CLIPPED, &label, name.c_str(),
                UINT(name.size()), nullptr);
  RECT area{g.xOrigin + g.dataWidth, rowTop, g.plot.right, rowTop + g.rowHeight - 3};
  uint32_t first = 0, last = 0;
  // Finds the stretch around the cursor in which the event, or for -1 the phase, stays the same.
  // Its duration is shown right of the plot.
  if (active) RunAround(s, uint32_t(cursor), events ? r : -1, &first, &last);
  if (active && last > first) {
    std::wstring d = DurationText(m_flags, last - first) + L" " + texts(IDS_MEAS_SECONDS);
    ::ExtTextOutW(dc, area.right - 1, area.bottom - 1, ETO_OPAQUE | ETO_CLIPPED, &area, d.c_str(),
                  UINT(d.size()), nullptr);
  } else {
    // Clears the duration that an earlier cursor position may have left.
    FillSolidRect(dc, &area, RGB(0, 0, 0));
  }
}

void CMessView::DrawLegend(HDC dc, bool output) {
  for (int i = 0; i < 8; ++i) DrawLegendItem(dc, i, output, m_cursor);
}

void CMessView::DrawLegendItem(HDC dc, int i, bool output, int cursor) {
  const Geometry& g = m_geometry;
  auto texts = views::ResourceTexts();
  Rect item = g.LegendItem(i);
  RECT r{item.left, item.top, item.right, item.bottom};
  bool onSample = cursor >= 0 && cursor < int(m_count);
  bool metric = views::MetricUnits();
  Samples s = SamplesOf();
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, output ? kLabel : RGB(0, 0, 0));
  ::SetTextAlign(dc, TA_LEFT | TA_TOP);
  RECT in{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  // Values end at a common edge before the unit column, so both line up across the items.
  int valueRight = in.right - m_metrics.legendUnitColumn - 2;
  int unitX = in.right - m_metrics.legendUnitColumn;
  auto text = [&](int x, const std::wstring& t, UINT align) {
    ::SetTextAlign(dc, align | TA_TOP);
    ::TextOutW(dc, x, in.top, t.c_str(), int(t.size()));
  };
  if (i < kChannels) {
    if (!ChannelAvailable(m_flags, i)) {
      // An item without a channel is painted over on screen; in output the black background is
      // already right.
      if (!output) FillSolidRect(dc, &r, RGB(255, 255, 255));
      return;
    }
    if (!output) FillSolidRect(dc, &r, i == m_selected ? RGB(192, 192, 192) : RGB(220, 220, 220));
    RECT box{in.left, in.top, in.left + g.tmH, in.top + g.tmH};
    if (output) FillSolidRect(dc, &box, RGB(0, 0, 0));
    RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    // The box works like a check box: it is filled with the channel's colour only while the curve
    // is shown.
    if (m_visible[i]) FillSolidRect(dc, &inner, ChannelColour(i));
    text(box.right + 2, ChannelName(m_flags, i, texts), TA_LEFT);
    if (onSample) {
      std::wstring v = ValueText(m_flags, i, RawValue(m_flags, s.at(uint32_t(cursor)), i), metric);
      int avg = SteadyAverage(s, uint32_t(cursor), i);
      // An average of 0 means there is none to show, so the brackets are left out.
      if (avg) v += L" (\u00f8" + ValueText(m_flags, i, avg, metric) + L")";
      text(valueRight, v, TA_RIGHT);
      text(unitX, ChannelUnit(m_flags, i, metric, texts), TA_LEFT);
    }
  } else {
    if (!output) FillSolidRect(dc, &r, RGB(255, 255, 255));
    if (onSample) {
      text(in.left + g.tmH + 2, texts(IDS_MEAS_TIME), TA_LEFT);
      text(valueRight, TimeText(m_flags, cursor, m_count), TA_RIGHT);
      text(unitX, texts(IDS_MEAS_SECONDS), TA_LEFT);
    }
  }
  // The focus frame is drawn by inverting, which would cancel itself if drawn twice; the item was
  // filled anew above, so it starts clean each time.
  if (!output && i == m_focusItem && m_hWnd && ::GetFocus() == m_hWnd) {
    RECT f{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkColor(dc, RGB(220, 220, 220));
    ::DrawFocusRect(dc, &f);
  }
}

// ---- output ----

void CMessView::RestoreScreenLayout() {
  MakeFonts(0);
  // Set after MakeFonts. With a window the fit follows at once; without one the mark waits for the
  // next FitTo.
  m_ys = 0;
  if (m_hWnd) {
    FitToClient();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
}

// Gives null without samples or when the picture would be too large; otherwise the caller owns the
// bitmap and must delete it.
HBITMAP CMessView::RenderBitmap(int fontSize) {
  if (!m_count) return nullptr;
  MakeFonts(fontSize);
  int xs, ys;
  OutputScales(m_metrics, ExtentOf(), 1024, 768, &xs, &ys);
  ApplyScales(xs, ys);
  HBITMAP result = nullptr;
  long long w = m_geometry.totalWidth, h = m_geometry.totalHeight;
  if (w <= kMaxBitmapSide && h <= kMaxBitmapSide && w * h <= kMaxBitmapPixels) {
    BITMAPINFO bi{};
    // The negative height stores the rows from top to bottom.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), LONG(w), LONG(-h), 1, 32, BI_RGB};
    void* bits = nullptr;
    result = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  if (result) {
    HDC mem = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(mem, result);
    // GDI may batch its work, so it is flushed before anyone reads the bitmap's pixels.
    DrawAll(mem, true);
    ::GdiFlush();
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
  }
  // Needed after a failure too, because the font and scales were already changed.
  RestoreScreenLayout();
  return result;
}

SIZE CMessView::PrintTo(HDC dc, int fontSize) {
  if (!m_count) return {0, 0};
  MakeFonts(fontSize);
  SIZE ext{};
  POINT org{};
  ::GetWindowExtEx(dc, &ext);
  ::GetWindowOrgEx(dc, &org);
  // Fits the diagram to the width of the context's window, but never to less than 512: an extent
  // of 400 at origin 0 still gives 512.
  int target = std::max(512, int(ext.cx + org.x));
  int xs, ys;
  ApplyScales(1, 1);
  FitScales(m_metrics, ExtentOf(), 1, 1, target, 0, &xs, &ys);
  ApplyScales(xs, ys);
  // Must be taken before the screen layout is restored, which replaces the geometry.
  SIZE size{m_geometry.totalWidth, m_geometry.totalHeight};
  DrawAll(dc, true);
  RestoreScreenLayout();
  return size;
}

bool CMessView::DrawToMetafile(HDC dc, int fontSize) {
  if (!m_count) return false;
  MakeFonts(fontSize);
  // A metafile can be scaled when it is played, so fixed scales do for any size.
  ApplyScales(3, 3);
  DrawAll(dc, true);
  RestoreScreenLayout();
  return true;
}

std::wstring CMessView::Csv(const std::wstring& prefix) const {
  return MeasureCsv(TableInput{SamplesOf(), views::MetricUnits(), m_phaseRows, views::ResourceTexts()},
                    prefix);
}
std::wstring CMessView::Text(const std::wstring& prefix) const {
  return MeasureText(TableInput{SamplesOf(), views::MetricUnits(), m_phaseRows, views::ResourceTexts()},
                     prefix);
}
std::wstring CMessView::HtmlTable() const {
  return MeasureHtmlTable(TableInput{SamplesOf(), views::MetricUnits(), m_phaseRows, views::ResourceTexts()});
}

bool CMessView::Export() {
  if (!m_chooseSave) return false;
  std::wstring title = m_nameSource ? m_nameSource() : std::wstring();
  if (title.empty()) title = views::ResourceText(IDS_MEAS_DIAGRAM);
  // MakeValidFileName changes the text in place, so it gets a writable copy with a closing zero.
  std::vector<wchar_t> name(title.begin(), title.end());
  name.push_back(0);
  MakeValidFileName(name.data());
  namespace keys = z4::profile;
  std::wstring folder = g_profile ? g_profile->GetString(keys::kSetup, keys::kLastExportPath, L"") : L"";
  if (folder.empty()) folder = views::ProgramFolder();
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  std::wstring path = folder + name.data();
  int filter = g_profile ? g_profile->GetInt(keys::kSetup, kDiagramFilterIndex, 1) : 1;
  // The dialog changes path and filter. A cancel leaves before anything is stored in the profile.
  if (!m_chooseSave(m_hWnd, path, filter)) return false;
  if (g_profile) {
    // The folder is stored without its last backslash, which is added again when it is read. This
    // happens before writing, so the choice is remembered even if the export fails.
    size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos)
      g_profile->WriteString(keys::kSetup, keys::kLastExportPath, path.substr(0, slash).c_str());
    g_profile->WriteInt(keys::kSetup, kDiagramFilterIndex, filter);
  }
  return WriteExport(path, filter, title);
}

// The filter number picks the format: 1 is HTML, 2 text, 3 CSV, 4 BMP, 5 an enhanced metafile, and
// from 6 on an image encoder.
bool CMessView::WriteExport(const std::wstring& path, int filter, const std::wstring& title) {
  bool ok = false;
  unsigned error = IDS_MEAS_EXPORT_FAILED;
  if (filter >= 1 && filter <= 3) {
    std::wstring text = filter == 1 ? HtmlPage(title, HtmlTable()) : filter == 2 ? Text(L"") : Csv(L"");
    ok = WriteBytes(path, z4::listexport::Utf16LeWithBom(text));
  } else if (filter == 5) {
    // Without samples no file is created, and the export is reported as failed.
    HDC emf = m_count ? ::CreateEnhMetaFileW(nullptr, path.c_str(), nullptr, nullptr) : nullptr;
    if (emf) {
      DrawToMetafile(emf, 120);
      HENHMETAFILE meta = ::CloseEnhMetaFile(emf);
      ok = meta != nullptr;
      // Releases only the handle; the finished file stays on disk.
      if (meta) ::DeleteEnhMetaFile(meta);
    }
  } else {
    auto encoders = ImageEncoders();
    // Filter 6 gives index 1, so the encoder at 0 is not offered here. For filter 4 the index is
    // meaningless and is not used.
    size_t index = size_t(filter - kFirstEncoderFilter + 1);
    bool known = filter == 4 || (filter >= kFirstEncoderFilter && index < encoders.size());
    HBITMAP bmp = known ? RenderBitmap(0) : nullptr;
    // There were samples but no bitmap, so the user is told about the size and not just that the
    // export failed.
    if (known && m_count && !bmp) error = IDS_MEAS_DIAGRAM_TOO_LARGE;
    if (bmp) {
      ok = filter == 4 ? SaveBitmapAsBmp(bmp, path.c_str()) != FALSE
                       : SaveWithEncoder(bmp, encoders[index], path);
      ::DeleteObject(bmp);
    }
  }
  if (!ok && m_reportError) m_reportError(m_hWnd, error);
  return ok;
}

// ---- window ----

void CMessView::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  int bw = m_geometry.totalWidth, bh = m_geometry.totalHeight;
  // A smaller diagram is centred, a larger one shifted by the scroll position: 600 wide in 800
  // gives 100. The offset is kept, since the mouse handlers and MoveCursorTo need it to convert
  // coordinates.
  m_offset.x = c.right > bw ? (c.right - bw) / 2 : -::GetScrollPos(m_hWnd, SB_HORZ);
  m_offset.y = c.bottom > bh ? (c.bottom - bh) / 2 : -::GetScrollPos(m_hWnd, SB_VERT);
  // Begins as the whole client area and loses the part the bitmap covers. Only the rest is painted
  // white, so no pixel is painted twice and the diagram does not flicker.
  HRGN rest = ::CreateRectRgnIndirect(&c);
  if (m_bitmap) {
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem, m_bitmap);
    ::BitBlt(dc, m_offset.x, m_offset.y, bw, bh, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    if (m_cursor >= 0 && m_cursor < int(m_count)) {
      const Geometry& g = m_geometry;
      ::PatBlt(dc, m_offset.x + g.data.left + m_cursor * g.xs, m_offset.y + g.data.top, g.xs,
               g.cursorBottom - g.data.top, DSTINVERT);
    }
    HRGN drawn = ::CreateRectRgn(m_offset.x, m_offset.y, m_offset.x + bw, m_offset.y + bh);
    ::CombineRgn(rest, rest, drawn, RGN_DIFF);
    ::DeleteObject(drawn);
  }
  HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
  ::FillRgn(dc, rest, white);
  ::DeleteObject(white);
  ::DeleteObject(rest);
  ::EndPaint(m_hWnd, &ps);
}

// Renews just the parts of the bitmap that depend on the cursor, and leaves the curves alone.
void CMessView::MoveCursorTo(int sample) {
  if (sample == m_cursor) return;
  int old = m_cursor;
  const Geometry& g = m_geometry;
  auto invalidate = [&](int l, int t, int r, int b) {
    if (!m_hWnd) return;
    RECT rc{l + m_offset.x, t + m_offset.y, r + m_offset.x, b + m_offset.y};
    ::InvalidateRect(m_hWnd, &rc, FALSE);
  };
  m_cursor = sample;
  if (m_bitmap) {
    HDC mem = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldBmp = ::SelectObject(mem, m_bitmap);
    HGDIOBJ oldFont = ::SelectObject(mem, m_font);
    Samples s = SamplesOf();
    auto phaseAt = [&](int i) { return i >= 0 && i < int(m_count) ? PhaseOf(s.at(uint32_t(i))) : -1; };
    auto eventAt = [&](int i, int e) { return i >= 0 && i < int(m_count) && EventOf(s.at(uint32_t(i)), e); };
    for (int i = 0; i < 8; ++i) DrawLegendItem(mem, i, false, m_cursor);
    // The row of the old position must lose its highlight and the new one gain it. If both are the
    // same row, its duration is simply written again.
    for (int p : {phaseAt(old), phaseAt(m_cursor)})
      if (p >= 0 && p < g.phaseRows) DrawRowLabel(mem, false, p, m_cursor);
    for (int e = 0; e < kEvents; ++e)
      if (eventAt(old, e) || eventAt(m_cursor, e)) DrawRowLabel(mem, true, e, m_cursor);
    ::SelectObject(mem, oldFont);
    ::SelectObject(mem, oldBmp);
    ::DeleteDC(mem);
  }
  invalidate(g.legendX, g.legendY, g.legendX + g.legendItemWidth, g.LegendItem(7).bottom + 2);
  invalidate(g.plot.left, g.phaseTop, g.xOrigin, g.eventBottom);
  invalidate(g.xOrigin + g.dataWidth, g.phaseTop, g.plot.right, g.eventBottom);
  // Both columns are repainted: the old one gets back its plain pixels, the new one is inverted.
  for (int c : {old, m_cursor})
    if (c >= 0) invalidate(g.data.left + c * g.xs, g.data.top, g.data.left + (c + 1) * g.xs, g.cursorBottom);
}

void CMessView::OnMouseMove(UINT, CPoint point) {
  if (!::IsWindowEnabled(m_hWnd)) return;
  HWND focus = ::GetFocus();
  bool reached = false;
  // The cursor follows the mouse only if the focus is on this view, on one of its parents, or on a
  // window that comes before one of these in the order of siblings.
  for (HWND w = m_hWnd; w && !reached; w = ::GetParent(w))
    for (HWND s = w; s && !reached; s = ::GetWindow(s, GW_HWNDPREV)) reached = s == focus;
  if (!reached) return;
  int x = point.x - m_offset.x, y = point.y - m_offset.y;
  const Geometry& g = m_geometry;
  if (!g.plot.Contains(x, y)) return;
  int sample = g.SampleAt(x, m_count);
  if (sample != m_cursor && y >= g.data.top && y < g.cursorBottom) MoveCursorTo(sample);
}

void CMessView::OnLButtonDown(UINT, CPoint point) {
  ::SetFocus(m_hWnd);
  int x = point.x - m_offset.x, y = point.y - m_offset.y;
  const Geometry& g = m_geometry;
  for (int i = 0; i < kChannels; ++i) {
    Rect item = g.LegendItem(i);
    if (!item.Contains(x, y)) continue;
    m_focusItem = i;
    // Must match the box DrawLegendItem draws: 2 pixels in from the item and as wide as the text
    // is high.
    Rect box{item.left + 2, item.top + 2, item.left + 2 + g.tmH, item.top + 2 + g.tmH};
    bool inBox = box.Contains(x, y);
    // A click on the box shows or hides the curve, one beside it selects the channel.
    if ((i != m_selected || inBox) && ChannelAvailable(m_flags, i)) {
      if (inBox)
        m_visible[i] = !m_visible[i];
      else
        m_selected = i;
    }
    RedrawAll();
    return;
  }
  if (g.plot.Contains(x, y)) {
    // Each click on the plot moves on from steps to lines to smooth and back to steps, for all
    // diagrams; another one shows it when it is next drawn.
    SetCurveStyle(g_curveStyle + 1);
    RedrawAll();
  }
}

BOOL CMessView::OnMouseWheel(UINT flags, short delta, CPoint) {
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  bool ctrl = flags & MK_CONTROL;
  UINT code = delta > 0 ? (ctrl ? SB_PAGEUP : SB_LINEUP) : (ctrl ? SB_PAGEDOWN : SB_LINEDOWN);
  // The limit matters when the system is set to scroll by pages, which is reported as a huge
  // number of lines.
  for (UINT i = 0; i < lines && i < 100; ++i) ::PostMessageW(m_hWnd, WM_VSCROLL, code, 0);
  return TRUE;
}

void CMessView::Scroll(int bar, UINT code, int track) {
  SCROLLINFO si{sizeof si, SIF_ALL};
  if (!::GetScrollInfo(m_hWnd, bar, &si)) return;
  // The last position still fills the page: a range of 0 to 1199 with a page of 1000 ends at 200.
  // Page steps move by half a page.
  int pos = si.nPos, half = int(si.nPage) / 2, maxPos = std::max(si.nMin, si.nMax - int(si.nPage) + 1);
  switch (code) {
    case SB_LINEUP:
      pos = std::max(pos - 1, si.nMin);
      break;
    case SB_LINEDOWN:
      pos = std::min(pos + 1, maxPos);
      break;
    case SB_PAGEUP:
      pos = std::max(pos - half, si.nMin);
      break;
    case SB_PAGEDOWN:
      pos = std::min(pos + half, maxPos);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      pos = track;
      break;
    case SB_TOP:
      pos = si.nMin;
      break;
    case SB_BOTTOM:
      pos = maxPos;
      break;
    default:
      return;
  }
  if (pos == si.nPos) return;
  // The contents move against the scroll position, hence old minus new.
  int diff = si.nPos - pos;
  si.fMask = SIF_POS;
  si.nPos = pos;
  ::SetScrollInfo(m_hWnd, bar, &si, TRUE);
  if (bar == SB_HORZ)
    ::ScrollWindow(m_hWnd, diff, 0, nullptr, nullptr);
  else
    ::ScrollWindow(m_hWnd, 0, diff, nullptr, nullptr);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMessView::OnHScroll(UINT code, UINT pos, CWnd*) {
  Scroll(SB_HORZ, code, int(pos));
}
void CMessView::OnVScroll(UINT code, UINT pos, CWnd*) {
  Scroll(SB_VERT, code, int(pos));
}

// Climbs through the parents until one has another tab stop to offer; if none has, the focus stays
// where it is.
void CMessView::MoveFocusOut(bool back) {
  for (HWND w = m_hWnd; w;) {
    HWND parent = ::GetParent(w);
    if (!parent) return;
    // Going back, the container itself comes before its contents, so a parent that is a tab stop
    // takes the focus.
    if (back && (::GetWindowLongW(parent, GWL_STYLE) & WS_TABSTOP)) {
      ::SetFocus(parent);
      return;
    }
    HWND next = ::GetNextDlgTabItem(parent, w, back);
    // Getting the same window back means it is the only stop on this level, so the search goes one
    // level up.
    bool wrapped = !next || next == w;
    if (!wrapped) {
      HWND edge = ::GetNextDlgTabItem(parent, nullptr, back);  // first (last) item
      (void)edge;
      ::SetFocus(next);
      return;
    }
    w = parent;
  }
}

void CMessView::OnKeyDown(UINT key, UINT, UINT) {
  bool ctrl = ::GetKeyState(VK_CONTROL) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
  DWORD style = DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE));
  bool vbar = style & WS_VSCROLL, hbar = style & WS_HSCROLL;
  auto post = [&](UINT msg, UINT code) { ::PostMessageW(m_hWnd, msg, code, 0); };
  auto highestAvailable = [&] {
    for (int c = kChannels - 1; c >= 0; --c)
      if (ChannelAvailable(m_flags, c)) return c;
    return 0;
  };
  auto focusNext = [&](bool leave) {
    ++m_focusItem;
    // Stops at the first channel the record lacks. The item returns to 0 so the legend starts from
    // the top when the focus comes back.
    if (m_focusItem >= kChannels || !ChannelAvailable(m_flags, m_focusItem)) {
      m_focusItem = 0;
      if (leave) MoveFocusOut(false);
    }
    RedrawAll();
  };
  auto focusPrev = [&](bool leave) {
    --m_focusItem;
    if (m_focusItem < 0) {
      m_focusItem = highestAvailable();
      if (leave) MoveFocusOut(true);
    }
    RedrawAll();
  };
  switch (key) {
    case VK_TAB:
      if (shift)
        focusPrev(true);
      else
        focusNext(true);
      return;
    case VK_RETURN:
      if (m_focusItem >= 0 && ChannelAvailable(m_flags, m_focusItem)) {
        m_selected = m_focusItem;
        // Selecting by Enter also shows the curve, while Space only switches it on or off.
        m_visible[m_focusItem] = 1;
        RedrawAll();
      }
      return;
    case VK_SPACE:
      if (m_focusItem >= 0 && ChannelAvailable(m_flags, m_focusItem)) {
        m_visible[m_focusItem] = !m_visible[m_focusItem];
        RedrawAll();
      }
      return;
    case VK_ESCAPE:
      // Inside the measurement window the parent is the tab control, which reports the key as
      // TCN_KEYDOWN, and that window then decides whether to close.
      if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageW(parent, WM_KEYDOWN, VK_ESCAPE, 0);
      return;
    case VK_PRIOR:
    case VK_NEXT:
      if (vbar)
        post(WM_VSCROLL,
             ctrl ? (key == VK_PRIOR ? SB_TOP : SB_BOTTOM) : (key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN));
      return;
    case VK_HOME:
    case VK_END:
      if (ctrl && vbar)
        post(WM_VSCROLL, key == VK_HOME ? SB_TOP : SB_BOTTOM);
      else if (!ctrl && hbar)
        post(WM_HSCROLL, key == VK_HOME ? SB_LEFT : SB_RIGHT);
      return;
    case VK_LEFT:
    case VK_RIGHT:
      if (ctrl) {
        // Ctrl+Left sends the samples before the cursor, Ctrl+Right those from it to the end: with
        // the cursor at 40 of 100 the ranges are 0 to 40 and 40 to 100. The list's owner cuts them
        // and loads the record again.
        if (m_count && m_cursor >= 0 && m_cursor < int(m_count)) {
          HWND parent = ::GetParent(m_hWnd);
          HWND grand = parent ? ::GetParent(parent) : nullptr;
          if (grand)
            ::PostMessageW(grand, WM_CUT_SAMPLES, key == VK_LEFT ? 0 : WPARAM(m_cursor),
                           key == VK_LEFT ? LPARAM(m_cursor) : LPARAM(m_count));
        }
      } else if (hbar) {
        post(WM_HSCROLL, key == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT);
      }
      return;
    case VK_UP:
    case VK_DOWN:
      // The arrow keys scroll while there is a vertical bar. Otherwise they move through the
      // legend and, unlike Tab, do not leave the view at its ends.
      if (vbar)
        post(WM_VSCROLL,
             ctrl ? (key == VK_UP ? SB_PAGEUP : SB_PAGEDOWN) : (key == VK_UP ? SB_LINEUP : SB_LINEDOWN));
      else if (key == VK_UP)
        focusPrev(false);
      else
        focusNext(false);
      return;
    case 'E':
      if (ctrl) Export();
      return;
    default:
      Default();
  }
}

void CMessView::OnSetFocus(CWnd*) {
  if (!m_count) {
    // An empty diagram has nothing to operate, so the focus moves on.
    MoveFocusOut(false);
    return;
  }
  // Entering with Shift down starts at the last available channel, otherwise at the first. An item
  // already focused is kept.
  if (m_focusItem < 0)
    m_focusItem = ::GetKeyState(VK_SHIFT) < 0 ? [&] {
    for (int c = kChannels - 1; c >= 0; --c)
      if (ChannelAvailable(m_flags, c)) return c;
    return 0;
  }() : 0;
  RedrawAll();
}

void CMessView::OnKillFocus(CWnd*) {
  // The legend draws its focus frame only while this window has the focus, so a redraw removes it.
  RedrawAll();
}

LRESULT CMessView::OnSettingsChange(WPARAM, LPARAM) {
  MakeFonts(0);
  // Forces a complete fit with the new font, language and units, even if the scales come out the
  // same.
  m_ys = 0;
  PostMessageW(WM_SIZE, 0, 0);
  return 0;
}
