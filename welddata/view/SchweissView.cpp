#include "welddata/view/SchweissView.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "classlib/window/FileDialog.h"
#include "foundation/datafile/CheckedDataFile.h"
#include "foundation/imaging/DibWriter.h"
#include "foundation/listexport/Utf16File.h"
#include "foundation/lists/ListHost.h"
#include "foundation/profile/ProfileKeys.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/ControlSubclasses.h"
#include "foundation/ui/DrawHelpers.h"
#include "resources/ids/filecommands.h"
#include "resources/ids/measure.h"
#include "welddata/layout/CellLook.h"
#include "welddata/layout/SheetExport.h"
#include "welddata/layout/ViewPlacement.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/object/WeldStatus.h"
#include "welddata/texts/WeldTexts.h"
#include "welddata/view/ImageEncoders.h"

namespace {

z4::CProfile* g_exportProfile = nullptr;

// The program's own folder, with its final backslash.
std::wstring ProgramFolder() {
  wchar_t module[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path = module;
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

UINT g_settingsMessage = ::RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");

constexpr UINT kEditorId = 999;  // the in-place editor's control id
constexpr UINT kCopy = 57634, kCut = 57635, kPaste = 57637, kUndo = 57643, kRedo = 57644, kHelp = 57670;
constexpr int kFontSizeStep = 10;  // tenths of a point per Ctrl+numeric plus / minus
constexpr DWORD kPartFileTag = kCheckedTagPart;
constexpr int kFirstEncoderFilter = 7;
constexpr unsigned kNotPastedText = 64036;  // "The clipboard holds no welding record ..."

// Every file of the export is written beside its name and moved in, so
// that a failed or cut-off write never leaves a part of a file in its place.
std::wstring BesideName(const std::wstring& path) {
  return path + L".tmp";
}

bool MoveIn(const std::wstring& written, const std::wstring& path, bool ok) {
  if (ok && MoveFileExW(written.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(written.c_str());
  return false;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  return WriteCheckedFile(path.c_str(), reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()),
                          kCheckedNoTrailer) != FALSE;
}

// A filter list of the string table (the language library's, else the
// program's own), its final "|" removed so that the lists join.
std::wstring FilterText(UINT id) {
  CString loaded = LoadResString(id);
  std::wstring text(loaded.GetString(), size_t(loaded.GetLength()));
  if (!text.empty() && text.back() == L'|') text.pop_back();
  return text;
}

// The save dialog's file types, "|"-separated and ended by "||".
std::wstring SaveFilters() {
  // The position of an entry decides the format written: the part file, the
  // three text formats, the bitmap and the metafile, then every picture
  // encoder but the first (the bitmap, offered above).
  std::wstring filters =
      FilterText(IDS_BINARY_FILTER) + FilterText(IDS_MEAS_TABLE_FILTER) + FilterText(IDS_MEAS_PICTURE_FILTER);
  const std::vector<ImageEncoder> encoders = ImageEncoders();
  for (size_t i = 1; i < encoders.size(); ++i)
    filters +=
        encoders[i].description + L" (" + encoders[i].extensions + L")|" + encoders[i].extensions + L"|";
  filters += L"|";
  return filters;
}

// The name follows the type chosen, and the type the extension typed.
bool ChooseWithDialog(HWND owner, std::wstring& path, int& filterIndex) {
  const std::wstring filters = SaveFilters();
  CString extension = LoadResString(IDS_BINARY_EXTENSION);
  // A new file name is the usual case: no "file must exist".
  CFileDialog dialog(FALSE, extension.IsEmpty() ? nullptr : extension.GetString(), path.c_str(),
                     OFN_LONGNAMES | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                     filters.c_str(), CWnd::FromHandle(owner));
  dialog.m_ofn.nFilterIndex = DWORD(filterIndex > 0 ? filterIndex : 1);
  if (dialog.DoModal() != IDOK) return false;
  path = dialog.GetPathName().GetString();
  filterIndex = int(dialog.m_ofn.nFilterIndex);
  return true;
}

constexpr UINT kGestureMessage = 0x0119;  // WM_GESTURE

// The system's gesture-animation setting, read once per process: with it a
// press in the view only takes the focus (touch input pans by itself).
bool GestureAnimation() {
  static const bool enabled = [] {
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\GESTUREANIMATION", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return false;
    const bool read = RegQueryValueExW(key, L"Enabled", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                       &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && type == REG_DWORD && value != 0;
  }();
  return enabled;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSchweissView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_SHEET_RELAYOUT, OnRelayout)
ON_MESSAGE(WM_EDITOR_NOTIFY, OnEditorNotify)
ON_MESSAGE(kGestureMessage, OnGesture)
ON_CONTROL(CBN_SELCHANGE, kEditorId, OnEditorListChange)
ON_CONTROL(CBN_CLOSEUP, kEditorId, OnEditorListCloseUp)
ON_MESSAGE(WM_RECORD_REQUEST, OnRecordRequest)
ON_WM_CTLCOLOR()
ON_REGISTERED_MESSAGE(g_settingsMessage, OnSettingsChange)
ON_COMMAND(kCopy, OnEditCopy)
ON_COMMAND(kCut, OnEditCut)
ON_COMMAND(kPaste, OnEditPaste)
ON_COMMAND(kUndo, OnEditUndo)
ON_COMMAND(kRedo, OnEditRedo)
ON_COMMAND(kHelp, OnHelp)
ON_UPDATE_COMMAND_UI(kCopy, OnUpdateCopy)
ON_UPDATE_COMMAND_UI(kCut, OnUpdateCut)
ON_UPDATE_COMMAND_UI(kPaste, OnUpdatePaste)
ON_UPDATE_COMMAND_UI(kUndo, OnUpdateUndo)
ON_UPDATE_COMMAND_UI(kRedo, OnUpdateRedo)
END_MESSAGE_MAP()

void CSchweissView::SetExportProfile(z4::CProfile* profile) {
  g_exportProfile = profile;
}

CSchweissView::CSchweissView()
    : m_sheet(&m_host),
      m_painter(m_sheet),
      m_partFormat(::RegisterClipboardFormatW(kPartClipboardFormat)),
      m_chooseSave(ChooseWithDialog) {}

CSchweissView::~CSchweissView() {
  if (m_editor) m_editor->Destroy();
}

BOOL CSchweissView::CreateView(CWnd* parent, const RECT& rect, UINT id) {
  if (!CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, rect, parent, id)) return FALSE;
  m_host.SetOwner(m_hWnd);
  m_painter.SetOwner(m_hWnd);
  return TRUE;
}

BOOL CSchweissView::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= WS_CLIPCHILDREN | WS_TABSTOP;
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

void CSchweissView::Redraw() {
  if (!m_hWnd) return;
  UpdateScrollBars();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ::UpdateWindow(m_hWnd);
}

void CSchweissView::SetData(uint8_t* record, bool reducedProgramSet) {
  EndEdit();
  m_host.SetOwner(m_hWnd);
  m_painter.SetOwner(m_hWnd);
  m_sheet.SetData(record, reducedProgramSet);
  m_painter.Invalidate();
  Redraw();
}

bool CSchweissView::SetDeviceData(const uint8_t* block) {
  EndEdit();
  if (!block) return false;
  m_sheet.SetDeviceData(block);
  m_painter.Invalidate();
  Redraw();
  return true;
}

bool CSchweissView::SetMaterialData(const MaterialDescriptor* descriptor) {
  EndEdit();
  if (!descriptor || !m_sheet.SetMaterialData(descriptor)) return false;
  m_painter.Invalidate();
  Redraw();
  return true;
}

bool CSchweissView::SetOriginal(const uint8_t* record) {
  const bool done = m_sheet.SetOriginal(record);
  m_painter.Invalidate();
  Redraw();
  return done;
}

bool CSchweissView::GetData(void* buffer, size_t size) {
  // A value being typed is part of the data.
  EndEdit();
  return buffer && m_sheet.GetData(buffer, size);
}

void CSchweissView::SetReadOnly(bool readOnly) {
  EndEdit();
  m_painter.SetReadOnly(readOnly);
  Redraw();
}

bool CSchweissView::GetGasBlock(GasEntry& entry) {
  EndEdit();
  return m_sheet.GetGasBlock(entry);
}

bool CSchweissView::GetMaterialBlock(MaterialDescriptor& d, int& index) {
  EndEdit();
  if (!IsPartKind(m_sheet.Kind()) && m_sheet.Kind() != kKindMaterial) return false;
  m_sheet.GetMaterialBlock(d, index);
  return true;
}

bool CSchweissView::SetGas(const GasEntry& entry) {
  EndEdit();
  if (!m_sheet.SetGas(entry)) return false;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return true;
}

bool CSchweissView::SetMaterial(const MaterialDescriptor& d, int index) {
  EndEdit();
  if (!m_sheet.SetMaterial(d, index)) return false;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return true;
}

std::wstring CSchweissView::GetHtml() {
  EndEdit();
  m_painter.GetSheetSize();  // the tables follow the laid-out grid
  return SheetHtml(m_sheet);
}

std::wstring CSchweissView::WriteCsv(const std::wstring& prefix) {
  EndEdit();
  m_painter.GetSheetSize();
  return SheetCsv(m_sheet, prefix);
}

std::wstring CSchweissView::WriteText(const std::wstring& prefix) {
  EndEdit();
  m_painter.GetSheetSize();
  return SheetText(m_sheet, prefix);
}

bool CSchweissView::IsModified() const {
  return !WeldSettings().ReadOnlyMode() && m_sheet.IsModified();
}

POINT CSchweissView::SheetOrigin() {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  SIZE s = m_painter.GetSheetSize();
  return {viewplace::Origin(client.right, s.cx, ::GetScrollPos(m_hWnd, SB_HORZ)),
          viewplace::Origin(client.bottom, s.cy, ::GetScrollPos(m_hWnd, SB_VERT))};
}

void CSchweissView::UpdateScrollBars() {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  SIZE s = m_painter.GetSheetSize();
  for (int bar : {SB_HORZ, SB_VERT}) {
    const int c = bar == SB_HORZ ? client.right : client.bottom;
    const viewplace::Axis axis = viewplace::ScrollAxis(c, bar == SB_HORZ ? s.cx : s.cy);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, axis.maximum, UINT(axis.page), 0, 0};
    if (!axis.scrolls) si.nMax = 0, si.nPage = 0;
    ::SetScrollInfo(m_hWnd, bar, &si, TRUE);
    ::ShowScrollBar(m_hWnd, bar, axis.scrolls);
  }
}

void CSchweissView::OnPaint() {
  CPaintDC paint(this);
  HDC dc = paint.GetSafeHdc();
  UpdateScrollBars();
  POINT origin = SheetOrigin();
  m_painter.Draw(dc, m_hWnd, origin.x, origin.y);
  // The rest of the client area in the sheet background.
  SIZE s = m_painter.GetSheetSize();
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  HRGN rest = ::CreateRectRgnIndirect(&client);
  HRGN sheet = ::CreateRectRgn(origin.x, origin.y, origin.x + s.cx, origin.y + s.cy);
  ::CombineRgn(rest, rest, sheet, RGN_DIFF);
  HBRUSH brush = ::CreateSolidBrush(DimColour(SheetColour::Background, m_sheet.ReadOnly()));
  ::FillRgn(dc, rest, brush);
  ::DeleteObject(brush);
  ::DeleteObject(sheet);
  ::DeleteObject(rest);
}

void CSchweissView::OnSize(UINT, int, int) {
  if (!m_layingOut) EndEdit();
  UpdateScrollBars();
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CSchweissView::Scroll(int bar, UINT code, int track) {
  SCROLLINFO si{sizeof si, SIF_ALL};
  if (!::GetScrollInfo(m_hWnd, bar, &si)) return;
  int pos = si.nPos;
  const int page = int(si.nPage);
  switch (code) {
    case SB_LINEUP:
      pos = std::max(pos - 1, si.nMin);
      break;
    case SB_LINEDOWN:
      pos = std::min(pos + 1, si.nMax);
      break;
    case SB_PAGEUP:
      pos = pos - page >= si.nMin ? pos - page : si.nMin;
      break;
    case SB_PAGEDOWN:
      pos = pos + page <= si.nMax ? pos + page : si.nMax;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      pos = track;
      break;
    case SB_TOP:
      pos = si.nMin;
      break;
    case SB_BOTTOM:
      pos = si.nMax;
      break;
    default:
      return;
  }
  if (pos == si.nPos) return;
  EndEdit();
  ::SetScrollPos(m_hWnd, bar, pos, TRUE);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CSchweissView::OnHScroll(UINT code, UINT pos, CWnd*) {
  Scroll(SB_HORZ, code, int(pos));
}
void CSchweissView::OnVScroll(UINT code, UINT pos, CWnd*) {
  Scroll(SB_VERT, code, int(pos));
}

void CSchweissView::OnKeyDown(UINT key, UINT, UINT) {
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
  DWORD style = DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE));
  const bool vbar = style & WS_VSCROLL, hbar = style & WS_HSCROLL;
  auto post = [&](UINT msg, UINT code) { ::PostMessageW(m_hWnd, msg, code, 0); };
  switch (key) {
    case VK_ESCAPE:
      ::PostMessageW(::GetParent(m_hWnd), WM_KEYDOWN, VK_ESCAPE, 0);
      break;
    case VK_PRIOR:
      if (vbar) post(WM_VSCROLL, ctrl ? SB_TOP : SB_PAGEUP);
      break;
    case VK_NEXT:
      if (vbar) post(WM_VSCROLL, ctrl ? SB_BOTTOM : SB_PAGEDOWN);
      break;
    case VK_HOME:
      if (ctrl && vbar)
        post(WM_VSCROLL, SB_TOP);
      else if (!ctrl && hbar)
        post(WM_HSCROLL, SB_TOP);
      break;
    case VK_END:
      if (ctrl && vbar)
        post(WM_VSCROLL, SB_BOTTOM);
      else if (!ctrl && hbar)
        post(WM_HSCROLL, SB_BOTTOM);
      break;
    case VK_LEFT:
      if (hbar) post(WM_HSCROLL, ctrl ? SB_PAGEUP : SB_LINEUP);
      break;
    case VK_RIGHT:
      if (hbar) post(WM_HSCROLL, ctrl ? SB_PAGEDOWN : SB_LINEDOWN);
      break;
    case VK_UP:
      if (vbar) post(WM_VSCROLL, ctrl ? SB_PAGEUP : SB_LINEUP);
      break;
    case VK_DOWN:
      if (vbar) post(WM_VSCROLL, ctrl ? SB_PAGEDOWN : SB_LINEDOWN);
      break;
    case VK_TAB: {
      const bool shift = ::GetKeyState(VK_SHIFT) < 0;
      if (Editor() && m_editedCell >= 0) {
        int next = m_sheet.NextEditCell(m_editedCell, shift ? -1 : 1);
        if (next >= 0 && (shift ? next < m_editedCell : next > m_editedCell)) {
          BeginEdit(next, false);
        } else {
          // Past the last editable cell the focus leaves the view; the
          // editor accepts its value as it loses the focus.
          TabOut(shift);
        }
      } else {
        BeginEdit(m_sheet.Selection(), false);
      }
      break;
    }
    case 'E':
      if (ctrl) {
        SaveToFile();
        break;
      }
      [[fallthrough]];
    default:
      if (ctrl && (key == VK_ADD || key == VK_SUBTRACT)) {
        // The application changes the size and tells every window, this
        // one included, with the settings message.
        lists::ChangeFontSize(key == VK_ADD ? kFontSizeStep : -kFontSizeStep);
        break;
      }
      if (key != VK_CONTROL && key != VK_SHIFT && !Editor()) BeginEdit(m_sheet.Selection(), false);
      break;
  }
}

BOOL CSchweissView::OnMouseWheel(UINT flags, short delta, CPoint point) {
  const int n = delta / 120;
  if (n == 0) return TRUE;
  if (flags & MK_CONTROL) {
    Zoom(n, POINT{point.x, point.y});
    return TRUE;
  }
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const int distance = int(KitFontSize() / 10 * int(lines) * n);
  DWORD style = DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE));
  const int bar = (flags & MK_SHIFT) && (style & WS_HSCROLL) ? SB_HORZ : SB_VERT;
  if (bar == SB_VERT && !(style & WS_VSCROLL)) return TRUE;
  ::SetScrollPos(m_hWnd, bar, ::GetScrollPos(m_hWnd, bar) - distance, TRUE);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return TRUE;
}

void CSchweissView::Zoom(int notches, POINT screen) {
  POINT p = screen;
  ::ScreenToClient(m_hWnd, &p);
  const POINT origin = SheetOrigin();
  const SIZE before = m_painter.GetSheetSize();
  const POINT offset{p.x - origin.x, p.y - origin.y};
  // Only a point inside the sheet zooms, and only then the editor closes.
  if (offset.x < 0 || offset.y < 0 || offset.x >= before.cx || offset.y >= before.cy) return;
  EndEdit();
  SetUiScale(viewplace::ZoomedScale(GetUiScale(), notches));
  m_painter.ResetFonts();
  UpdateScrollBars();
  // The sheet point under the mouse stays under the mouse.
  const SIZE after = m_painter.GetSheetSize();
  if (before.cx > 0 && before.cy > 0) {
    ::SetScrollPos(m_hWnd, SB_HORZ, RoundHalfAway(double(offset.x) * after.cx / before.cx - p.x), TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, RoundHalfAway(double(offset.y) * after.cy / before.cy - p.y), TRUE);
  }
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CSchweissView::OnRelayout(WPARAM wp, LPARAM lp) {
  if (wp == 1) {
    if (!BeginEdit(int(lp), false)) EndEdit();
    return 0;
  }
  // Asked for by the sheet once a change of its cells was done (posted, so
  // never from inside the change): a new layout, and a running editor goes
  // with its cell.
  m_painter.Invalidate();
  m_layingOut = true;
  UpdateScrollBars();
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  // Painted at once: the editor takes its place from the drawn sheet.
  ::UpdateWindow(m_hWnd);
  m_layingOut = false;
  if (Editor() && m_editedCell >= 0) FollowEditedCell();
  return 0;
}

int CSchweissView::FindEditedCell() const {
  const auto& cells = m_sheet.Cells();
  auto same = [&](int i) {
    const DispRect& c = cells[size_t(i)];
    return c.kind == m_editedKey.kind && c.offset == m_editedKey.offset && c.caption == m_editedKey.caption;
  };
  if (m_editedCell >= 0 && m_editedCell < int(cells.size()) && same(m_editedCell)) return m_editedCell;
  for (int i = 0; i < int(cells.size()); ++i)
    if (same(i) && (cells[size_t(i)].state & State::Editable)) return i;
  return -1;
}

void CSchweissView::FollowEditedCell() {
  const int cell = FindEditedCell();
  if (cell < 0) {
    // The sheet has the cell no more (another kind's cells): the editor
    // closes without handing its value to a cell that is not its own. Its
    // live values are in the record already and become one undo step.
    m_editedCell = -1;
    m_editor->Destroy();
    m_sheet.NotifyUndo();
    ::UpdateWindow(m_hWnd);
    return;
  }
  m_editedCell = cell;
  m_pressedCell = cell;
  RECT r;
  if (!m_painter.GetCellRect(cell, &r) || (ScrollIntoView(r) && !m_painter.GetCellRect(cell, &r))) {
    // Hidden or no longer editable: closed, as a scroll closes it.
    EndEdit();
    return;
  }
  m_editor->MoveTo(RECT{r.left + 4, r.top + 3, r.right - 4, r.bottom - 3});
}

void CSchweissView::ClearHighlight() {
  InvalidateCell(m_highlightedCell);
  m_highlightedCell = -1;
  m_painter.SelectCell(-1);
}

namespace {

struct TabSearch {
  HWND wnd;
  int index = 0, found = -1;
};

BOOL CALLBACK CountToWindow(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<TabSearch*>(lp);
  if (h == s->wnd) {
    s->found = s->index;
    return FALSE;
  }
  ++s->index;
  return TRUE;
}

// A window's place in the pre-order of the descendants of an ancestor (the
// order of EnumChildWindows, which is the dialog tab order's); -1 outside.
int TabPosition(HWND ancestor, HWND wnd) {
  TabSearch search{wnd};
  ::EnumChildWindows(ancestor, CountToWindow, LPARAM(&search));
  return search.found;
}

}  // namespace

void CSchweissView::TabOut(bool backwards) {
  HWND target = nullptr;
  HWND current = m_hWnd;
  // From the view through each ancestor up to the top-level window.
  while (!target && (::GetWindowLongW(current, GWL_STYLE) & WS_CHILD)) {
    HWND ancestor = ::GetParent(current);
    if (!ancestor) break;
    // A top-level window's WS_TABSTOP bit is its maximize box: only a child
    // ancestor is a tab stop here (the top-level window comes last).
    const DWORD style = DWORD(::GetWindowLongW(ancestor, GWL_STYLE));
    if (backwards && (style & WS_CHILD) && (style & WS_TABSTOP)) {
      target = ancestor;
      break;
    }
    HWND next = ::GetNextDlgTabItem(ancestor, current, backwards);
    // Another window than the one left and not reached by wrapping round
    // the ancestor's tab order (nor one inside the part already left).
    if (next && next != current && next != m_hWnd && !::IsChild(current, next)) {
      const int from = TabPosition(ancestor, current), to = TabPosition(ancestor, next);
      if (from >= 0 && to >= 0 && (backwards ? to < from : to > from)) target = next;
    }
    current = ancestor;
  }
  if (!target) {
    HWND top = ::GetAncestor(m_hWnd, GA_ROOT);
    if (top && (::GetWindowLongW(top, GWL_STYLE) & WS_TABSTOP)) target = top;
  }
  if (!target) return;
  ClearHighlight();
  ::SetFocus(target);
}

bool CSchweissView::BeginEdit(int cell, bool toggle) {
  if (cell < 0) {
    DWORD pos = ::GetMessagePos();
    POINT p{short(LOWORD(pos)), short(HIWORD(pos))};
    ::ScreenToClient(m_hWnd, &p);
    cell = m_painter.HitTest(p);
    if (cell < 0) return false;
  }
  EndEdit();
  m_painter.GetSheetSize();
  RECT r;
  if (!m_painter.GetCellRect(cell, &r)) return false;
  if (ScrollIntoView(r) && !m_painter.GetCellRect(cell, &r)) return false;
  if (!m_sheet.GetEditInfo(cell, m_descriptor, toggle)) {
    Redraw();
    return true;
  }
  ClearHighlight();
  m_descriptor.rect = {r.left + 4, r.top + 3, r.right - 4, r.bottom - 3};
  // The editor looks like its cell: the cell's colours (a heading's for the
  // name line and heading bits) and the font the cell is drawn in.
  const CellLook look = PrepareCell(m_sheet.Cells()[size_t(cell)], m_sheet.ReadOnly());
  m_descriptor.textColour = look.textColour;
  m_descriptor.backgroundColour = look.background;
  m_descriptor.font = reinterpret_cast<uintptr_t>(m_painter.Font(look.fontSlot));
  m_editor = std::make_unique<CDynCtrl>();
  m_editedCell = cell;
  m_pressedCell = cell;
  {
    const DispRect& c = m_sheet.Cells()[size_t(cell)];
    m_editedKey = {c.kind, c.offset, c.caption};
  }
  if (!m_editor->CreateFromDescriptor(m_hWnd, kEditorId, &m_descriptor)) {
    m_editedCell = -1;
    return false;
  }
  return true;
}

bool CSchweissView::ScrollIntoView(const RECT& r) {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  auto shift = [](LONG low, LONG high, LONG extent) -> int {
    if (low < 0) return int(low);
    if (high > extent) return int(std::min<LONG>(high - extent, low));
    return 0;
  };
  const int dx = shift(r.left, r.right, client.right), dy = shift(r.top, r.bottom, client.bottom);
  if (dx == 0 && dy == 0) return false;
  if (dx) ::SetScrollPos(m_hWnd, SB_HORZ, ::GetScrollPos(m_hWnd, SB_HORZ) + dx, TRUE);
  if (dy) ::SetScrollPos(m_hWnd, SB_VERT, ::GetScrollPos(m_hWnd, SB_VERT) + dy, TRUE);
  // Painted at once: the editor takes its place from the drawn sheet.
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::UpdateWindow(m_hWnd);
  return true;
}

bool CSchweissView::EndEdit() {
  if (!Editor()) {
    m_editedCell = -1;
    return false;
  }
  m_editor->Destroy();
  m_editedCell = -1;
  return true;
}

LRESULT CSchweissView::OnEditorNotify(WPARAM wp, LPARAM) {
  if (m_editedCell < 0 || !m_editor) return 0;
  // A live step may have shown another kind's cells (a process chosen):
  // the edited cell is looked up among them before its value is applied.
  const int cell = FindEditedCell();
  if (wp == kEditorEnded) {
    m_editedCell = -1;
    if (m_editor->EndState() == kEndCancelled) {
      m_sheet.CancelEdit();
    } else if (cell < 0) {
      m_sheet.NotifyUndo();
    } else if (!m_sheet.ApplyEdit(cell, m_descriptor, true)) {
      // A refused value: the editor opens again on the same cell.
      ::PostMessageW(m_hWnd, WM_SHEET_RELAYOUT, 1, cell);
    }
    ::UpdateWindow(m_hWnd);
  } else if (wp == kEditorValueChanged && cell >= 0) {
    // Dependent cells follow while typing. A step that changes which cells
    // show asks for a new layout afterwards (posted): the editor stays.
    m_editedCell = cell;
    m_sheet.ApplyEdit(cell, m_descriptor, false, false);
    const int now = FindEditedCell();
    if (now >= 0) m_editedCell = now;
    ::UpdateWindow(m_hWnd);
  }
  return 0;
}

HBRUSH CSchweissView::OnCtlColor(CDC* dc, CWnd* control, UINT code) {
  // Only the in-place editor's windows are children of the view.
  if (Editor() && dc) return m_editor->Colour(dc->GetSafeHdc());
  return CWnd::OnCtlColor(dc, control, code);
}

LRESULT CSchweissView::OnRecordRequest(WPARAM code, LPARAM lp) {
  if (code == kRequestEditorText && lp && Editor()) {
    m_editor->ReplaceSel(reinterpret_cast<const wchar_t*>(lp));
  }
  return 0;
}

LRESULT CSchweissView::OnGesture(WPARAM, LPARAM gestureInfo) {
  // A handled gesture's information is freed by its handler, else it stays
  // allocated; systems before touch input have no such call.
  using CloseInfo = BOOL(WINAPI*)(HANDLE);
  static const auto close = reinterpret_cast<CloseInfo>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "CloseGestureInfoHandle")));
  if (close && gestureInfo) close(reinterpret_cast<HANDLE>(gestureInfo));
  return 0;
}

