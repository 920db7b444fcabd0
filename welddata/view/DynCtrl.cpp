/*
 * Runs one in-place editor over a cell, from its creation out of a descriptor to the notification
 * that it has ended. CreateFromDescriptor makes the window and subclasses it, with EditProc for
 * edits and ListProc for lists; these turn keys, arrows, mouse and focus changes into conversions,
 * steps and an end. The descriptor is shared with the caller and written in place, so it must
 * outlive the editor. Accepting, cancelling and closing all go through Finish, which takes effect
 * once per editor, destroys the windows and then tells the parent.
 */
#include "welddata/view/DynCtrl.h"

#include <commctrl.h>

#include <algorithm>

#include "foundation/imaging/BlendBitmap.h"
#include "welddata/editconv/EditConvert.h"
#include "welddata/texts/WeldTexts.h"
#include "welddata/view/DynSpin.h"

namespace {

constexpr UINT_PTR kSubclassId = 0x5A34;
constexpr uint32_t kEnded = 1u << 31;
// Descriptor options: which of its colours and its font apply.
constexpr uint32_t kOwnTextColour = 1u << 0, kOwnBackground = 1u << 1, kOwnFont = 1u << 2;

// Device texts are narrow in the ANSI code page both ways.
std::wstring Wide(const std::string& s) {
  return WeldTexts().FromAnsi(s.data(), s.size());
}

}  // namespace

bool CDynCtrl::CreateFromDescriptor(HWND parent, UINT id, EditDescriptor* d) {
  // An editor still running is closed first, while m_descriptor still points to its own
  // descriptor, so its last value lands there and the parent is told before the new one starts.
  Destroy();
  if (!d || !parent) return false;
  m_descriptor = d;
  m_parent = parent;
  // Finish and Destroy do nothing while m_end is 0 or more, so a reused object must go back to -1
  // here.
  m_end = -1;
  m_modified = false;
  m_textColour = (d->options & kOwnTextColour) ? COLORREF(d->textColour) : GetSysColor(COLOR_WINDOWTEXT);
  m_background = (d->options & kOwnBackground) ? COLORREF(d->backgroundColour) : GetSysColor(COLOR_WINDOW);
  FreeBrush();
  m_brush = CreateSolidBrush(m_background);
  const HFONT font = (d->options & kOwnFont) && d->font ? reinterpret_cast<HFONT>(d->font)
                                                        : HFONT(GetStockObject(DEFAULT_GUI_FONT));
  const uint32_t type = d->type & 15;
  RECT r = Placed(*d, RECT{d->rect.left, d->rect.top, d->rect.right, d->rect.bottom});
  // The placed rectangle replaces the cell's in the descriptor; MoveTo compares against it later.
  d->rect = {r.left, r.top, r.right, r.bottom};
  if (type == kEditText || type == kEditSpin) {
    // Only alignment and the password bit are taken from the descriptor's style.
    DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | (d->windowStyle & (ES_RIGHT | ES_CENTER | ES_PASSWORD));
    if (type == kEditSpin) {
      m_container = CDynSpin::Create(d->windowStyle | WS_VISIBLE, r, parent, id);
      m_wnd = m_container ? CDynSpin::CreateInner(m_container, style, id) : nullptr;
    } else {
      m_wnd = CreateWindowExW(0, L"EDIT", L"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                              HMENU(UINT_PTR(id)), nullptr, nullptr);
    }
    if (!m_wnd) {
      if (m_container) DestroyWindow(m_container);
      m_container = nullptr;
      return false;
    }
    m_password = style & ES_PASSWORD;
    // The images are loaded for the first password edit and kept for later ones until the
    // destructor frees them.
    if (m_password && !m_eyeOpen) {
      int w = 0, h = 0;
      m_eyeOpen = LoadPngResource(L"EYE-OUTLINE.PNG", L"PNG_FILE", w, h);
      m_eyeOpenSize = {w, h};
      m_eyeClosed = LoadPngResource(L"EYE-OFF-OUTLINE.PNG", L"PNG_FILE", w, h);
      m_eyeClosedSize = {w, h};
    }
    if (m_password) {
      // The text stays clear of the eye.
      const RECT eye = EyeRect();
      // EM_SETMARGINS takes the right margin in the high word. In a client area 20 pixels high the
      // eye is 18 wide, which gives a margin of 20.
      SendMessageW(m_wnd, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, eye.right - eye.left + 2));
    }
    SendMessageW(m_wnd, WM_SETFONT, WPARAM(font), FALSE);
    // From here on each message of the edit reaches EditProc, which dereferences m_descriptor, so
    // the members must be set before this call.
    SetWindowSubclass(m_wnd, EditProc, kSubclassId, DWORD_PTR(this));
    ShowValue();
    // ShowValue has just set the flag. Cleared again, Enter on an untouched editor counts as
    // cancelled.
    m_modified = false;
  } else if (type == kEditList) {
    m_wnd = CreateWindowExW(
        0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, r.left,
        r.top, r.right - r.left, r.bottom - r.top, parent, HMENU(UINT_PTR(id)), nullptr, nullptr);
    if (!m_wnd) return false;
    SendMessageW(m_wnd, WM_SETFONT, WPARAM(font), FALSE);
    for (const std::wstring& item : d->items) SendMessageW(m_wnd, CB_ADDSTRING, 0, LPARAM(item.c_str()));
    // Enter compares with this start value and Escape restores it, since the descriptor's
    // selection moves with each live change.
    m_startSelection = d->selected;
    SendMessageW(m_wnd, CB_SETCURSEL, WPARAM(d->selected), 0);
    // With the extended interface the Down key opens the list and F4 does not.
    SendMessageW(m_wnd, CB_SETEXTENDEDUI, TRUE, 0);
    SetWindowSubclass(m_wnd, ListProc, kSubclassId, DWORD_PTR(this));
  } else {
    return false;
  }
  SetFocus(m_wnd);
  return true;
}

