#pragma once
// The log browser: the system's open dialog with a panel below its file list
// that shows the header of the selected log file and the file itself in a
// log file window, which follows the file while it grows. Choosing a file
// never closes the browser; only Cancel or closing the window does.
#include <windows.h>

#include <memory>

#include "classlib/window/FileDialog.h"
#include "protolog/logwnd/Pro2LogWnd.h"

namespace z4 {
class CProfile;
}

class CPro2LogBrowser;

// What the browser asks of the application around it; each part may be
// absent (no language menu, no language change).
struct LogBrowserHost {
  // "Paths" "Pro2LogBrowserPath" and "Setup" "Z4UseGroups".
  z4::CProfile* profile = nullptr;
  // Fills the language popup with commands 33001-33100, the current one checked.
  void (*buildLanguageMenu)(HMENU popup) = nullptr;
  // Takes the language of the command; true when it differs from the stored
  // language (which it then writes), so the browser starts again.
  bool (*selectLanguage)(UINT command) = nullptr;
  // Enables and checks a language item as the application's menus do.
  void (*updateLanguage)(CCmdUI* ui) = nullptr;
};

// The system dialog around the template, subclassed: timers, the context
// menu, the group display, the placement.
class COpenFileDlg : public CWnd {
  DECLARE_DYNAMIC(COpenFileDlg)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT_PTR kPlacementTimer = 54321;
  static constexpr UINT_PTR kPreselectTimer = 54320;
  // Once a second: links the process's client again while it has no pipe.
  static constexpr UINT_PTR kReconnectTimer = 12345;

  explicit COpenFileDlg(CPro2LogBrowser* browser) : m_browser(browser) {}
  ~COpenFileDlg() override;
  // Closes the browser and starts the program again with its arguments.
  void RestartProgram();

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowContextMenu(CPoint at);
  void SetGroupDisplay(bool groups);
  void OnUpdateLanguage(CCmdUI* ui);
  void OnUpdateGroupDisplay(CCmdUI* ui);
  void OnUpdateSeamDisplay(CCmdUI* ui);

  CPro2LogBrowser* m_browser;
};

class CPro2LogBrowser : public CFileDialog {
  DECLARE_DYNAMIC(CPro2LogBrowser)
 public:
  // The most times preselection looks at the file list (every 100 ms).
  static constexpr int kPreselectTries = 100;

  // file: a log file to show or a folder to open; none: the last folder.
  CPro2LogBrowser(const LogBrowserHost& host, LPCWSTR file = nullptr);
  ~CPro2LogBrowser() override;

  // IDCANCEL: the browser refuses every file, so it only ends by Cancel.
  INT_PTR DoModal() override;
  // Selects the file named at the start in the file list; false while the
  // list is not filled yet.
  bool SelectInitialFile();

  const CString& ShownPath() const { return m_shown; }
  // Why the selected file shows nothing; empty when it shows or none is.
  const CString& Answer() const { return m_answer; }
  CPro2LogWnd& Preview() { return m_preview; }
  COpenFileDlg& Frame() { return m_frame; }
  const LogBrowserHost& Host() const { return m_host; }
  bool Preselecting() const { return m_preselect; }
  int PreselectTries() const { return m_tries; }

  // The template's WM_SIZE, after the frame changed size.
  void OnTemplateSize(int cx, int cy) override;
  void OnFileNameChange() override;

 protected:
  void OnInitDone() override;
  void OnFolderChange() override;
  // Shows the file named (Enter in the name box) and refuses it: the
  // browser stays.
  BOOL OnFileNameOK() override;

 private:
  void ClearShown();
  // Why the file shows nothing (the text of id, with its name) in place of
  // the preview; id 0: the preview, no answer.
  void ShowAnswer(const CString& path, UINT id);
  void SetLabel(int id, const std::wstring& text);

  LogBrowserHost m_host;
  HICON m_smallIcon = nullptr, m_bigIcon = nullptr;
  bool m_preselect = false;
  int m_tries = 0;
  CString m_startPath;
  CString m_initialFile;
  CString m_title;
  CString m_shown;
  CString m_answer;
  CPro2LogWnd m_preview;
  COpenFileDlg m_frame;
  int m_rightMargin = 0, m_bottomMargin = 0;
};