void CSchweissView::OnLButtonDown(UINT, CPoint point) {
  ::SetFocus(m_hWnd);
  if (GestureAnimation()) return;
  EndEdit();
  ::SetCapture(m_hWnd);
  ::QueryPerformanceCounter(&m_pressTime);
  m_pressedCell = m_painter.HitTest(POINT{point.x, point.y});
  m_panning = true;
  m_anchor = {::GetScrollPos(m_hWnd, SB_HORZ) + point.x, ::GetScrollPos(m_hWnd, SB_VERT) + point.y};
}

void CSchweissView::OnMouseMove(UINT, CPoint point) {
  if (m_panning && ::GetCapture() == m_hWnd) {
    ::SetScrollPos(m_hWnd, SB_HORZ, m_anchor.x - point.x, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, m_anchor.y - point.y, TRUE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return;
  }
  if (!::IsWindowEnabled(m_hWnd)) return;
  // The editable cell under the mouse is highlighted while the focus is in
  // the view or before it in the tab order.
  const int cell = IsFocusAtOrBefore(m_hWnd) ? m_painter.HitTest(POINT{point.x, point.y}) : -1;
  if (cell == m_highlightedCell && cell == m_sheet.Selection()) return;
  InvalidateCell(m_highlightedCell);
  m_painter.SelectCell(cell);
  m_highlightedCell = cell;
  InvalidateCell(cell);
}

void CSchweissView::InvalidateCell(int cell) {
  RECT r;
  if (cell >= 0 && m_painter.GetCellRect(cell, &r)) ::InvalidateRect(m_hWnd, &r, FALSE);
}

void CSchweissView::OnHelp() {
  lists::OpenHelpTopic(L"3.7");
}

void CSchweissView::OnLButtonUp(UINT, CPoint point) {
  if (::GetCapture() != m_hWnd) return;
  ::ReleaseCapture();
  m_panning = false;
  LARGE_INTEGER now, frequency;
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&frequency);
  const double ms = double(now.QuadPart - m_pressTime.QuadPart) * 1000.0 / double(frequency.QuadPart);
  // A short press edits the cell, a longer one only panned.
  if (ms < 250 && m_pressedCell >= 0 && m_painter.HitTest(POINT{point.x, point.y}) == m_pressedCell)
    BeginEdit(m_pressedCell, true);
}

