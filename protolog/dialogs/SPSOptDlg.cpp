/*
 * Edits the PLC link settings of a job: they are read from the server before the window opens,
 * shown in the controls, and sent back on OK and before a test. The spins hold the numbers that
 * count. Typing, arrow clicks and a change of area all end in ClampEdit, which puts the limited
 * value into spin and edit alike, and FromControls later reads the spins. The two ports have no
 * spin and are read straight from their edits.
 */
#include "protolog/dialogs/SPSOptDlg.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "foundation/texts/Texts.h"
#include "foundation/waitguards/WaitGuards.h"
#include "protolog/dialogs/LogOptionsUi.h"
#include "protolog/dialogs/PlcLimits.h"
#include "protolog/jobs/LogCfgClient.h"
#include "resources/ids/logoptions.h"

namespace {

struct EditSpin {
  int edit, spin;
};
// Ties each number edit to its spin for arrow clicks, loss of focus and saving. A number field
// missing here would not be limited when the user types into it.
constexpr EditSpin kPairs[] = {
    {IDC_SPS_FETCH_DB, IDC_SPS_FETCH_DB_SPIN},       {IDC_SPS_FETCH_START, IDC_SPS_FETCH_START_SPIN},
    {IDC_SPS_LENGTH, IDC_SPS_LENGTH_SPIN},           {IDC_SPS_WRITE_DB, IDC_SPS_WRITE_DB_SPIN},
    {IDC_SPS_WRITE_START, IDC_SPS_WRITE_START_SPIN},
};

std::wstring Text(HWND wnd) {
  return CWnd::WindowText(wnd);
}

}  // namespace

CSPSOptDlg::CSPSOptDlg(CWnd* parent, CPro2LogJobClient* job) : CDialog(IDD_SPS_OPTS, parent), m_job(job) {
  logoptions::InitControls();
}

INT_PTR CSPSOptDlg::DoModal() {
  // Cleared on every call, so values from an earlier showing cannot remain when the dialog is
  // opened again.
  m_settings = {};
  if (!m_job || !m_job->GetSpsSettings(&m_settings)) {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    ResMessageBox(owner, IDS_LOGOPT_NO_SERVER, MB_OK | MB_ICONEXCLAMATION);
    return IDCANCEL;
  }
  return CDialog::DoModal();
}

BOOL CSPSOptDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The names go in by ascending area number, because the list index is used directly as the
  // stored area when selecting and when reading back. The lists must therefore stay unsorted.
  for (int list : {IDC_SPS_FETCH_AREA, IDC_SPS_WRITE_AREA}) {
    HWND combo = ::GetDlgItem(m_hWnd, list);
    for (uint8_t i = 0; i < s5::kAreaCount; ++i)
      ::SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)logoptions::AreaName(i));
  }
  const PRO2SPSSETTINGS& s = m_settings;
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_IP, IPM_SETADDRESS, 0, (LPARAM)s.ipv4);
  SetDlgItemInt(IDC_SPS_FETCH_PORT, s.fetchPort, FALSE);
  SetDlgItemInt(IDC_SPS_WRITE_PORT, s.writePort, FALSE);
  ::SendDlgItemMessageW(m_hWnd, IDC_SPS_FETCH_AREA, CB_SETCURSEL, s.fetchArea, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_SPS_WRITE_AREA, CB_SETCURSEL, s.writeArea, 0);
  const plclimits::Range db = plclimits::DbRange();
  InitSpin(IDC_SPS_FETCH_DB_SPIN, IDC_SPS_FETCH_DB, db.low, db.high, s.fetchDb);
  // 0 to 2047 is only a starting range. ApplyFetchArea and ApplyWriteArea below replace it with
  // the limits of the selected area and clamp the value again.
  InitSpin(IDC_SPS_FETCH_START_SPIN, IDC_SPS_FETCH_START, 0, 2047, s.fetchStart);
  InitSpin(IDC_SPS_LENGTH_SPIN, IDC_SPS_LENGTH, 1, 2047, s.byteCount);
  InitSpin(IDC_SPS_WRITE_DB_SPIN, IDC_SPS_WRITE_DB, db.low, db.high, s.writeDb);
  InitSpin(IDC_SPS_WRITE_START_SPIN, IDC_SPS_WRITE_START, 0, 2047, s.writeStart);
  ::SendDlgItemMessageW(m_hWnd, IDC_SPS_FETCH_DB, EM_LIMITTEXT, db.digits, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_SPS_WRITE_DB, EM_LIMITTEXT, db.digits, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_SPS_FETCH_PORT, EM_LIMITTEXT, 5, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_SPS_WRITE_PORT, EM_LIMITTEXT, 5, 0);
  ::SetFocus(::GetDlgItem(m_hWnd, IDC_LOGOPT_IP));
  // These two come last because they read the selected area and the edits' text, which must both
  // be filled by then.
  ApplyFetchArea();
  ApplyWriteArea();
  return FALSE;  // the focus is set
}

