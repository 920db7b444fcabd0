#pragma once
// The in-place editors of the welding data view: a text or number edit, a
// number edit with up and down arrows (CDynSpin around the edit) and a
// drop-down list, created over a cell from its edit descriptor. A password
// edit shows an eye at its right end: holding the mouse on it shows the text. They keep the typed text valid,
// report every value change to the parent at once (WM_EDITOR_NOTIFY, 2) and how editing ended, after their
// window is gone (WM_EDITOR_NOTIFY, 1).
#include <windows.h>

#include <string>

#include "welddata/object/EditDescriptor.h"

constexpr UINT WM_EDITOR_NOTIFY = WM_USER + 2;
constexpr WPARAM kEditorEnded = 1, kEditorValueChanged = 2;

// End states written into the descriptor's options (bit 31 = ended) and
// read by the view.
enum EditorEnd : int { kEndCancelled = 0, kEndAccepted = 1, kEndClosed = 2 };

class CDynCtrl {
 public:
  CDynCtrl() = default;
  CDynCtrl(const CDynCtrl&) = delete;
  CDynCtrl& operator=(const CDynCtrl&) = delete;
  ~CDynCtrl() {
    Destroy();
    FreeEyes();
    FreeBrush();
  }

  // Creates the editor of the descriptor's type over its rectangle (moved
  // out by 3 pixels on the text's side); false for an unknown type. The
  // descriptor's colours and font apply as its options say (bits 0, 1, 2),
  // else the system's window colours and the default GUI font.
  bool CreateFromDescriptor(HWND parent, UINT id, EditDescriptor* descriptor);
  // Ends a running editor (end state 2 unless it ended) and destroys it.
  bool Destroy();
  // Places a running editor over its cell's new inner rectangle, as
  // CreateFromDescriptor placed it, keeping its text, selection and state.
  bool MoveTo(const RECT& cell);

  // The window that takes the typing (the inner edit of an arrow editor).
  HWND Window() const { return m_wnd; }
  // The outermost window of the editor: the arrows' container, else Window().
  HWND Outer() const { return m_container ? m_container : m_wnd; }
  bool Running() const { return m_wnd && IsWindow(m_wnd); }
  int EndState() const { return m_end; }

  // The edit operations of a text or number editor (a list does nothing).
  bool CanUndo() const;
  void Undo();
  void Copy();
  void Cut();
  void Paste();
  void ReplaceSel(const std::wstring& text);
  void Clear();
  void SetSel(int start, int end, bool noScroll);
  DWORD GetSel() const;

  // The answer to a colour request of the editor's windows (the edit, the
  // list and its dropped box), which reach the parent: its colours on an
  // opaque background and its brush.
  HBRUSH Colour(HDC dc) const;

  // The drop-down list's notifications, which reach the parent: a choice
  // made with the mouse shows at once, and closing the list ends editing
  // as Enter does.
  void OnListSelectionChange();
  void OnListCloseUp();

 private:
  static LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  static LRESULT CALLBACK ListProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  bool IsEdit() const { return (m_descriptor->type & 15) != kEditList; }
  // The editor's rectangle over a cell's inner rectangle.
  static RECT Placed(const EditDescriptor& d, RECT inner);
  std::string Text() const;
  void ShowValue();
  void Finish(int endState);
  void Step(int delta, bool toLimit);
  // Reports a list selection other than the last one reported.
  void ReportListSelection();
  void Convert(bool up, bool down, bool storeAlways);
  // The eye's square at the right end of a password edit's client area.
  RECT EyeRect() const;
  void PaintEye(HDC dc) const;
  void ShowPassword(bool shown);
  void FreeEyes();
  void FreeBrush();

  HWND m_wnd = nullptr;
  COLORREF m_textColour = 0, m_background = 0;
  HBRUSH m_brush = nullptr;
  HWND m_container = nullptr;
  HWND m_parent = nullptr;
  bool m_password = false;
  bool m_eyePressed = false;
  HBITMAP m_eyeOpen = nullptr, m_eyeClosed = nullptr;
  SIZE m_eyeOpenSize{}, m_eyeClosedSize{};
  EditDescriptor* m_descriptor = nullptr;
  int m_startSelection = -1;
  int m_end = -1;  // -1 while editing
  bool m_modified = false;
};