LRESULT CSchweissView::OnSettingsChange(WPARAM, LPARAM) {
  // The units or the group display may have changed: read them again.
  WeldSettings().Refresh();
  m_sheet.ReloadSettings();
  m_painter.ResetFonts();
  ::PostMessageW(m_hWnd, WM_SIZE, 0, 0);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 1;
}

bool CSchweissView::CanCopy() const {
  if (m_editor && m_editor->Running()) return LOWORD(m_editor->GetSel()) != HIWORD(m_editor->GetSel());
  return IsPartKind(m_sheet.Kind());
}

bool CSchweissView::CanCut() const {
  return m_editor && m_editor->Running() && LOWORD(m_editor->GetSel()) != HIWORD(m_editor->GetSel());
}

bool CSchweissView::CanPaste() const {
  if (m_editor && m_editor->Running())
    return ::IsClipboardFormatAvailable(CF_TEXT) || ::IsClipboardFormatAvailable(CF_OEMTEXT);
  return ::IsClipboardFormatAvailable(m_partFormat) && !m_sheet.ReadOnly() && IsPartKind(m_sheet.Kind());
}

void CSchweissView::OnEditCopy() {
  if (Editor()) {
    m_editor->Copy();
    return;
  }
  if (!CanCopy() || !::OpenClipboard(m_hWnd)) return;
  ::EmptyClipboard();
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, kRecordSize);
  if (mem) {
    void* p = ::GlobalLock(mem);
    m_sheet.GetData(p, kRecordSize);
    ::GlobalUnlock(mem);
    if (!::SetClipboardData(m_partFormat, mem)) ::GlobalFree(mem);
  }
  ::CloseClipboard();
}

