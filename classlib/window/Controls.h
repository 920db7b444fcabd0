/*
 * Turns method calls on the standard and common controls into window messages sent through the
 * CWnd base. The classes add no fields of their own: text, items, selection and ranges stay in the
 * control's window, so a getter asks the window afresh each time. A live window must therefore
 * exist first, made by Create or attached to the object, for example from a dialog's control. Most
 * results are the raw answers of the messages, error values included. The classes built on
 * commctrl.h also need the common controls to be initialised in the process.
 */
#pragma once
// The standard and common controls, as thin wrappers of their messages.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "classlib/window/Wnd.h"

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  // The default id suits a label that nobody looks up; pass a distinct id when the parent must
  // find the control again.
  BOOL Create(LPCWSTR text, DWORD style, const RECT& r, CWnd* parent, UINT id = 0xFFFF) {
    return CWnd::Create(L"STATIC", text, style, r, parent, id);
  }
  // Returns the icon shown before, or null. The caller still owns the new icon and must keep it
  // alive while it is displayed.
  HICON SetIcon(HICON icon) { return (HICON)SendMessage(STM_SETICON, (WPARAM)icon); }
  HBITMAP SetBitmap(HBITMAP bmp) { return (HBITMAP)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp); }
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(LPCWSTR text, DWORD style, const RECT& r, CWnd* parent, UINT id) {
    return CWnd::Create(L"BUTTON", text, style, r, parent, id);
  }
  int GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
  // Takes 0 for clear, 1 for checked and 2 for the third state. The parent gets no click
  // notification from this, so dependent controls must be updated by the caller.
  void SetCheck(int c) { SendMessage(BM_SETCHECK, c); }
  UINT GetState() const { return (UINT)SendMessage(BM_GETSTATE); }
  // Changes only the pressed look; the check mark stays as it is.
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
  // The low 16 bits hold the button's own styles, the high ones the general window styles:
  // 0x50010003 gives 3, an automatic check box.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style & 0xFFFF, redraw); }
  HICON SetIcon(HICON icon) { return (HICON)SendMessage(BM_SETIMAGE, IMAGE_ICON, (LPARAM)icon); }
  HBITMAP SetBitmap(HBITMAP bmp) { return (HBITMAP)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp); }
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(L"EDIT", nullptr, style, r, parent, id); }
  // Restricts what the user can enter, not text set by the program. Zero selects the control's
  // largest limit.
  void SetLimitText(UINT n) { SendMessage(EM_LIMITTEXT, n); }
  UINT GetLimitText() const { return (UINT)SendMessage(EM_GETLIMITTEXT); }
  // The message writes two 32-bit positions through the pointers; end is the position after the
  // last selected character, so end - start is the selected length.
  void GetSel(int& start, int& end) const { SendMessage(EM_GETSEL, (WPARAM)&start, (LPARAM)&end); }
  // Setting the selection does not scroll by itself, hence the second message. 0 and -1 select the
  // whole text; a start of -1 removes the selection.
  void SetSel(int start, int end, BOOL noScroll = FALSE) { SendMessage(EM_SETSEL, start, end); if (!noScroll) SendMessage(EM_SCROLLCARET); }
  // With nothing selected the text is inserted at the caret. Undo can take the change back only
  // when canUndo is TRUE.
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, canUndo, (LPARAM)text); }
  BOOL CanUndo() const { return (BOOL)SendMessage(EM_CANUNDO); }
  BOOL Undo() { return (BOOL)SendMessage(EM_UNDO); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  void SetReadOnly(BOOL on = TRUE) { SendMessage(EM_SETREADONLY, on); }
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  virtual BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(L"COMBOBOX", nullptr, style, r, parent, id); }
  // Returns the new index, which a sorted list chooses itself; use that index for SetItemData
  // rather than assuming the last place.
  int AddString(LPCWSTR s) { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)s); }
  // Puts the string at i even in a sorted list; -1 appends it.
  int InsertString(int i, LPCWSTR s) { return (int)SendMessage(CB_INSERTSTRING, i, (LPARAM)s); }
  int DeleteString(UINT i) { return (int)SendMessage(CB_DELETESTRING, i); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return (int)SendMessage(CB_GETCOUNT); }
  int GetCurSel() const { return (int)SendMessage(CB_GETCURSEL); }
  // An index of -1 clears the selection, and the message then answers -1 although nothing went
  // wrong. The parent is not notified of the change.
  int SetCurSel(int i) { return (int)SendMessage(CB_SETCURSEL, i); }
  // Index -1 means the selection field; 0 means the list items, which share one height unless the
  // box is owner-drawn with variable heights.
  int GetItemHeight(int i) const { return (int)SendMessage(CB_GETITEMHEIGHT, i); }
  int SetItemHeight(int i, UINT h) { return (int)SendMessage(CB_SETITEMHEIGHT, i, h); }
  // A bad index yields -1 cast to DWORD_PTR, so an item that really stores that value looks like
  // an error.
  DWORD_PTR GetItemData(int i) const { return (DWORD_PTR)SendMessage(CB_GETITEMDATA, i); }
  int SetItemData(int i, DWORD_PTR d) { return (int)SendMessage(CB_SETITEMDATA, i, (LPARAM)d); }
  // The search begins after start and wraps round; -1 searches from the first item. Case is
  // ignored.
  int FindStringExact(int start, LPCWSTR s) const { return (int)SendMessage(CB_FINDSTRINGEXACT, start, (LPARAM)s); }
  int GetDroppedState() const { return (int)SendMessage(CB_GETDROPPEDSTATE); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  // Asks for the length first, so the text is not cut to a fixed size; a bad index gives an empty
  // string.
  std::wstring GetLBText(int i) const {
    int n = (int)SendMessage(CB_GETLBTEXTLEN, i);
    if (n < 0) return {};
    // The message also writes a terminator. For "Open" n is 4, the buffer takes 5 characters and
    // the resize below drops the fifth.
    std::wstring s(n + 1, L'\0');
    SendMessage(CB_GETLBTEXT, i, (LPARAM)s.data());
    s.resize(n);
    return s;
  }
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(L"LISTBOX", nullptr, style, r, parent, id); }
  int AddString(LPCWSTR s) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)s); }
  int InsertString(int i, LPCWSTR s) { return (int)SendMessage(LB_INSERTSTRING, i, (LPARAM)s); }
  int DeleteString(UINT i) { return (int)SendMessage(LB_DELETESTRING, i); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
  // Meant for single-selection lists, where -1 means nothing is selected; a multiple-selection
  // list answers with the item that has the focus.
  int GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
  int SetCurSel(int i) { return (int)SendMessage(LB_SETCURSEL, i); }
  int GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
  int SetTopIndex(int i) { return (int)SendMessage(LB_SETTOPINDEX, i); }
  DWORD_PTR GetItemData(int i) const { return (DWORD_PTR)SendMessage(LB_GETITEMDATA, i); }
  int SetItemData(int i, DWORD_PTR d) { return (int)SendMessage(LB_SETITEMDATA, i, (LPARAM)d); }
  // Works as CComboBox::GetLBText does, with the list box messages: a negative length ends it
  // early, and the spare character for the terminator is trimmed.
  std::wstring GetText(int i) const {
    int n = (int)SendMessage(LB_GETTEXTLEN, i);
    if (n < 0) return {};
    std::wstring s(n + 1, L'\0');
    SendMessage(LB_GETTEXT, i, (LPARAM)s.data());
    s.resize(n);
    return s;
  }
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(PROGRESS_CLASSW, nullptr, style, r, parent, id); }
  void SetRange32(int lo, int hi) { SendMessage(PBM_SETRANGE32, lo, hi); }
  // Returns the previous position, not the new one.
  int SetPos(int p) { return (int)SendMessage(PBM_SETPOS, p); }
  int GetPos() const { return (int)SendMessage(PBM_GETPOS); }
  int SetStep(int s) { return (int)SendMessage(PBM_SETSTEP, s); }
  // Advances by the amount given to SetStep, 10 by default, and starts again from the low end
  // after passing the high one.
  int StepIt() { return (int)SendMessage(PBM_STEPIT); }
};