// The range is set before the position, since a spin limits a new position to the range it has.
// The edit is filled from the spin and not from the value, so a stored 3000 in a range of 0 to
// 2047 shows as 2047.
void CSPSOptDlg::InitSpin(int spinId, int editId, int low, int high, int value) {
  HWND spin = ::GetDlgItem(m_hWnd, spinId);
  ::SendMessageW(spin, UDM_SETBUDDY, (WPARAM)::GetDlgItem(m_hWnd, editId), 0);
  ::SendMessageW(spin, UDM_SETRANGE32, low, high);
  ::SendMessageW(spin, UDM_SETPOS32, 0, value);
  SetDlgItemInt(editId, (UINT)::SendMessageW(spin, UDM_GETPOS32, 0, 0), FALSE);
}

int CSPSOptDlg::Area(int listId) const {
  return (int)::SendDlgItemMessageW(m_hWnd, listId, CB_GETCURSEL, 0, 0);
}

// Gives 0 for an id that is not a number edit, which OnCommand takes as a sign to leave the
// message alone.
int CSPSOptDlg::SpinOf(int editId) const {
  for (const EditSpin& p : kPairs)
    if (p.edit == editId) return p.spin;
  return 0;
}

// The spin must have its new range before ClampEdit runs, because ClampEdit asks the spin for the
// limits. With 500 in the edit and a new upper limit of 255, both controls end at 255.
void CSPSOptDlg::SetRange(int spinId, int editId, int low, int high, int digits) {
  ::SendDlgItemMessageW(m_hWnd, spinId, UDM_SETRANGE32, low, high);
  ::SendDlgItemMessageW(m_hWnd, editId, EM_LIMITTEXT, digits, 0);
  ClampEdit(editId, spinId);
}

void CSPSOptDlg::ShowDbNumber(std::initializer_list<int> ids, bool show) {
  for (int id : ids) {
    ::ShowWindow(::GetDlgItem(m_hWnd, id), show ? SW_SHOW : SW_HIDE);
    ::EnableWindow(::GetDlgItem(m_hWnd, id), show);
  }
}

// Both the start and the length depend on the fetch area, so both are limited anew; the write side
// has no length of its own.
void CSPSOptDlg::ApplyFetchArea() {
  const int area = Area(IDC_SPS_FETCH_AREA);
  ShowDbNumber({IDC_SPS_FETCH_DB_LABEL, IDC_SPS_FETCH_DB, IDC_SPS_FETCH_DB_SPIN},
               plclimits::HasDbNumber(area));
  const plclimits::Range start = plclimits::StartRange(area), length = plclimits::LengthRange(area);
  SetRange(IDC_SPS_FETCH_START_SPIN, IDC_SPS_FETCH_START, start.low, start.high, start.digits);
  SetRange(IDC_SPS_LENGTH_SPIN, IDC_SPS_LENGTH, length.low, length.high, length.digits);
}

void CSPSOptDlg::ApplyWriteArea() {
  const int area = Area(IDC_SPS_WRITE_AREA);
  ShowDbNumber({IDC_SPS_WRITE_DB_LABEL, IDC_SPS_WRITE_DB, IDC_SPS_WRITE_DB_SPIN},
               plclimits::HasDbNumber(area));
  const plclimits::Range start = plclimits::StartRange(area);
  SetRange(IDC_SPS_WRITE_START_SPIN, IDC_SPS_WRITE_START, start.low, start.high, start.digits);
}

// Starts from the edit's text and not from the spin's position, so a number just typed counts even
// before the edit loses the focus. With a range of 1 to 2047, text 2047 and delta 1, the sum 2048
// is clamped back to 2047. The text is selected afterwards, so the next typing replaces it.
void CSPSOptDlg::ClampEdit(int editId, int spinId, int delta) {
  HWND spin = ::GetDlgItem(m_hWnd, spinId);
  int low = 0, high = 0;
  ::SendMessageW(spin, UDM_GETRANGE32, (WPARAM)&low, (LPARAM)&high);
  HWND edit = ::GetDlgItem(m_hWnd, editId);
  const int value = plclimits::Clamp(plclimits::ParseNumber(Text(edit)) + delta, {low, high, 0});
  ::SendMessageW(spin, UDM_SETPOS32, 0, value);
  ::SetDlgItemInt(m_hWnd, editId, value, FALSE);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
}

