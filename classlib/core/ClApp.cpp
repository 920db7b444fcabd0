/*
 * Runs the program from start to exit code and keeps its settings in an INI file. The constructor
 * records the object in g_app, so the application object must exist before AfxWinMain asks for it.
 * AfxWinInit then fills in the instance, command line and names, after which the two init steps
 * and the message loop follow. The name fields own heap copies that are exchanged through Replace,
 * and the profile methods all work on the file named by m_pszProfileName.
 */
#include "classlib/core/ClApp.h"

#include <cstdlib>
#include <cwchar>
#include <memory>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
CWinApp* g_app = nullptr;

// The old copy is freed before the new one is made, so value must not point into the field's
// current text.
void Replace(LPCWSTR& field, LPCWSTR value) {
  free(const_cast<LPWSTR>(field));
  field = value ? _wcsdup(value) : nullptr;
}
}  // namespace

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp(LPCWSTR appName) {
  g_app = this;
  m_bAutoDelete = FALSE;
  m_nThreadID = GetCurrentThreadId();
  if (appName) Replace(m_pszAppName, appName);
}

CWinApp::~CWinApp() {
  for (LPCWSTR* f : {&m_pszAppName, &m_pszExeName, &m_pszProfileName, &m_pszRegistryKey,
                     &m_pszHelpFilePath})
    Replace(*f, nullptr);
  m_hThread = nullptr;  // the main thread's handle is not ours
  if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
  // The posted WM_QUIT gives the loop a message to end on; without a window it might wait forever.
  if (!m_pMainWnd) PostQuitMessage(0);
  return CWinThread::Run();
}

// For WM_QUIT, wParam is the code given to PostQuitMessage.
int CWinApp::ExitInstance() { return (int)m_msgCur.wParam; }

UINT CWinApp::GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue) {
  return GetPrivateProfileIntW(section, entry, defaultValue, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value) {
  CString text;
  text.Format(L"%d", value);
  return WritePrivateProfileStringW(section, entry, text, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue) {
  for (DWORD size = 4096;; size *= 2) {
    CString value;
    DWORD n = GetPrivateProfileStringW(section, entry, defaultValue ? defaultValue : L"",
                                       value.GetBuffer((int)size), size, m_pszProfileName);
    value.ReleaseBuffer((int)n);
    // Windows reports a cut value as size - 1 characters, or size - 2 for a list of names. A
    // result of 4094 or more in the first round is therefore read again with 8192; at 1,048,576
    // the value is returned even if cut.
    if (n < size - 2 || size >= (1u << 20)) return value;
  }
}

BOOL CWinApp::WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value) {
  return WritePrivateProfileStringW(section, entry, value, m_pszProfileName);
}

BOOL CWinApp::GetProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE* data, UINT* bytes) {
  if (!data || !bytes) return FALSE;
  *data = nullptr;
  *bytes = 0;
  CString text = GetProfileString(section, entry);
  // Two letters make one byte; an odd last letter is ignored.
  int n = text.GetLength() / 2;
  if (n == 0) return FALSE;
  std::unique_ptr<BYTE[]> out(new BYTE[n]);
  for (int i = 0; i < n; ++i) {
    // "KB" gives lo 10 and hi 1, so the byte is 0x1A. A letter outside A to P fails the whole
    // read, and the outputs stay null and 0.
    int lo = text[2 * i] - L'A', hi = text[2 * i + 1] - L'A';
    if (lo < 0 || lo > 15 || hi < 0 || hi > 15) return FALSE;
    out[i] = (BYTE)(lo | (hi << 4));
  }
  *data = out.release();
  *bytes = (UINT)n;
  return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE data, UINT bytes) {
  CString text;
  for (UINT i = 0; i < bytes; ++i) {
    text += (wchar_t)(L'A' + (data[i] & 15));
    text += (wchar_t)(L'A' + (data[i] >> 4));
  }
  return WriteProfileString(section, entry, text);
}

BOOL AfxWinInit(HINSTANCE instance, HINSTANCE, LPWSTR cmdLine, int cmdShow) {
  AfxSetInstanceHandle(instance);
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  app->m_hInstance = instance;
  app->m_lpCmdLine = cmdLine;
  app->m_nCmdShow = cmdShow;
  app->m_nThreadID = GetCurrentThreadId();

  WCHAR path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(instance, path, MAX_PATH * 2);
  // A result equal to the buffer size means the path was cut, so no name is taken from it.
  if (n == 0 || n >= MAX_PATH * 2) return FALSE;
  CString exe(path);
  exe = exe.Mid(exe.ReverseFind(L'\\') + 1);
  int dot = exe.ReverseFind(L'.');
  // With dot > 0, a name that merely begins with a dot is kept whole.
  if (dot > 0) exe = exe.Left(dot);
  // Names set earlier, such as by the constructor, win over those derived from the exe: "tool.exe"
  // yields "tool" and "tool.INI".
  if (!app->m_pszExeName) Replace(app->m_pszExeName, exe);
  if (!app->m_pszAppName) Replace(app->m_pszAppName, exe);
  if (!app->m_pszProfileName) Replace(app->m_pszProfileName, exe + L".INI");
  return TRUE;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int cmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app || !AfxWinInit(instance, previous, cmdLine, cmdShow)) return -1;
  // A failed init step still goes through ExitInstance, whereas a failed AfxWinInit returns -1
  // without it.
  if (!app->InitApplication()) return app->ExitInstance();
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
