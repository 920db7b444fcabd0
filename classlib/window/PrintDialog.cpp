/*
 * Runs the system print dialog around one PRINTDLGW structure that keeps the settings between
 * calls. DoModal or GetDefaults fills in the device blocks, and CreatePrinterDC needs them to open
 * the printer. The destructor frees those blocks but leaves the device context to the caller.
 */
#include "classlib/window/PrintDialog.h"

#include "classlib/window/Wnd.h"

CPrintDialog::CPrintDialog(BOOL setupOnly, DWORD flags, CWnd* parent) {
  m_pd.lStructSize = sizeof(m_pd);
  m_pd.Flags = flags | (setupOnly ? PD_PRINTSETUP : 0);
  m_pd.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_pd.nCopies = 1;
}

CPrintDialog::~CPrintDialog() {
  if (m_pd.hDevMode) ::GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames) ::GlobalFree(m_pd.hDevNames);
}

INT_PTR CPrintDialog::DoModal() {
  if (!m_pd.hwndOwner) {
    CWnd* main = wndlib::MainWnd();
    if (main) m_pd.hwndOwner = main->m_hWnd;
  }
  // PrintDlg returns zero for an error as well as for Cancel, so both give IDCANCEL.
  return ::PrintDlgW(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  PRINTDLGW pd = m_pd;
  pd.Flags |= PD_RETURNDEFAULT;
  // PD_RETURNDEFAULT requires both handles to be null. Working on a copy keeps the old settings if
  // the call fails.
  pd.hDevMode = nullptr;
  pd.hDevNames = nullptr;
  if (!::PrintDlgW(&pd)) return FALSE;
  if (m_pd.hDevMode) ::GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames) ::GlobalFree(m_pd.hDevNames);
  m_pd.hDevMode = pd.hDevMode;
  m_pd.hDevNames = pd.hDevNames;
  return TRUE;
}

HDC CPrintDialog::CreatePrinterDC() {
  if (!m_pd.hDevNames) return nullptr;
  auto* names = static_cast<DEVNAMES*>(::GlobalLock(m_pd.hDevNames));
  auto* mode = m_pd.hDevMode ? static_cast<DEVMODEW*>(::GlobalLock(m_pd.hDevMode)) : nullptr;
  const wchar_t* base = reinterpret_cast<const wchar_t*>(names);
  // DEVNAMES offsets count characters, hence the wchar_t base.
  HDC dc = ::CreateDCW(base + names->wDriverOffset, base + names->wDeviceOffset, base + names->wOutputOffset, mode);
  ::GlobalUnlock(m_pd.hDevNames);
  if (mode) ::GlobalUnlock(m_pd.hDevMode);
  // A context obtained earlier becomes invalid here.
  if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
  m_pd.hDC = dc;
  return dc;
}
