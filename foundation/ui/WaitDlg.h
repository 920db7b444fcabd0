#pragma once
// Modeless dialogs that stand on the screen while a long operation runs.
#include <windows.h>

#include <string>

#include "classlib/window/WindowLib.h"

// "Please stand by...": takes over the status texts while it is up, shows
// them in its own text line and passes each one on to the target it
// displaced. Keys, the system menu and the close box have no effect.
class CWaitDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  // The template is always the stand-by dialog, whatever id is given.
  explicit CWaitDlg(CWnd* parent = nullptr, UINT templateId = 0);
  ~CWaitDlg() override;
  BOOL Create(CWnd* parent = nullptr) { return CDialog::Create(m_nIDTemplate, parent); }

  virtual bool FilterMessage(const MSG& msg) const;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;
  HWND PreviousTarget() const { return m_hPrevTarget; }

 protected:
  void PostNcDestroy() override;
  void OnTimer(UINT_PTR id);
  LRESULT OnStatusInfo(WPARAM mode, LPARAM text) { return OnStatusText(uikit_info, mode, text); }
  LRESULT OnStatusFlash(WPARAM mode, LPARAM text) { return OnStatusText(uikit_flash, mode, text); }

 private:
  LRESULT OnStatusText(UINT msg, WPARAM mode, LPARAM text);
  static UINT uikit_info, uikit_flash;
  HWND m_hPrevTarget = nullptr;
  HWND m_hOwnTarget = nullptr;
  HICON m_hSmallIcon = nullptr;
  HICON m_hLargeIcon = nullptr;
};

// "Please wait": one text and an Abort button whose only effect is a flag
// that the waiting code polls. Created and shown by its constructor.
class WaitDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  WaitDlg(CWnd* parent, UINT textId);
  bool IsAborted() const { return m_bAborted; }
  bool m_bAborted = false;
  CStatic m_textCtl;
  std::wstring m_text;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnAbort();
};
