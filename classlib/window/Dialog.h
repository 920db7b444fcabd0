#pragma once
// Modal and modeless dialogs from resource templates, with data exchange.
#include <windows.h>

#include <cwchar>
#include <string>
#include <type_traits>

#include "classlib/window/Wnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  HWND m_hWndLastControl = nullptr;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
  // Ends the exchange as failed: the focus goes to the last control.
  [[noreturn]] void Fail();
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
  DECLARE_MESSAGE_MAP()
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);

  virtual INT_PTR DoModal();
  // Creates the dialog modeless.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL CreateIndirect(const void* tpl, CWnd* parent);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  virtual void DoDataExchange(CDataExchange*) {}
  BOOL UpdateData(BOOL save = TRUE);
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* pResult) override;
  void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* c) { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, (WPARAM)c->m_hWnd, TRUE); }
  void SetDefID(UINT id) { ::SendMessageW(m_hWnd, DM_SETDEFID, id, 0); }

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // Runs a modal dialog on an in-memory template: disables the application's
  // main window too when it is an enabled top-level window other than the
  // owner, and enables it again afterwards. -1 when the dialog cannot be made.
  INT_PTR DoModalIndirect(const void* tpl);
  // The owner of a modal run: the parent, else the main window; never a child.
  HWND FindModalOwner() const;
  bool m_bModal = false;

 private:
  void OnOkCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
};

// --- data exchange

void DDX_Control(CDataExchange* dx, int id, CWnd& ctl);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The text of a control into and out of any string type that takes and
// gives a wide text (CString, std::wstring).
template <class S>
void DDX_Text(CDataExchange* dx, int id, S& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = CWnd::WindowText(h).c_str();
  } else {
    if constexpr (requires { value.c_str(); })
      ::SetWindowTextW(h, value.c_str());
    else
      ::SetWindowTextW(h, static_cast<const wchar_t*>(value));
  }
}
template <class S>
void DDV_MaxChars(CDataExchange* dx, S const& value, int max) {
  if (dx->m_bSaveAndValidate) {
    size_t len;
    if constexpr (requires { value.size(); })
      len = value.size();
    else
      len = wcslen(static_cast<const wchar_t*>(value));
    if ((int)len > max) {
      ::MessageBeep(MB_ICONEXCLAMATION);
      dx->Fail();
    }
  } else if (dx->m_hWndLastControl) {
    ::SendMessageW(dx->m_hWndLastControl, EM_LIMITTEXT, max, 0);
  }
}
