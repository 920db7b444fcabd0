#pragma once
// The system's print (or print set-up) dialog.
#include <windows.h>
#include <commdlg.h>

class CWnd;

class CPrintDialog {
 public:
  CPrintDialog(BOOL printSetupOnly, DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
               CWnd* parent = nullptr);
  ~CPrintDialog();
  CPrintDialog(const CPrintDialog&) = delete;
  CPrintDialog& operator=(const CPrintDialog&) = delete;
  // IDOK or IDCANCEL.
  INT_PTR DoModal();
  // The device context of the chosen printer (PD_RETURNDC), owned by the caller.
  HDC GetPrinterDC() const { return m_pd.hDC; }
  // Makes a device context for the chosen (or default) printer.
  HDC CreatePrinterDC();
  // Fills the dialog's device settings with the default printer's.
  BOOL GetDefaults();
  PRINTDLGW m_pd{};
};
