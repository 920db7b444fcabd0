/*
 * Open dialogs that judge the selected file before OK can be pressed. Each selection change runs a
 * Refresh, which reads the whole file through ReadChosenFile, hands the bytes to a datafiles
 * reader and sets the OK button from the verdict. The data-file dialog also shows an archive's
 * description, in an edit enlarged once at the start; the firmware dialog shows a version and
 * keeps its check box in a static member shared by its instances. The static Fits and Inspect hold
 * the decisions, so they work without a dialog.
 */
#include "workspace/container/DataFileDialogs.h"

#include <algorithm>

#include "resources/ids/datafiles.h"

namespace {

// The frame's OK button.
void EnableOk(HWND frame, bool on) {
  if (HWND ok = GetDlgItem(frame, IDOK)) EnableWindow(ok, on);
}

// False for an empty path, a missing file and a folder, so selecting a folder in the list disables
// OK.
bool FileThere(const std::wstring& path) {
  const DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// An archive's description as the edit shows it: the bytes in the ANSI code
// page, its line ends as CR LF.
std::wstring DescriptionText(const std::string& bytes) {
  std::wstring wide;
  if (!bytes.empty()) {
    // The first call only counts the characters; with an explicit length no terminating zero is
    // counted or written.
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    wide.resize(size_t(n));
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), n);
  }
  std::wstring text;
  for (size_t i = 0; i < wide.size(); ++i) {
    // Only a bare LF gets a CR put before it: "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it
    // is.
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) text += L'\r';
    text += wide[i];
  }
  return text;
}

}  // namespace

// On every failure the vector is left empty, so a caller never sees part of a file.
bool ReadChosenFile(const std::wstring& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  // Sharing for writing lets a file be read that another program still holds open for writing.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The size is checked before the buffer is allocated, so an oversized selection costs no memory.
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart <= LONGLONG(datafiles::kLargestFile);
  if (ok) {
    bytes.resize(size_t(size.QuadPart));
    DWORD got = 0;
    // An empty file counts as read, without a ReadFile call; a read shorter than the measured size
    // counts as failed.
    ok = bytes.empty() ||
         (ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size());
  }
  CloseHandle(f);
  if (!ok) bytes.clear();
  return ok;
}

// ---- data files and Orbit data files ----

CDataFileDialog::CDataFileDialog(DataFileTarget target, DWORD flags, LPCWSTR filter, LPCWSTR extension,
                                 CWnd* owner)
    : CFileDialog(TRUE, extension, nullptr, flags, filter, owner), m_target(std::move(target)) {
  // Describes() reads m_target, which the initialiser list has already filled; the moved-from
  // parameter must not be used here. The template has to be set before the dialog is created.
  if (Describes()) SetTemplate(IDD_DATAFILE_DESCRIPTION);
}

// The edit only borrows the font, so it is kept as long as the dialog object and deleted here.
CDataFileDialog::~CDataFileDialog() {
  if (m_font) DeleteObject(m_font);
}

// Both modes other than kMachine read the file as an Orbit file; model and version count only for
// a machine. The description is handed out even when the verdict refuses the file, but is left
// untouched when the file can't be read or the mode is kMachine.
bool CDataFileDialog::Fits(const DataFileTarget& target, const std::wstring& path, std::string* description) {
  std::vector<uint8_t> bytes;
  if (!FileThere(path) || !ReadChosenFile(path, bytes)) return false;
  if (target.mode != DataFileTarget::kMachine) {
    datafiles::OrbitFile orbit = datafiles::ReadOrbitFile(bytes.data(), bytes.size(), target.password);
    if (description) *description = orbit.comment;
    return orbit.verdict == datafiles::Verdict::kFits;
  }
  return datafiles::ReadDataFile(bytes.data(), bytes.size(), target.model, target.version, target.password)
             .verdict == datafiles::Verdict::kFits;
}

BOOL CDataFileDialog::OnInitDialog() {
  if (Describes()) {
    LOGFONTW lf{};
    HDC dc = ::GetDC(nullptr);
    // 12 points in pixels: at 96 dpi this is 12 * 96 / 72 = 16. The negative sign asks for
    // character height rather than cell height.
    lf.lfHeight = -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, dc);
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    lstrcpynW(lf.lfFaceName, L"Lucida Sans Typewriter", LF_FACESIZE);
    m_font = CreateFontIndirectW(&lf);
    if (m_font) SendDlgItemMessageW(m_hWnd, IDC_DATAFILE_DESCRIPTION, WM_SETFONT, WPARAM(m_font), FALSE);
  }
  return TRUE;
}

void CDataFileDialog::OnInitDone() {
  if (Describes()) FitToDescription();
  // Hiding the button doesn't stop a name being accepted another way, so OnFileNameOK refuses it
  // as well.
  if (m_target.mode == DataFileTarget::kDescription) HideControl(IDOK);
  Refresh();
}

