#pragma once
// The open dialogs of data files, Orbit data files and firmware updates:
// each looks into the file selected at once, shows what it holds and lets
// OK through only for a file that fits the machine. The readers are those
// the send commands use after the dialog.
#include <windows.h>

#include <string>

#include "classlib/window/FileDialog.h"
#include "workspace/files/DataFiles.h"

// The bytes of a file of at most datafiles::kLargestFile; false when it is
// missing, larger or unreadable.
bool ReadChosenFile(const std::wstring& path, std::vector<uint8_t>& bytes);

// What the data-file dialog is for: an Orbit send (the description shown,
// OK for an Orbit data file), the description alone (no OK) or a V4o or
// V4ar machine of the model and data version.
struct DataFileTarget {
  enum Mode { kOrbitSend, kDescription, kMachine } mode = kOrbitSend;
  uint32_t model = 0;
  uint16_t version = 0;
  std::string password;  // of the Orbit data files, or of the machine's data files
};

class CDataFileDialog : public CFileDialog {
 public:
  CDataFileDialog(DataFileTarget target, DWORD flags, LPCWSTR filter, LPCWSTR extension, CWnd* owner);
  ~CDataFileDialog() override;
  // Whether the file would be let through, and its description.
  static bool Fits(const DataFileTarget& target, const std::wstring& path, std::string* description);

 protected:
  BOOL OnInitDialog() override;
  void OnInitDone() override;
  void OnFileNameChange() override { Refresh(); }
  BOOL OnFileNameOK() override;

 private:
  bool Describes() const { return m_target.mode != DataFileTarget::kMachine; }
  void Refresh();
  void FitToDescription();
  DataFileTarget m_target;
  HFONT m_font = nullptr;
};

class CFirmwareDialog : public CFileDialog {
 public:
  CFirmwareDialog(std::string password, DWORD flags, LPCWSTR filter, LPCWSTR extension, CWnd* owner);
  // The "Weld number" box, kept between the dialogs while the program runs.
  static bool WeldNumber() { return s_weldNumber; }
  static void SetWeldNumber(bool on) { s_weldNumber = on; }
  // The version text shown for the file and whether it is V4ar firmware.
  static bool Inspect(const std::string& password, const std::wstring& path, std::wstring* version);

 protected:
  BOOL OnInitDialog() override;
  void OnInitDone() override { Refresh(); }
  void OnFileNameChange() override { Refresh(); }
  BOOL OnFileNameOK() override;

 private:
  void Refresh();
  std::string m_password;
  static inline bool s_weldNumber = false;
};