void CSchweissView::OnEditCut() {
  if (Editor()) m_editor->Cut();
}

void CSchweissView::OnEditPaste() {
  if (Editor()) {
    m_editor->Paste();
    return;
  }
  if (!CanPaste() || !::OpenClipboard(m_hWnd)) return;
  uint8_t record[kRecordSize];
  bool have = false;
  if (HANDLE mem = ::GetClipboardData(m_partFormat)) {
    // A block shorter than a record is refused, never read past.
    if (::GlobalSize(mem) >= SIZE_T(kRecordSize)) {
      if (const void* p = ::GlobalLock(mem)) {
        memcpy(record, p, kRecordSize);
        have = true;
        ::GlobalUnlock(mem);
      }
    }
  }
  ::CloseClipboard();
  if (!have) return;
  // The pasted part is an edit: normalized, marked against the record it
  // replaces, and Undo brings that record back. A block that is no record
  // (byte 14 of 11 or more) is refused.
  if (!m_sheet.Paste(record)) {
    if (IWeldStatus* status = WeldStatus())
      status->FlashError(FormatWeldText(kNotPastedText, record[Off::Process]));
    ::MessageBeep(MB_OK);
    return;
  }
  m_painter.Invalidate();
  Redraw();
}

void CSchweissView::OnEditUndo() {
  if (Editor() && m_editor->CanUndo()) {
    m_editor->Undo();
    return;
  }
  EndEdit();
  if (m_sheet.Undo()) Redraw();
}