class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(UPDOWN_CLASSW, nullptr, style, r, parent, id); }
  void SetRange32(int lo, int hi) { SendMessage(UDM_SETRANGE32, lo, hi); }
  // A position outside the range is moved to the nearest limit, so set the range first.
  int SetPos32(int p) { return (int)SendMessage(UDM_SETPOS32, 0, p); }
  // When error is given, it receives TRUE if the value could not be read; zero alone does not
  // prove success.
  int GetPos32(BOOL* error = nullptr) const { return (int)SendMessage(UDM_GETPOS32, 0, (LPARAM)error); }
  // Returns the previous buddy. The argument is dereferenced, so it must not be null.
  CWnd* SetBuddy(CWnd* w) { return FromHandle((HWND)SendMessage(UDM_SETBUDDY, (WPARAM)w->m_hWnd)); }
};

class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(WC_TABCONTROLW, nullptr, style, r, parent, id); }
  LONG InsertItem(int i, LPCWSTR text) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    // The cast only satisfies the structure's type: on insertion the control copies the text and
    // does not write to it. The other insert and set calls below rely on the same rule.
    it.pszText = const_cast<LPWSTR>(text);
    return (LONG)SendMessage(TCM_INSERTITEMW, i, (LPARAM)&it);
  }
  BOOL DeleteAllItems() { return (BOOL)SendMessage(TCM_DELETEALLITEMS); }
  int GetItemCount() const { return (int)SendMessage(TCM_GETITEMCOUNT); }
  int GetCurSel() const { return (int)SendMessage(TCM_GETCURSEL); }
  // Returns the previously selected index, or -1. No selection-change notification is sent, so the
  // caller must switch the visible page itself.
  int SetCurSel(int i) { return (int)SendMessage(TCM_SETCURSEL, i); }
  // FALSE turns the tab control's rectangle into the area left for the page; TRUE goes the other
  // way, from a wanted page area to the control's size. The rectangle is changed in place.
  void AdjustRect(BOOL larger, LPRECT r) { SendMessage(TCM_ADJUSTRECT, larger, (LPARAM)r); }
  BOOL GetItemRect(int i, LPRECT r) const { return (BOOL)SendMessage(TCM_GETITEMRECT, i, (LPARAM)r); }
};