// The description shows 81 average characters by 41 lines, as far as the
// monitor's work area allows; the dialog is centred on it.
void CDataFileDialog::FitToDescription() {
  HWND frame = GetFrame();
  HWND edit = ::GetDlgItem(m_hWnd, IDC_DATAFILE_DESCRIPTION);
  if (!frame || !edit) return;
  HDC dc = ::GetDC(edit);
  HGDIOBJ old = SelectObject(dc, m_font ? HGDIOBJ(m_font) : GetStockObject(ANSI_FIXED_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The old font goes back before the DC is released, so that m_font isn't left selected in it.
  SelectObject(dc, old);
  ::ReleaseDC(edit, dc);
  RECT er{}, fr{}, tr{};
  ::GetWindowRect(edit, &er);
  ::GetWindowRect(frame, &fr);
  ::GetWindowRect(m_hWnd, &tr);
  const int wantW = 81 * tm.tmAveCharWidth + GetSystemMetrics(SM_CXVSCROLL) + 8;
  const int wantH = 41 * tm.tmHeight + GetSystemMetrics(SM_CYHSCROLL) + 8;
  MONITORINFO mi{sizeof mi};
  GetMonitorInfoW(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &mi);
  const RECT& work = mi.rcWork;
  const int frameW = fr.right - fr.left, frameH = fr.bottom - fr.top;
  // Growth only, never shrinking. With characters 8 wide, a 17 pixel scroll bar and an edit of
  // 400, wantW is 673 and dx 273. A frame of 900 on a work area of 1024 leaves room for only 124,
  // so dx becomes 124. Frame, template window and edit then all grow by the same dx and dy, which
  // keeps their margins.
  int dx = std::max(0, wantW - int(er.right - er.left));
  int dy = std::max(0, wantH - int(er.bottom - er.top));
  dx = std::min(dx, std::max(0, int(work.right - work.left) - frameW));
  dy = std::min(dy, std::max(0, int(work.bottom - work.top) - frameH));
  const int w = frameW + dx, h = frameH + dy;
  ::SetWindowPos(frame, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, tr.right - tr.left + dx, tr.bottom - tr.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(edit, nullptr, 0, 0, er.right - er.left + dx, er.bottom - er.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs at the start and on each selection change. When nothing readable is selected the
// description is still empty, which clears the text of the file before.
void CDataFileDialog::Refresh() {
  const std::wstring path = GetPathName().GetString();
  std::string description;
  const bool fits = Fits(m_target, path, &description);
  EnableOk(GetFrame(), fits);
  if (Describes()) ::SetDlgItemTextW(m_hWnd, IDC_DATAFILE_DESCRIPTION, DescriptionText(description).c_str());
}

// TRUE keeps the dialog open, FALSE lets it close with the file.
BOOL CDataFileDialog::OnFileNameOK() {
  // The description alone never gives a file back.
  return m_target.mode == DataFileTarget::kDescription;
}

// ---- firmware updates ----

CFirmwareDialog::CFirmwareDialog(std::string password, DWORD flags, LPCWSTR filter, LPCWSTR extension,
                                 CWnd* owner)
    : CFileDialog(TRUE, extension, nullptr, flags, filter, owner), m_password(std::move(password)) {
  SetTemplate(IDD_FIRMWARE_FILE);
}

// The version is filled in for any firmware that reads correctly, even of another product, so the
// user sees what was selected while the result is still false. Otherwise it stays empty.
bool CFirmwareDialog::Inspect(const std::string& password, const std::wstring& path, std::wstring* version) {
  if (version) version->clear();
  std::vector<uint8_t> bytes;
  if (!FileThere(path) || !ReadChosenFile(path, bytes)) return false;
  const datafiles::Firmware fw = datafiles::ReadFirmware(bytes.data(), bytes.size(), password, false, false);
  if (fw.verdict != datafiles::Verdict::kFits) return false;
  if (version) {
    const std::string text = datafiles::FirmwareVersionText(fw.fields.version);
    // Widens character by character without a code page, which is right for plain ASCII text.
    version->assign(text.begin(), text.end());
  }
  return fw.fields.productCode == datafiles::kV4arProductCode;
}

BOOL CFirmwareDialog::OnInitDialog() {
  ::CheckDlgButton(m_hWnd, IDC_FIRMWARE_WELD_NUMBER, s_weldNumber ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CFirmwareDialog::Refresh() {
  std::wstring version;
  const bool v4ar = Inspect(m_password, GetPathName().GetString(), &version);
  EnableOk(GetFrame(), v4ar);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FIRMWARE_WELD_NUMBER), v4ar);
  ::SetDlgItemTextW(m_hWnd, IDC_FIRMWARE_VERSION, version.c_str());
}

// The box is stored only here, so cancelling keeps the earlier choice. FALSE lets the dialog
// close.
BOOL CFirmwareDialog::OnFileNameOK() {
  s_weldNumber = ::IsDlgButtonChecked(m_hWnd, IDC_FIRMWARE_WELD_NUMBER) == BST_CHECKED;
  return FALSE;
}