// Widens the cell on the side where the text begins, on both sides when centred. A list also gets
// the height of its dropped part: a cell 20 high with 4 items grows by 5 lines, or 100 pixels. An
// empty list gets 3 lines, and 12 items are capped at 10.
RECT CDynCtrl::Placed(const EditDescriptor& d, RECT r) {
  const bool right = d.windowStyle & ES_RIGHT, centre = d.windowStyle & ES_CENTER;
  if (!right) r.left -= 3;
  if (right || centre) r.right += 3;
  if ((d.type & 15) == kEditList) {
    const int lines = std::min<int>(d.items.empty() ? 3 : int(d.items.size()) + 1, 10);
    const int height = r.bottom - r.top;
    // Room for the arrow and the dropped lines, and for the box's own edge
    // and border around the cell.
    r.right += GetSystemMetrics(SM_CXHTHUMB);
    r.bottom += height * lines;
    InflateRect(&r, GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER),
                GetSystemMetrics(SM_CYEDGE) + GetSystemMetrics(SM_CYBORDER));
  }
  return r;
}

bool CDynCtrl::MoveTo(const RECT& cell) {
  if (!Running() || !m_descriptor) return false;
  const RECT r = Placed(*m_descriptor, cell);
  const EditRect& now = m_descriptor->rect;
  // An unchanged place counts as success and spares the window a needless resize.
  if (r.left == now.left && r.top == now.top && r.right == now.right && r.bottom == now.bottom) return true;
  m_descriptor->rect = {r.left, r.top, r.right, r.bottom};
  // A dropped list keeps its box open; the arrows' container lays out its
  // edit as it is sized.
  SetWindowPos(Outer(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

std::string CDynCtrl::Text() const {
  wchar_t buffer[257] = {};
  GetWindowTextW(m_wnd, buffer, 257);
  std::string narrow = WeldTexts().ToAnsi(buffer);
  // One wide character can become several bytes in a multi-byte code page, so 256 characters may
  // exceed 256 bytes.
  if (narrow.size() > 256) narrow.resize(256);
  return narrow;
}

// Shows the descriptor's value with all of it selected, so that typing replaces it, and marks the
// editor modified. A number without a text returns early and leaves the window and the flag as
// they were. The length limit is set for text editors only.
void CDynCtrl::ShowValue() {
  std::string text = editconv::ValueToText(*m_descriptor);
  if (!editconv::IsNumber(*m_descriptor) && m_descriptor->maxLength > 0)
    SendMessageW(m_wnd, EM_SETLIMITTEXT, WPARAM(m_descriptor->maxLength), 0);
  if (text.empty() && editconv::IsNumber(*m_descriptor)) return;
  SetWindowTextW(m_wnd, Wide(text).c_str());
  SendMessageW(m_wnd, EM_SETSEL, 0, -1);
  SendMessageW(m_wnd, EM_SCROLLCARET, 0, 0);
  m_modified = true;
}

// Converts the typed text; stores and shows the value when it differs or
// was inexact (or always, for the final value).
void CDynCtrl::Convert(bool up, bool down, bool storeAlways) {
  bool inexact = false;
  // The conversion runs for text editors too, as it comes before the number test; only its
  // returned value is unused for them.
  int32_t v = editconv::TextToValue(Text(), *m_descriptor, up, down, &inexact);
  if (!editconv::IsNumber(*m_descriptor)) return;
  // The final pass stores even -1. While editing, -1 leaves both the descriptor and the shown text
  // alone.
  if (storeAlways) {
    m_descriptor->value = v;
    if (inexact && v != -1) ShowValue();
  } else if (v != -1 && (v != m_descriptor->value || inexact)) {
    m_descriptor->value = v;
    ShowValue();
  }
}

// Moves a number by delta, or to a limit chosen by delta's sign. The highest value is lowest +
// range: with lowest 10 and range 90, a step of 10 from 95 would give 105, above 100, so the value
// stays. An unchanged value is neither shown again nor reported.
void CDynCtrl::Step(int delta, bool toLimit) {
  EditDescriptor& d = *m_descriptor;
  if (!editconv::IsNumber(d)) return;
  int v = d.value;
  if (toLimit) v = delta < 0 ? d.lowest : d.lowest + d.range;
  else if (v + delta >= d.lowest && v + delta <= d.lowest + d.range) v += delta;
  if (v == d.value) return;
  d.value = v;
  ShowValue();
  SendMessageW(m_parent, WM_EDITOR_NOTIFY, kEditorValueChanged, LPARAM(v));
}

void CDynCtrl::Finish(int endState) {
  // Destroying the window or telling the parent can lead back here; m_end, set before either,
  // makes such a second call return.
  if (m_end >= 0) return;
  m_end = endState;
  m_descriptor->options |= kEnded;
  HWND wnd = m_wnd, container = m_container, parent = m_parent;
  // The members are cleared before the windows go, so Running() is already false for whatever is
  // called meanwhile.
  m_wnd = nullptr;
  m_container = nullptr;
  if (wnd) {
    // Without its subclass the dying window's focus loss no longer reaches the procedure, which
    // would post another Enter.
    RemoveWindowSubclass(wnd, IsEdit() ? EditProc : ListProc, kSubclassId);
    // The focus goes back to the view rather than nowhere.
    if (container && GetFocus() == wnd) SetFocus(parent);
    DestroyWindow(wnd);
  }
  // The container would also close itself by a posted message, but that comes too late: the parent
  // is told just below that the windows are gone.
  if (container) DestroyWindow(container);
  SendMessageW(parent, WM_EDITOR_NOTIFY, kEditorEnded, 0);
  FreeBrush();  // no window is left to ask for it
}

// Closes a running editor and keeps its value: a number is converted and stored, a list's current
// selection read. Returns false when nothing is running. The destructor comes here too, so the
// parent can be notified during destruction.
bool CDynCtrl::Destroy() {
  if (!m_wnd || m_end >= 0) return false;
  if (IsEdit()) {
    Convert(false, false, true);
  } else {
    m_descriptor->selected = int(SendMessageW(m_wnd, CB_GETCURSEL, 0, 0));
  }
  Finish(kEndClosed);
  return true;
}

LRESULT CALLBACK CDynCtrl::EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<CDynCtrl*>(data);
  EditDescriptor& d = *self->m_descriptor;
  switch (msg) {
    // Claiming all keys keeps a dialog from taking Tab, Enter and Escape before this procedure
    // sees them.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_CHAR: {
      // The key-down message has already handled Tab; its character must not enter the text.
      if (wp == VK_TAB) return 0;
      if (wp == VK_ESCAPE) {
        self->Finish(kEndCancelled);
        return 0;
      }
      if (wp == VK_RETURN) {
        // The edit control's own flag catches changes that do not come in as characters, such as a
        // paste.
        if (self->m_modified || SendMessageW(h, EM_GETMODIFY, 0, 0)) {
          self->Convert(false, false, true);
          self->Finish(kEndAccepted);
        } else {
          self->Finish(kEndCancelled);
        }
        return 0;
      }
      DWORD start = 0, end = 0;
      // The check gets the selection as well, because the typed character would replace it.
      SendMessageW(h, EM_GETSEL, WPARAM(&start), LPARAM(&end));
      editconv::CharCheck check = editconv::CheckChar(self->Text(), start, end, char(wp), d);
      if (check == editconv::CharCheck::Refuse) {
        MessageBeep(MB_OK);
        return 0;
      }
      if (check == editconv::CharCheck::TakeAsPoint) {
        // The point comes back as a character message of its own and passes the same check.
        PostMessageW(h, WM_CHAR, '.', lp);
        return 0;
      }
      LRESULT r = DefSubclassProc(h, msg, wp, lp);
      self->m_modified = true;
      return r;
    }
    case WM_KEYDOWN: {
      if (wp == VK_TAB) {
        // The view may open another editor in response, which deletes this object, so nothing of
        // it may be used after this call.
        SendMessageW(self->m_parent, WM_KEYDOWN, VK_TAB, 0);
        return 0;
      }
      LRESULT r = DefSubclassProc(h, msg, wp, lp);
      if (editconv::IsNumber(d)) {
        // The typed text is converted first, so that the step below starts from what is on screen
        // and not from the last stored value.
        if (wp == VK_UP || wp == VK_DOWN) self->Convert(wp == VK_UP, wp == VK_DOWN, false);
        if (wp == VK_END) self->Step(1, true);
        if (wp == VK_HOME) self->Step(-1, true);
        if (wp == VK_UP) self->Step(1, false);
        if (wp == VK_DOWN) self->Step(-1, false);
      }
      return r;
    }
    case WM_VSCROLL: {
      // From the arrows: snap a typed value to its step, then step.
      const WORD code = LOWORD(wp);
      // The high word is a step count. CDynSpin sends 1, so an arrow press adds or subtracts 1.
      const int position = short(HIWORD(wp));
      if (!editconv::IsNumber(d) || (code != SB_LINEUP && code != SB_LINEDOWN))
        return DefSubclassProc(h, msg, wp, lp);
      self->Convert(code == SB_LINEUP, code == SB_LINEDOWN, false);
      self->Step(code == SB_LINEUP ? position : -position, false);
      return 0;
    }
    case WM_PAINT: {
      LRESULT r = DefSubclassProc(h, msg, wp, lp);
      if (self->m_password) {
        // The default handling has finished its own painting by now, so the eye is drawn over it
        // through a separate device context.
        HDC dc = GetDC(h);
        self->PaintEye(dc);
        ReleaseDC(h, dc);
      }
      return r;
    }
    case WM_LBUTTONDOWN: {
      POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
      RECT eye = self->EyeRect();
      if (!self->m_password || !PtInRect(&eye, p)) break;
      // With the capture the button's release arrives here even when the mouse has left the edit.
      SetCapture(h);
      self->m_eyePressed = true;
      self->ShowPassword(true);
      return 0;
    }
    case WM_LBUTTONUP:
      if (!self->m_eyePressed) break;
      // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED at once and
      // that case would hide the text a second time.
      self->m_eyePressed = false;
      if (GetCapture() == h) ReleaseCapture();
      self->ShowPassword(false);
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window hides the password as well, since no button release
      // may follow.
      if (self->m_eyePressed) {
        self->m_eyePressed = false;
        self->ShowPassword(false);
      }
      break;
    // Enter is posted, so the window is destroyed after the focus change and not inside it. If the
    // editor ends before that, the message goes with its window.
    case WM_KILLFOCUS: {
      LRESULT r = DefSubclassProc(h, msg, wp, lp);
      // Leaving the editor accepts like Enter.
      PostMessageW(h, WM_CHAR, VK_RETURN, 0);
      return r;
    }
    default: break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

LRESULT CALLBACK CDynCtrl::ListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<CDynCtrl*>(data);
  EditDescriptor& d = *self->m_descriptor;
  auto selected = [&] { return int(SendMessageW(h, CB_GETCURSEL, 0, 0)); };
  auto changed = [&] { self->ReportListSelection(); };
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_CHAR:
      if (wp == VK_RETURN) {
        int s = selected();
        // Compared with the start and not with d.selected, which has followed the live changes
        // already.
        if (s != self->m_startSelection) {
          d.selected = s;
          self->Finish(kEndAccepted);
        } else {
          self->Finish(kEndCancelled);
        }
        return 0;
      }
      if (wp == VK_ESCAPE) {
        // The list's start comes back, whatever the live changes.
        d.selected = self->m_startSelection;
        self->Finish(kEndCancelled);
        return 0;
      }
      break;
    case WM_KEYDOWN: {
      if (wp == VK_TAB) {
        SendMessageW(self->m_parent, WM_KEYDOWN, VK_TAB, 0);
        return 0;
      }
      LRESULT r = DefSubclassProc(h, msg, wp, lp);
      // Read after the default handling, when the key has already moved the selection.
      changed();
      return r;
    }
    case WM_LBUTTONDOWN:
      if (d.items.size() == 2) {
        // A two-item list toggles instead of opening.
        SendMessageW(h, CB_SETCURSEL, WPARAM(selected() == 0 ? 1 : 0), 0);
        changed();
        return 0;
      }
      break;
    case WM_KILLFOCUS: {
      LRESULT r = DefSubclassProc(h, msg, wp, lp);
      PostMessageW(h, WM_CHAR, VK_RETURN, 0);
      return r;
    }
    default: break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

// The descriptor's selection doubles as the last one reported. A key that moves it from 1 to 2 can
// arrive here twice, through the combo box's notification and through ListProc, yet is reported
// once. The report is posted, so the parent acts on it after the combo box has finished its own
// handling.
void CDynCtrl::ReportListSelection() {
  if (!Running() || IsEdit()) return;
  const int s = int(SendMessageW(m_wnd, CB_GETCURSEL, 0, 0));
  if (s == m_descriptor->selected) return;
  m_descriptor->selected = s;
  PostMessageW(m_parent, WM_EDITOR_NOTIFY, kEditorValueChanged, LPARAM(s));
}

void CDynCtrl::OnListSelectionChange() {
  ReportListSelection();
}

void CDynCtrl::OnListCloseUp() {
  // Ended once the list is back: not from inside its own notification.
  if (Running() && !IsEdit()) PostMessageW(m_wnd, WM_CHAR, VK_RETURN, 0);
}

// A square as high as the client area, moved in by 1 pixel: in a client of 100 by 20 it is (81, 1,
// 99, 19).
RECT CDynCtrl::EyeRect() const {
  RECT client{};
  GetClientRect(m_wnd, &client);
  const int side = client.bottom - client.top;
  RECT eye{client.right - side, client.top, client.right, client.bottom};
  InflateRect(&eye, -1, -1);
  return eye;
}

void CDynCtrl::PaintEye(HDC dc) const {
  // The password character tells the state: the style alone does not change
  // a live edit.
  const bool hidden = SendMessageW(m_wnd, EM_GETPASSWORDCHAR, 0, 0) != 0;
  HBITMAP image = hidden ? m_eyeClosed : m_eyeOpen;
  const SIZE size = hidden ? m_eyeClosedSize : m_eyeOpenSize;
  // Without a loaded image the edit simply shows no eye.
  if (!image) return;
  const RECT eye = EyeRect();
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, image);
  // Full constant opacity, so the image's own alpha channel alone decides what shows through.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, eye.left, eye.top, eye.right - eye.left, eye.bottom - eye.top, memory, 0, 0, size.cx, size.cy,
             blend);
  SelectObject(memory, old);
  DeleteDC(memory);
}

// Changes the password character, which is what a live edit obeys, and keeps the style bit in step
// with it. The edit is repainted at once, and PaintEye then picks the matching image.
void CDynCtrl::ShowPassword(bool shown) {
  LONG style = GetWindowLongW(m_wnd, GWL_STYLE);
  SetWindowLongW(m_wnd, GWL_STYLE, shown ? style & ~ES_PASSWORD : style | ES_PASSWORD);
  SendMessageW(m_wnd, EM_SETPASSWORDCHAR, shown ? 0 : WPARAM('*'), 0);
  InvalidateRect(m_wnd, nullptr, TRUE);
  UpdateWindow(m_wnd);
}

// The brush stays owned by this object and is deleted when the editor ends; the receiver must not
// delete it.
HBRUSH CDynCtrl::Colour(HDC dc) const {
  SetTextColor(dc, m_textColour);
  SetBkColor(dc, m_background);
  SetBkMode(dc, OPAQUE);
  return m_brush;
}

// Resetting to null lets Finish, the next creation and the destructor each call this without
// deleting twice.
void CDynCtrl::FreeBrush() {
  if (m_brush) DeleteObject(m_brush);
  m_brush = nullptr;
}

void CDynCtrl::FreeEyes() {
  if (m_eyeOpen) DeleteObject(m_eyeOpen);
  if (m_eyeClosed) DeleteObject(m_eyeClosed);
  m_eyeOpen = m_eyeClosed = nullptr;
}

// Running() has to be tested first here and in the operations below: IsEdit() reads the
// descriptor, which is null until an editor has been created.
bool CDynCtrl::CanUndo() const {
  return Running() && IsEdit() && SendMessageW(m_wnd, EM_CANUNDO, 0, 0);
}
void CDynCtrl::Undo() {
  if (Running() && IsEdit()) SendMessageW(m_wnd, EM_UNDO, 0, 0);
}
void CDynCtrl::Copy() {
  if (Running() && IsEdit()) SendMessageW(m_wnd, WM_COPY, 0, 0);
}
void CDynCtrl::Cut() {
  if (Running() && IsEdit()) SendMessageW(m_wnd, WM_CUT, 0, 0);
}
void CDynCtrl::Paste() {
  if (Running() && IsEdit()) SendMessageW(m_wnd, WM_PASTE, 0, 0);
}
void CDynCtrl::Clear() {
  if (Running() && IsEdit()) SendMessageW(m_wnd, WM_CLEAR, 0, 0);
}
// As EM_SETSEL defines it, 0 and -1 select the whole text.
void CDynCtrl::SetSel(int start, int end, bool noScroll) {
  if (!Running() || !IsEdit()) return;
  SendMessageW(m_wnd, EM_SETSEL, WPARAM(start), LPARAM(end));
  if (!noScroll) SendMessageW(m_wnd, EM_SCROLLCARET, 0, 0);
}
void CDynCtrl::ReplaceSel(const std::wstring& text) {
  // TRUE makes the insertion one that Undo can take back.
  if (Running() && IsEdit()) SendMessageW(m_wnd, EM_REPLACESEL, TRUE, LPARAM(text.c_str()));
}
// The start is in the low word and the end in the high word; 0 also reads as an empty selection,
// so a list offers nothing to cut or copy.
DWORD CDynCtrl::GetSel() const {
  return Running() && IsEdit() ? DWORD(SendMessageW(m_wnd, EM_GETSEL, 0, 0)) : 0;
}