class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(WC_LISTVIEWW, nullptr, style, r, parent, id); }
  int InsertColumn(int i, LPCWSTR heading, int fmt = LVCFMT_LEFT, int width = -1) {
    LVCOLUMNW c{};
    // A negative width leaves out LVCF_WIDTH, so the -1 in cx is ignored; a width of 120 adds the
    // flag and is used.
    c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
    c.fmt = fmt;
    c.cx = width;
    c.pszText = const_cast<LPWSTR>(heading);
    return (int)SendMessage(LVM_INSERTCOLUMNW, i, (LPARAM)&c);
  }
  BOOL DeleteColumn(int i) { return (BOOL)SendMessage(LVM_DELETECOLUMN, i); }
  BOOL SetColumnWidth(int i, int w) { return (BOOL)SendMessage(LVM_SETCOLUMNWIDTH, i, w); }
  int GetColumnWidth(int i) const { return (int)SendMessage(LVM_GETCOLUMNWIDTH, i); }
  // Creates the row with its first-column text; fill other columns with SetItemText, using the
  // returned index, since a sorting list may not place the row at i.
  int InsertItem(int i, LPCWSTR text, int image = -1) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
    it.iItem = i;
    it.iImage = image;
    it.pszText = const_cast<LPWSTR>(text);
    return (int)SendMessage(LVM_INSERTITEMW, 0, (LPARAM)&it);
  }
  // The row travels in the message's first parameter, so iItem stays unset; sub 0 is the item's
  // own label.
  BOOL SetItemText(int i, int sub, LPCWSTR text) {
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = const_cast<LPWSTR>(text);
    return (BOOL)SendMessage(LVM_SETITEMTEXTW, i, (LPARAM)&it);
  }
  std::wstring GetItemText(int i, int sub) const {
    wchar_t buf[1024] = {};
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = buf;
    // The size includes the terminator, so at most 1023 characters come back. The zeroed buffer
    // makes a failed request read as empty.
    it.cchTextMax = 1024;
    SendMessage(LVM_GETITEMTEXTW, i, (LPARAM)&it);
    return buf;
  }
  // Later rows move down by one index, so delete several rows from the highest index to the
  // lowest.
  BOOL DeleteItem(int i) { return (BOOL)SendMessage(LVM_DELETEITEM, i); }
  BOOL DeleteAllItems() { return (BOOL)SendMessage(LVM_DELETEALLITEMS); }
  int GetItemCount() const { return (int)SendMessage(LVM_GETITEMCOUNT); }
  int GetSelectedCount() const { return (int)SendMessage(LVM_GETSELECTEDCOUNT); }
  // Looks after i, so -1 starts at the top and a result of -1 ends the walk. Passing each result
  // back with LVNI_SELECTED visits the selected rows.
  int GetNextItem(int i, int flags) const { return (int)SendMessage(LVM_GETNEXTITEM, i, flags); }
  // Only bits set in mask change; an index of -1 applies the change to every item.
  BOOL SetItemState(int i, UINT state, UINT mask) {
    LVITEMW it{};
    it.state = state;
    it.stateMask = mask;
    return (BOOL)SendMessage(LVM_SETITEMSTATE, i, (LPARAM)&it);
  }
  UINT GetItemState(int i, UINT mask) const { return (UINT)SendMessage(LVM_GETITEMSTATE, i, mask); }
  DWORD_PTR GetItemData(int i) const {
    // The structure starts zeroed, so a failed request returns 0, the same as an item whose data
    // is 0.
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessage(LVM_GETITEMW, 0, (LPARAM)&it);
    return (DWORD_PTR)it.lParam;
  }
  BOOL SetItemData(int i, DWORD_PTR d) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    it.lParam = (LPARAM)d;
    return (BOOL)SendMessage(LVM_SETITEMW, 0, (LPARAM)&it);
  }
  // The zero mask makes ex replace the whole set of extended styles. To add one, combine it with
  // GetExtendedStyle first.
  DWORD SetExtendedStyle(DWORD ex) { return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex); }
  DWORD GetExtendedStyle() const { return (DWORD)SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE); }
  // Returns the list replaced. Unless the control has LVS_SHAREIMAGELISTS, it destroys its image
  // lists along with itself, so the caller must not free them too.
  HIMAGELIST SetImageList(HIMAGELIST il, int which) { return (HIMAGELIST)SendMessage(LVM_SETIMAGELIST, which, (LPARAM)il); }
  BOOL EnsureVisible(int i, BOOL partial) { return (BOOL)SendMessage(LVM_ENSUREVISIBLE, i, partial); }
  int GetSelectionMark() const { return (int)SendMessage(LVM_GETSELECTIONMARK); }
  int SetSelectionMark(int i) { return (int)SendMessage(LVM_SETSELECTIONMARK, 0, i); }
  // Takes client coordinates and returns -1 when no item is hit; flags then tells where the point
  // lies.
  int HitTest(POINT p, UINT* flags = nullptr) const {
    LVHITTESTINFO h{};
    h.pt = p;
    int r = (int)SendMessage(LVM_HITTEST, 0, (LPARAM)&h);
    if (flags) *flags = h.flags;
    return r;
  }
  // The control needs LVS_EDITLABELS and the focus. The edit window lives only until the label
  // edit ends, so do not keep the pointer.
  CEdit* EditLabel(int i) { return (CEdit*)FromHandle((HWND)SendMessage(LVM_EDITLABELW, i)); }
  BOOL SetWorkAreas(int n, LPRECT r) { return (BOOL)SendMessage(LVM_SETWORKAREAS, n, (LPARAM)r); }
};

