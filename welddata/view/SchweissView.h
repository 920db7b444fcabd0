#pragma once
// The child window that shows one welding data sheet: a part record, a
// device settings block or a material descriptor. It scrolls and centres
// the sheet, zooms with Ctrl and the wheel, copies and pastes whole parts
// through the part clipboard format, offers undo and redo and exports the
// sheet to a file. Its parent (the device workspace) answers the sheet's
// record requests.
#include <functional>
#include <memory>
#include <string>

#include "classlib/window/WindowLib.h"
#include "foundation/profile/Profile.h"
#include "welddata/draw/SheetPainter.h"
#include "welddata/view/DynCtrl.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/win/WindowSheetHost.h"

// The private clipboard format of parts: exactly the 256-byte record.
constexpr const wchar_t* kPartClipboardFormat = L"Z4TOOL_Z4_PART_CLIPBOARD_FORMAT";

class CSchweissView : public CWnd {
 public:
  // Where an export goes: the chosen path and filter index (1-based);
  // false when cancelled. The default shows the save dialog.
  using SaveChooser = std::function<bool(HWND owner, std::wstring& path, int& filterIndex)>;

  CSchweissView();
  ~CSchweissView() override;

  BOOL CreateView(CWnd* parent, const RECT& rect, UINT id);

  // The workspace's operations. Those that change the shown data redraw.
  void SetData(uint8_t* record, bool reducedProgramSet = false);
  bool SetDeviceData(const uint8_t* block);
  bool SetMaterialData(const MaterialDescriptor* descriptor);
  bool GetData(void* buffer, size_t size);
  // The changed cells' tint follows a new reference at once.
  bool SetOriginal(const uint8_t* record);
  bool FreeOriginal(uint8_t* buffer) { return m_sheet.FreeOriginal(buffer); }
  bool AttachUndo(CUndoBuffer* buffer = nullptr) { return m_sheet.AttachUndo(buffer); }
  CUndoBuffer* DetachUndo() { return m_sheet.DetachUndo(); }
  bool StoreToList() { return m_sheet.StoreToList(); }
  void SetReadOnly(bool readOnly);
  // Text lines 2-4 rebuilt from the part's parameters, and the part's name;
  // a value being typed is taken first, so that its Enter cannot overwrite
  // the new text afterwards.
  bool UpdateText(int bank, int group, int part) {
    EndEdit();
    return m_sheet.UpdateText(bank, group, part);
  }
  bool SetName(const std::wstring& name) {
    EndEdit();
    return m_sheet.SetName(name);
  }
  // The shown part's gas and material, and setting them from the lists; a
  // value being typed is taken first. False when the sheet shows no block
  // that has them (GetMaterialBlock: no part and no material descriptor).
  bool GetGasBlock(GasEntry& entry);
  bool GetMaterialBlock(MaterialDescriptor& d, int& index);
  bool SetGas(const GasEntry& entry);
  bool SetMaterial(const MaterialDescriptor& d, int index);
  // The sheet's tables on the shown grid: the HTML table, and
  // the CSV and text tables with a line prefix; a value being typed first.
  std::wstring GetHtml();
  std::wstring WriteCsv(const std::wstring& prefix);
  std::wstring WriteText(const std::wstring& prefix);
  bool IsModified() const;
  bool CanPrint() const { return m_sheet.Kind() != 245; }
  bool CanSaveToFile() const { return m_sheet.Kind() < 245; }
  // Printing and pictures take a value being typed first.
  SIZE Paint(HDC dc, int fontSize) {
    EndEdit();
    return m_painter.Paint(dc, fontSize);
  }
  HBITMAP RenderToBitmap(int fontSize) {
    EndEdit();
    return m_painter.RenderToBitmap(fontSize);
  }

  // The export: the part file (checked data file, tag 2), the HTML page,
  // the text table or CSV (UTF-16 with a byte-order mark), a BMP picture or
  // an enhanced metafile, by filter index 1-6, then a picture through each
  // GDI+ encoder after the first (JPEG at quality 90). False when nothing
  // was written.
  bool SaveToFile();
  static bool WriteExport(SchweissDaten& sheet, CSheetPainter& painter, const std::wstring& path,
                          int filterIndex);
  void SetSaveChooser(SaveChooser chooser) { m_chooseSave = std::move(chooser); }
  // The profile that keeps the last export's folder and filter ("Setup"
  // "LastExportPath", "StdFilterIndex"); the application sets it at start.
  static void SetExportProfile(z4::CProfile* profile);

