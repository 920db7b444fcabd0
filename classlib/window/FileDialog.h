#pragma once
// The system's open or save dialog in its explorer form, with a hook and an
// optional child template from the program's resources. The object is
// attached to the template's dialog (the hook's window) while the dialog
// runs; the system dialog around it is the frame. The dialog's
// notifications become virtual calls.
//
// A save dialog keeps the file name and the type in step: the name offered
// and the name typed carry the extension of the type shown (a type change
// changes another type's extension, and the default extension follows the
// type, for a name without one of the types' extensions), and
// a file chosen with the extension of another type is that type's
// (m_ofn.nFilterIndex afterwards).
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "classlib/window/Wnd.h"

class CFileDialog : public CWnd {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  static constexpr DWORD kMaxPath = 4096;  // characters of the file buffer

  // flags: OFN_* (OFN_EXPLORER and OFN_ENABLEHOOK are always added).
  CFileDialog(BOOL open, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
              CWnd* parent = nullptr);
  ~CFileDialog() override;

  // Runs the dialog modally: IDOK when it accepted a file, else IDCANCEL.
  virtual INT_PTR DoModal();

  // While the dialog runs: the path of the selection and the folder shown
  // (CDM_GETFILEPATH, CDM_GETFOLDERPATH); afterwards the file chosen.
  CString GetPathName() const;
  CString GetFolderPath() const;
  // The system dialog that holds the template.
  HWND GetFrame() const { return m_hWnd ? ::GetParent(m_hWnd) : nullptr; }
  // The number of file types of the filter.
  int TypeCount() const { return int(TypePatterns().size()); }
  // The extension of the 1-based file type ("csv" of "*.csv", the first of
  // "*.jpg;*.jpeg"); empty for a type of any name ("*.*") or none.
  std::wstring TypeExtension(int index) const;
  // The 1-based type one of whose patterns the file name's extension is
  // (case ignored); 0 for none.
  int TypeOfName(const std::wstring& name) const;
  // The name with the type's extension in place of another type's
  // extension; unchanged for a name of this type or with none of the types'
  // extensions (the default extension completes it), an empty name, a name
  // with wildcards or a type without an extension.
  std::wstring NameOfType(const std::wstring& name, int index) const;
  // Hides a control of the system dialog (CDM_HIDECONTROL).
  void HideControl(int id) const;

  // The child template, from the program's resources.
  void SetTemplate(UINT id);
  void SetInitialFolder(const CString& folder);

  OPENFILENAMEW m_ofn{};

 protected:
  // The template's WM_INITDIALOG; the frame's controls are not yet placed.
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnInitDone() {}
  virtual void OnFileNameChange() {}
  virtual void OnFolderChange() {}
  // TRUE refuses the file: the dialog stays open.
  virtual BOOL OnFileNameOK() { return FALSE; }
  // The template was resized (the frame grew or shrank).
  virtual void OnTemplateSize(int, int) {}

 private:
  static UINT_PTR CALLBACK HookProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  UINT_PTR OnHookMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  CString FrameText(UINT message) const;
  // The types' pattern lists ("*.htm", "*.jpg;*.jpeg"), in the filter's order.
  std::vector<std::wstring> TypePatterns() const;
  void OnTypeChange(int index);

  BOOL m_open;
  std::vector<WCHAR> m_file;
  CString m_initialFolder;
  std::vector<WCHAR> m_filter;
  CString m_defaultExtension;
};