class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
 public:
  BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(WC_TREEVIEWW, nullptr, style, r, parent, id); }
  HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCTW is{};
    is.hParent = parent;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT;
    is.item.pszText = const_cast<LPWSTR>(text);
    return (HTREEITEM)SendMessage(TVM_INSERTITEMW, 0, (LPARAM)&is);
  }
  // For items needing more than text: the caller fills the mask and the matching fields, such as
  // images or item data.
  HTREEITEM InsertItem(TVINSERTSTRUCTW* is) { return (HTREEITEM)SendMessage(TVM_INSERTITEMW, 0, (LPARAM)is); }
  // Removes the item's whole subtree too, so handles kept for its descendants become invalid.
  BOOL DeleteItem(HTREEITEM h) { return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)h); }
  BOOL DeleteAllItems() { return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT); }
  UINT GetCount() const { return (UINT)SendMessage(TVM_GETCOUNT); }
  // The single step behind the walking helpers below; a null result means there is no such item.
  // Root and selection lookups need no starting item, so they pass null.
  HTREEITEM GetNextItem(HTREEITEM h, UINT code) const { return (HTREEITEM)SendMessage(TVM_GETNEXTITEM, code, (LPARAM)h); }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetChildItem(HTREEITEM h) const { return GetNextItem(h, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM h) const { return GetNextItem(h, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM h) const { return GetNextItem(h, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM h) const { return GetNextItem(h, TVGN_PARENT); }
  // Null clears the selection. The parent is notified and can refuse the change.
  BOOL SelectItem(HTREEITEM h) { return (BOOL)SendMessage(TVM_SELECTITEM, TVGN_CARET, (LPARAM)h); }
  // Highlights an item during a drag without moving the selection; null removes the highlight.
  BOOL SelectDropTarget(HTREEITEM h) { return (BOOL)SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, (LPARAM)h); }
  BOOL Expand(HTREEITEM h, UINT code) { return (BOOL)SendMessage(TVM_EXPAND, code, (LPARAM)h); }
  BOOL EnsureVisible(HTREEITEM h) { return (BOOL)SendMessage(TVM_ENSUREVISIBLE, 0, (LPARAM)h); }
  std::wstring GetItemText(HTREEITEM h) const {
    wchar_t buf[1024] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = h;
    it.pszText = buf;
    it.cchTextMax = 1024;
    SendMessage(TVM_GETITEMW, 0, (LPARAM)&it);
    return buf;
  }
  BOOL SetItemText(HTREEITEM h, LPCWSTR text) {
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = h;
    it.pszText = const_cast<LPWSTR>(text);
    return (BOOL)SendMessage(TVM_SETITEMW, 0, (LPARAM)&it);
  }
  // As in the list control, a failed request leaves the zeroed lParam and returns 0.
  DWORD_PTR GetItemData(HTREEITEM h) const {
    TVITEMW it{};
    it.mask = TVIF_PARAM;
    it.hItem = h;
    SendMessage(TVM_GETITEMW, 0, (LPARAM)&it);
    return (DWORD_PTR)it.lParam;
  }
  BOOL SetItemData(HTREEITEM h, DWORD_PTR d) {
    TVITEMW it{};
    it.mask = TVIF_PARAM;
    it.hItem = h;
    it.lParam = (LPARAM)d;
    return (BOOL)SendMessage(TVM_SETITEMW, 0, (LPARAM)&it);
  }
  // Only bits in mask change: state 0 with mask TVIS_BOLD removes bold and leaves the rest.
  BOOL SetItemState(HTREEITEM h, UINT state, UINT mask) {
    TVITEMW it{};
    it.mask = TVIF_STATE;
    it.hItem = h;
    it.state = state;
    it.stateMask = mask;
    return (BOOL)SendMessage(TVM_SETITEMW, 0, (LPARAM)&it);
  }
  UINT GetItemState(HTREEITEM h, UINT mask) const { return (UINT)SendMessage(TVM_GETITEMSTATE, (WPARAM)h, mask); }
  HTREEITEM HitTest(POINT p, UINT* flags = nullptr) const {
    TVHITTESTINFO ht{};
    ht.pt = p;
    HTREEITEM r = (HTREEITEM)SendMessage(TVM_HITTEST, 0, (LPARAM)&ht);
    if (flags) *flags = ht.flags;
    return r;
  }
  CEdit* EditLabel(HTREEITEM h) { return (CEdit*)FromHandle((HWND)SendMessage(TVM_EDITLABELW, 0, (LPARAM)h)); }
  CEdit* GetEditControl() const { return (CEdit*)FromHandle((HWND)SendMessage(TVM_GETEDITCONTROL)); }
  HIMAGELIST SetImageList(HIMAGELIST il, int which) { return (HIMAGELIST)SendMessage(TVM_SETIMAGELIST, which, (LPARAM)il); }
  // The callback receives the items' data values, not their handles, so SetItemData must have
  // stored something comparable. Only children of the parent named in sort are ordered.
  BOOL SortChildrenCB(TVSORTCB* sort) { return (BOOL)SendMessage(TVM_SORTCHILDRENCB, 0, (LPARAM)sort); }
  // Needs an image list attached to the tree. The caller owns the returned list and must destroy
  // it after the drag.
  HIMAGELIST CreateDragImage(HTREEITEM h) { return (HIMAGELIST)SendMessage(TVM_CREATEDRAGIMAGE, 0, (LPARAM)h); }
};