  // Edit commands and their enable rules.
  void OnEditCopy();
  // Cut acts only inside a running editor: the shown part itself is never
  // cut from the sheet.
  void OnEditCut();
  void OnEditPaste();
  void OnEditUndo();
  void OnEditRedo();
  bool CanCopy() const;
  bool CanCut() const;
  bool CanPaste() const;
  bool CanUndo() const { return m_sheet.CanUndo(); }
  bool CanRedo() const { return m_sheet.CanRedo(); }

  // Opens an editor on a cell (-1: the editable cell under the mouse);
  // true when done, also when a two-choice cell switched at once.
  bool BeginEdit(int cell, bool toggle);
  // Ends a running editor, which hands its value to the sheet; false when
  // none ran.
  bool EndEdit();
  int EditedCell() const { return m_editedCell; }
  int HighlightedCell() const { return m_highlightedCell; }
  CDynCtrl* Editor() { return m_editor && m_editor->Running() ? m_editor.get() : nullptr; }

  SchweissDaten& Sheet() { return m_sheet; }
  CSheetPainter& Painter() { return m_painter; }
  UINT PartFormat() const { return m_partFormat; }
  // The sheet's origin and size in the client area, as the last paint
  // placed it.
  POINT SheetOrigin();
  SIZE SheetSize() { return m_painter.GetSheetSize(); }

 protected:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CWnd* bar);
  void OnVScroll(UINT code, UINT pos, CWnd* bar);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  LRESULT OnEditorNotify(WPARAM, LPARAM);
  void OnEditorListChange() {
    if (Editor()) m_editor->OnListSelectionChange();
  }
  void OnEditorListCloseUp() {
    if (Editor()) m_editor->OnListCloseUp();
  }
  LRESULT OnRecordRequest(WPARAM, LPARAM);
  // The in-place editor's colour requests, answered with its colours.
  HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT code);
  // Touch gestures do nothing in the view: answered, not passed on.
  LRESULT OnGesture(WPARAM, LPARAM gestureInfo);
  void OnSetFocus(CWnd*) { Invalidate(FALSE); }
  void OnKillFocus(CWnd*) { Invalidate(FALSE); }
  LRESULT OnRelayout(WPARAM, LPARAM);
  LRESULT OnSettingsChange(WPARAM, LPARAM);
  void OnHelp();
  void OnUpdateCopy(CCmdUI* ui);
  void OnUpdateCut(CCmdUI* ui);
  void OnUpdatePaste(CCmdUI* ui);
  void OnUpdateUndo(CCmdUI* ui);
  void OnUpdateRedo(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateScrollBars();
  void Scroll(int bar, UINT code, int trackPosition);
  void Redraw();
  void Zoom(int notches, POINT screenPoint);
  // Scrolls just enough to bring the rectangle (client coordinates) into
  // the client area and repaints; false when it was inside already.
  bool ScrollIntoView(const RECT& r);
  void InvalidateCell(int cell);
  // The edited cell among the sheet's present cells, found by what it
  // shows (after a kind change the cells are another template's); -1 when
  // the sheet has it no more.
  int FindEditedCell() const;
  // After a relayout: the running editor moves to its cell's new place, or
  // closes when the cell is gone.
  void FollowEditedCell();
  // Tab past the last editable cell: the focus leaves the view for the next
  // tab stop among its ancestors.
  void TabOut(bool backwards);
  void ClearHighlight();

  CWindowSheetHost m_host;
  SchweissDaten m_sheet;
  CSheetPainter m_painter;
  UINT m_partFormat;
  SaveChooser m_chooseSave;
  std::unique_ptr<CDynCtrl> m_editor;
  EditDescriptor m_descriptor;
  int m_editedCell = -1;
  // What the edited cell shows: its field kind, record byte and caption.
  struct CellKey {
    int kind = -1, offset = 0, caption = 0;
  } m_editedKey;
  // While the view lays the sheet out again, the sizes it sends itself
  // (scroll bars shown or hidden) leave a running editor open.
  bool m_layingOut = false;
  int m_pressedCell = -1;
  int m_highlightedCell = -1;
  LARGE_INTEGER m_pressTime{};
  bool m_panning = false;
  POINT m_anchor{};
};