void CSchweissView::OnEditRedo() {
  if (!m_sheet.CanRedo()) return;
  EndEdit();
  if (m_sheet.Redo()) Redraw();
}

void CSchweissView::OnUpdateCopy(CCmdUI* ui) {
  ui->Enable(CanCopy());
}
void CSchweissView::OnUpdateCut(CCmdUI* ui) {
  ui->Enable(CanCut());
}
void CSchweissView::OnUpdatePaste(CCmdUI* ui) {
  ui->Enable(CanPaste());
}
void CSchweissView::OnUpdateUndo(CCmdUI* ui) {
  ui->Enable((m_editor && m_editor->CanUndo()) || CanUndo());
}
void CSchweissView::OnUpdateRedo(CCmdUI* ui) {
  ui->Enable(CanRedo());
}

bool CSchweissView::SaveToFile() {
  // Ctrl+E reaches here without the command's rule: check it here.
  if (!CanSaveToFile() || !m_chooseSave) return false;
  EndEdit();
  std::string name;
  std::wstring path;
  if (m_sheet.GetName(name)) {
    for (wchar_t ch : WeldTexts().FromAnsi(name.data(), name.size()))
      path += wcschr(L"\\/:*?\"<>|", ch) || ch < 32 ? L'_' : ch;
    while (!path.empty() && path.back() == L' ') path.pop_back();
  }
  // The dialog starts where the last export went, with its filter.
  namespace keys = z4::profile;
  std::wstring folder =
      g_exportProfile ? g_exportProfile->GetString(keys::kSetup, keys::kLastExportPath, L"") : L"";
  if (folder.empty()) folder = ProgramFolder();
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  path = folder + path;
  int filter = g_exportProfile ? g_exportProfile->GetInt(keys::kSetup, keys::kStdFilterIndex, 1) : 1;
  if (!m_chooseSave(m_hWnd, path, filter)) return false;
  if (g_exportProfile) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos)
      g_exportProfile->WriteString(keys::kSetup, keys::kLastExportPath, path.substr(0, slash).c_str());
    g_exportProfile->WriteInt(keys::kSetup, keys::kStdFilterIndex, filter);
  }
  return WriteExport(m_sheet, m_painter, path, filter);
}

