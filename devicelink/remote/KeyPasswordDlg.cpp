#include "devicelink/remote/KeyPasswordDlg.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kDefaultPrompt[] =
    L"This control unit is currently locked.\nTo unlock the device enter the correct password.";

struct DialogState {
  const wchar_t* prompt;
  wchar_t* entry;
  int entrySize;
};

// A dialog template built in memory: DLGTEMPLATE, then per control a
// DLGITEMTEMPLATE on a DWORD boundary with class atom, title and no data.
class TemplateWriter {
 public:
  void Word(WORD w) { m_bytes.push_back(BYTE(w)), m_bytes.push_back(BYTE(w >> 8)); }
  void Dword(DWORD d) { Word(WORD(d)), Word(WORD(d >> 16)); }
  void Text(const wchar_t* s) {
    for (; *s; ++s) Word(WORD(*s));
    Word(0);
  }
  void Align() {
    while (m_bytes.size() % 4) m_bytes.push_back(0);
  }
  void Control(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
               const wchar_t* text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(WORD(x)), Word(WORD(y)), Word(WORD(cx)), Word(WORD(cy));
    Word(id);
    Word(0xFFFF), Word(atom);
    Text(text);
    Word(0);  // no creation data
  }
  std::vector<BYTE> m_bytes;
};

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  DialogState* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      state = reinterpret_cast<DialogState*>(lp);
      if (state->prompt && *state->prompt)
        SetDlgItemTextW(dlg, kKeyPasswordPromptId, state->prompt);
      SendDlgItemMessageW(dlg, kKeyPasswordEditId, EM_LIMITTEXT, 256, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        GetDlgItemTextW(dlg, kKeyPasswordEditId, state->entry, state->entrySize);
        SetDlgItemTextW(dlg, kKeyPasswordEditId, L"");
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

INT_PTR ShowKeyPasswordDialog(HWND owner, const wchar_t* prompt, wchar_t* entry, int entrySize) {
  if (!entry || entrySize < 1) return IDCANCEL;
  entry[0] = 0;
  TemplateWriter t;
  t.Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);
  t.Word(5);  // controls
  t.Word(0), t.Word(0), t.Word(220), t.Word(86);
  t.Word(0);  // no menu
  t.Word(0);  // default class
  t.Text(L"");  // empty caption
  t.Word(8);
  t.Text(L"MS Shell Dlg");
  t.Control(SS_LEFT, 8, 8, 204, 28, kKeyPasswordPromptId, 0x0082, kDefaultPrompt);
  t.Control(SS_LEFT, 8, 44, 44, 10, 0xFFFF, 0x0082, L"Password:");
  t.Control(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 56, 42, 156, 13,
            kKeyPasswordEditId, 0x0081, L"");
  t.Control(BS_DEFPUSHBUTTON | WS_TABSTOP, 104, 64, 52, 14, IDOK, 0x0080, L"Unlock");
  t.Control(BS_PUSHBUTTON | WS_TABSTOP, 160, 64, 52, 14, IDCANCEL, 0x0080, L"Cancel");
  DialogState state = {prompt, entry, entrySize};
  INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                      reinterpret_cast<LPCDLGTEMPLATEW>(t.m_bytes.data()), owner,
                                      DialogProc, reinterpret_cast<LPARAM>(&state));
  SecureZeroMemory(t.m_bytes.data(), t.m_bytes.size());
  return r == IDOK ? IDOK : IDCANCEL;
}
