#pragma once
// Property sheets and their pages over the system's property sheet control,
// and form views: dialog templates shown as child windows of a frame.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <vector>

#include "classlib/core/ClString.h"
#include "classlib/window/Dialog.h"

class CPropertySheet;

// One page of a sheet, from a dialog template. The system creates its window
// when the page is first shown; the page object is attached on its
// WM_INITDIALOG, so OnInitDialog and data exchange work as for a dialog.
class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);

  // The page is becoming active: FALSE keeps it from being shown.
  virtual BOOL OnSetActive() { return TRUE; }
  // The page is about to be left: FALSE keeps it (the default refuses when
  // its data does not validate).
  virtual BOOL OnKillActive() { return UpdateData(TRUE); }
  virtual BOOL OnApply() { return TRUE; }
  virtual void OnReset() {}
  // A page does not end a dialog of its own on Enter or Escape: the sheet does.
  void OnOK() override {}
  void OnCancel() override {}

  CPropertySheet* GetSheet() const { return m_pSheet; }
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* pResult) override;

  PROPSHEETPAGEW m_psp{};

 private:
  friend class CPropertySheet;
  static INT_PTR CALLBACK PageDlgProc(HWND h, UINT msg, WPARAM w, LPARAM l);
  CString m_caption;
  CPropertySheet* m_pSheet = nullptr;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  // Page windows are children of the sheet, and the system gives them all
  // control id 0; each page gets its own id from here on (first page first),
  // so that a page can be found like any other child.
  static constexpr UINT kFirstPageId = 0xFF00;

  explicit CPropertySheet(LPCWSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return (int)m_pages.size(); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  // The page shown now; null before the sheet exists.
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  HWND GetTabControl() const { return (HWND)::SendMessageW(m_hWnd, PSM_GETTABCONTROL, 0, 0); }

  // Runs the sheet modal: IDOK or IDCANCEL, -1 when it cannot be made.
  virtual INT_PTR DoModal();
  // Creates the sheet modeless (visible).
  virtual BOOL Create(CWnd* parent = nullptr);
  // After the system has made the sheet, its tab control, buttons and the
  // first page.
  virtual BOOL OnInitDialog() { return TRUE; }
  BOOL OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* pResult) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  PROPSHEETHEADERW m_psh{};

 private:
  void BuildHeader(bool modeless);
  CString m_caption;
  CWnd* m_pParentWnd = nullptr;
  std::vector<CPropertyPage*> m_pages;
  std::vector<PROPSHEETPAGEW> m_headers;
  bool m_modeless = false;
  int m_modalResult = IDCANCEL;  // the last way the user chose to end the sheet
};

// A dialog template shown as a child window (a view in a frame). Enter and
// Escape end nothing.
class CFormView : public CDialog {
  DECLARE_DYNAMIC(CFormView)
 public:
  explicit CFormView(UINT templateId) : CDialog(templateId) {}
  // Creates the view as a visible child of parent, at rect, with the given
  // control id; the template's frame and caption are dropped.
  virtual BOOL Create(CWnd* parent, const RECT& rect, UINT id);
  void OnOK() override {}
  void OnCancel() override {}
};