BOOL CSPSOptDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->code == UDN_DELTAPOS) {
    for (const EditSpin& p : kPairs)
      if ((int)hdr->idFrom == p.spin) {
        ClampEdit(p.edit, p.spin, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        *pResult = 1;  // the step is taken here, not by the spin
        return TRUE;
      }
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CSPSOptDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  // Losing the focus is the moment a typed number is limited; doing so at each key would disturb a
  // number that is still incomplete.
  if (code == EN_KILLFOCUS && SpinOf(id)) {
    ClampEdit(id, SpinOf(id));
    return TRUE;
  }
  if (code == CBN_SELCHANGE && id == IDC_SPS_FETCH_AREA) {
    ApplyFetchArea();
    return TRUE;
  }
  if (code == CBN_SELCHANGE && id == IDC_SPS_WRITE_AREA) {
    ApplyWriteArea();
    return TRUE;
  }
  if (id == IDC_SPS_TEST && code == BN_CLICKED) {
    OnTest();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CSPSOptDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Without this the next mouse move would bring the normal cursor back in the middle of a test.
  if (msg == WM_SETCURSOR && m_waiting) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    *pResult = TRUE;
    return TRUE;
  }
  return CDialog::OnWndMsg(msg, wParam, lParam, pResult);
}

PRO2SPSSETTINGS CSPSOptDlg::FromControls() const {
  PRO2SPSSETTINGS s{};
  s.fetchPartNumber = 1;
  DWORD address = 0;
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGOPT_IP, IPM_GETADDRESS, 0, (LPARAM)&address);
  s.ipv4 = address;
  s.fetchPort = (uint16_t)GetDlgItemInt(IDC_SPS_FETCH_PORT, nullptr, FALSE);
  const int fetchArea = Area(IDC_SPS_FETCH_AREA), writeArea = Area(IDC_SPS_WRITE_AREA);
  // A list without a selection reports -1, which would turn into 255 in the byte; area 0 is stored
  // instead.
  s.fetchArea = (uint8_t)(fetchArea < 0 ? 0 : fetchArea);
  s.fetchDb = (uint8_t)::SendDlgItemMessageW(m_hWnd, IDC_SPS_FETCH_DB_SPIN, UDM_GETPOS32, 0, 0);
  s.fetchStart = (uint16_t)::SendDlgItemMessageW(m_hWnd, IDC_SPS_FETCH_START_SPIN, UDM_GETPOS32, 0, 0);
  s.writePort = (uint16_t)GetDlgItemInt(IDC_SPS_WRITE_PORT, nullptr, FALSE);
  s.writeArea = (uint8_t)(writeArea < 0 ? 0 : writeArea);
  s.writeDb = (uint8_t)::SendDlgItemMessageW(m_hWnd, IDC_SPS_WRITE_DB_SPIN, UDM_GETPOS32, 0, 0);
  s.writeStart = (uint16_t)::SendDlgItemMessageW(m_hWnd, IDC_SPS_WRITE_START_SPIN, UDM_GETPOS32, 0, 0);
  s.byteCount = (uint16_t)::SendDlgItemMessageW(m_hWnd, IDC_SPS_LENGTH_SPIN, UDM_GETPOS32, 0, 0);
  return s;
}

bool CSPSOptDlg::Save() {
  // An edit that still has the focus has not been clamped yet.
  for (const EditSpin& p : kPairs) ClampEdit(p.edit, p.spin);
  if (m_job->SetSpsSettings(FromControls())) return true;
  ResMessageBox(m_hWnd, IDS_LOGOPT_NOT_SAVED, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

void CSPSOptDlg::OnOK() {
  // When saving fails the dialog stays open and the input is kept.
  if (Save()) EndDialog(IDOK);
}

// The test call carries no settings, so the values shown are saved to the server first. They stay
// saved there even if the user cancels the dialog after the test.
void CSPSOptDlg::OnTest() {
  CString text;
  uint32_t fetchMs = 0, writeMs = 0;
  {
    CWaitDisableWnd wait(this);
    // Each way out of this block has to lower the counter again, or the wait cursor would stay for
    // as long as the dialog is open.
    ++m_waiting;
    if (!Save()) {
      --m_waiting;
      return;
    }
    std::vector<uint8_t> buffer(2048, 0xFF);
    CString fetchText, writeText;
    const int fetched = m_job->TestSps(buffer.data(), &fetchMs, &writeMs, &fetchText, &writeText);
    --m_waiting;
    // A negative count with a text is a failed fetch that goes into the result below; only a
    // negative count without a text ends here.
    if (fetched < 0 && fetchText.IsEmpty()) {  // no answer from the server at all
      ResMessageBox(m_hWnd, IDS_LOGOPT_NO_SERVER, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (fetched >= 0) {
      // The count is cut to the buffer's 2048 bytes, so formatting does not read past its end.
      const plclimits::DataTexts data = plclimits::FormatData(buffer.data(), fetched > 2048 ? 2048 : fetched);
      CString more;
      FormatResString(more, IDS_SPS_TEST_DATA, data.hex.c_str(), data.dec.c_str(), data.ascii.c_str());
      fetchText += more;
    }
    FormatResString(text, IDS_SPS_TEST_RESULT, (int)fetchMs, (const wchar_t*)fetchText, (int)writeMs,
                    (const wchar_t*)writeText);
  }
  Z4MessageBox(m_hWnd, text, MB_OK | MB_ICONINFORMATION);
}
