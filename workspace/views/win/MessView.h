#pragma once
// The measurement diagram: one record's samples as channel curves over time
// on a black plot, phase and event rows below and a legend with the values
// at the cursor. Everything is drawn into an off-screen bitmap; the window
// copies it and inverts the cursor column. Without a window the view still
// renders bitmaps and draws into printer or metafile contexts.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "workspace/views/measure/MeasureChannels.h"
#include "workspace/views/measure/MeasureLayout.h"

namespace z4 {
class CProfile;
}

class CMessView : public CWnd {
 public:
  static constexpr UINT WM_CUT_SAMPLES = WM_USER + 2000;  // wParam first, lParam end
  // Where an export goes (path and 1-based filter index); false when cancelled.
  using SaveChooser = std::function<bool(HWND owner, std::wstring& path, int& filterIndex)>;
  // Tells the user that a picture or table was not written (string id).
  using ErrorReporter = std::function<void(HWND owner, unsigned id)>;

  CMessView();
  ~CMessView() override;

  BOOL CreateView(CWnd* parent, UINT id);

  // A MeasureRecord of `bytes` bytes; false (view emptied) without samples
  // or when its samples run past the bytes.
  bool SetRecord(const uint8_t* record, size_t bytes);
  bool HasRecord() const { return m_count > 0; }

  // The diagram drawn for output at 1024 x 768 or more; null without a record
  // or when the bitmap cannot be made (too long a seam).
  HBITMAP RenderBitmap(int fontSize);
  SIZE PrintTo(HDC dc, int fontSize);
  bool DrawToMetafile(HDC dc, int fontSize);
  SIZE FitToWorkArea();

  std::wstring Csv(const std::wstring& prefix) const;
  std::wstring Text(const std::wstring& prefix) const;
  std::wstring HtmlTable() const;
  // The save dialog and the export; false when nothing was written.
  bool Export();
  bool WriteExport(const std::wstring& path, int filterIndex, const std::wstring& title);
  void SetSaveChooser(SaveChooser chooser) { m_chooseSave = std::move(chooser); }
  void SetErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }
  // The default file name and title of exports (the measurement window's part name).
  void SetNameSource(std::function<std::wstring()> source) { m_nameSource = std::move(source); }
  static void SetExportProfile(z4::CProfile* profile);

  // The layout as drawn last, for hit tests and the tests' positions.
  const measure::Geometry& Layout() const { return m_geometry; }
  const measure::TextMetrics& Metrics() const { return m_metrics; }
  // The layout of the last bitmap, print or metafile drawn for output.
  const measure::Geometry& OutputLayout() const { return m_outputGeometry; }
  int Cursor() const { return m_cursor; }
  void SetCursorSample(int sample) { m_cursor = sample; }
  int SelectedChannel() const { return m_selected; }
  // Shows or hides a channel's curve and chooses the channel on the y axis;
  // the bitmap is drawn again.
  void SetChannelVisible(int channel, bool visible);
  void SelectChannel(int channel);
  bool ChannelVisible(int channel) const { return m_visible[channel & 7] != 0; }
  int FocusItem() const { return m_focusItem; }
  uint16_t Flags() const { return m_flags; }
  uint32_t Count() const { return m_count; }
  HBITMAP ScreenBitmap() const { return m_bitmap; }
  POINT PaintOffset() const { return m_offset; }
  static int CurveStyle();
  static void SetCurveStyle(int style);
  // Draws the whole diagram at the current layout (for the benchmark).
  void DrawAll(HDC dc, bool output);
  // Repaints the parts a cursor move changes into the bitmap.
  void MoveCursorTo(int sample);

 protected:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CWnd* bar);
  void OnVScroll(UINT code, UINT pos, CWnd* bar);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnSetFocus(CWnd* old);
  void OnKillFocus(CWnd* next);
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTTAB; }
  LRESULT OnSettingsChange(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void MakeFonts(int fontSize);
  void ResetLayout();
  measure::Extent ExtentOf() const;
  void ApplyScales(int xs, int ys);
  void FitTo(int width, int height);
  void FitToClient();
  // The screen's fonts and layout again after drawing for output.
  void RestoreScreenLayout();
  void SetScrollBars();
  bool RebuildBitmap();
  void Scroll(int bar, UINT code, int track);
  void MoveFocusOut(bool back);
  void RedrawAll();
  measure::Samples SamplesOf() const;

  void DrawChart(HDC dc, bool output);
  void DrawYTicks(HDC dc);
  void DrawTimeAxis(HDC dc, int blockTop, int blockBottom);
  void DrawCurves(HDC dc);
  void DrawRows(HDC dc, bool events);
  void DrawRowLabel(HDC dc, bool event, int row, int cursor);
  void DrawLegend(HDC dc, bool output);
  void DrawLegendItem(HDC dc, int item, bool output, int cursor);
  int TextWidth(HDC dc, const std::wstring& text) const;

  // The record's copy.
  uint64_t m_time = 0;
  uint8_t m_part = 0, m_group = 0;
  uint16_t m_flags = 0;
  uint32_t m_count = 0;
  std::vector<uint8_t> m_samples;
  int m_maxValue = 0, m_phaseRows = 0;

  HFONT m_font = nullptr;
  measure::TextMetrics m_metrics;
  measure::Geometry m_geometry;
  measure::Geometry m_outputGeometry;
  int m_xs = 1, m_ys = 0;
  HBITMAP m_bitmap = nullptr;
  POINT m_offset{};
  int m_cursor = -1;
  int m_focusItem = -1;
  int m_selected = 0;
  uint8_t m_visible[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  bool m_settingBars = false;
  SaveChooser m_chooseSave;
  ErrorReporter m_reportError;
  std::function<std::wstring()> m_nameSource;
};