bool CSchweissView::WriteExport(SchweissDaten& sheet, CSheetPainter& painter, const std::wstring& path,
                                int filter) {
  if (sheet.Kind() >= 245) return false;
  switch (filter) {
    case 1: {
      uint8_t record[kRecordSize];
      sheet.GetData(record, kRecordSize);
      return WriteCheckedFile(path.c_str(), record, kRecordSize, kPartFileTag);
    }
    case 2:
    case 3:
    case 4: {
      painter.GetSheetSize();  // the exports follow the laid-out grid
      std::wstring text;
      if (filter == 2) {
        std::string name;
        sheet.GetName(name);
        // The name's bytes are text of the code page, like every device text.
        text = SheetHtmlPage(WeldTexts().FromAnsi(name.data(), name.size()), SheetHtml(sheet));
      } else {
        text = filter == 3 ? SheetText(sheet, L"") : SheetCsv(sheet, L"");
      }
      return WriteBytes(path, z4::listexport::Utf16LeWithBom(text));
    }
    case 5: {
      HBITMAP bmp = painter.RenderToBitmap(0);
      if (!bmp) return false;
      const std::wstring beside = BesideName(path);
      const bool ok = SaveBitmapAsBmp(bmp, beside.c_str());
      ::DeleteObject(bmp);
      return MoveIn(beside, path, ok);
    }
    case 6: {
      const std::wstring beside = BesideName(path);
      HDC emf = ::CreateEnhMetaFileW(nullptr, beside.c_str(), nullptr, nullptr);
      if (!emf) return false;
      painter.Paint(emf, 120);
      HENHMETAFILE meta = ::CloseEnhMetaFile(emf);
      if (meta) ::DeleteEnhMetaFile(meta);
      return MoveIn(beside, path, meta != nullptr);
    }
    default: {
      // The picture encoders after the first, from filter 7 on.
      const std::vector<ImageEncoder> encoders = ImageEncoders();
      const size_t index = size_t(filter - kFirstEncoderFilter + 1);
      if (filter < kFirstEncoderFilter || index >= encoders.size()) return false;
      HBITMAP bmp = painter.RenderToBitmap(0);
      if (!bmp) return false;
      const std::wstring beside = BesideName(path);
      const bool ok = SaveWithEncoder(bmp, encoders[index], beside);
      ::DeleteObject(bmp);
      return MoveIn(beside, path, ok);
    }
  }
}
