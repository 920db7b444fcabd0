#pragma once
// The application object's base. The program defines one global object of
// a class derived from CWinApp; its wWinMain calls AfxWinMain, which fills
// the object's start data and runs InitInstance, Run and ExitInstance.
#include "classlib/core/ClString.h"
#include "classlib/core/ClThread.h"

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCWSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication() { return TRUE; }
  BOOL InitInstance() override { return TRUE; }
  // The message loop; ends at once when there is no main window.
  int Run() override;
  int ExitInstance() override;

  // Profile access; the base reads and writes m_pszProfileName as an INI
  // file. Binary values are stored as letters 'A'..'P', low nibble first.
  virtual UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue);
  virtual BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
  virtual CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr);
  virtual BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value);
  // *data is allocated with new[]; the caller delete[]s it.
  virtual BOOL GetProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE* data, UINT* bytes);
  virtual BOOL WriteProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE data, UINT bytes);

  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  // Heap copies owned by the object (free()d); replace them with _wcsdup.
  LPCWSTR m_pszAppName = nullptr;
  LPCWSTR m_pszExeName = nullptr;       // the program file's name without ".exe"
  LPCWSTR m_pszProfileName = nullptr;   // default: "<exe name>.INI"
  LPCWSTR m_pszRegistryKey = nullptr;
  LPCWSTR m_pszHelpFilePath = nullptr;
};

CWinApp* AfxGetApp();

// Start data (instance, command line, names) for the application object.
BOOL AfxWinInit(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int cmdShow);
// The program's run: AfxWinInit, InitApplication, InitInstance, then Run,
// or ExitInstance when InitInstance fails. Returns the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int cmdShow);
