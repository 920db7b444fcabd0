/*
 * Runs the system's open or save dialog over a public OPENFILENAMEW whose pointers lead into the
 * object's own buffers, so the object must stay in place while a dialog runs. DoModal blocks in
 * the system call; meanwhile the hook finds the object, attaches it to the child dialog and turns
 * notifications into virtual calls. Questions to the running dialog go to its frame as CDM_*
 * messages. The filter text is the one source for the file types: the pattern lists are parsed
 * from it on each request, and the save logic compares extensions through them.
 */
#include "classlib/window/FileDialog.h"

#include <dlgs.h>

#include <algorithm>

IMPLEMENT_DYNAMIC(CFileDialog, CWnd)

CFileDialog::CFileDialog(BOOL open, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd* parent)
    : m_open(open), m_file(kMaxPath, 0) {
  m_ofn.lStructSize = sizeof(m_ofn);
  m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
  m_ofn.hInstance = ::GetModuleHandleW(nullptr);
  m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK;
  m_ofn.lpfnHook = &CFileDialog::HookProc;
  // The hook is a static function; it gets the object back from this field when WM_INITDIALOG
  // hands it the structure.
  m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = kMaxPath;
  if (fileName) ::lstrcpynW(m_file.data(), fileName, int(kMaxPath));
  if (defaultExtension) {
    m_defaultExtension = defaultExtension;
    m_ofn.lpstrDefExt = m_defaultExtension;
  }
  if (filter) {
    // "Text|*.txt|All|*.*|" as the system wants it: NUL-separated.
    m_filter.assign(filter, filter + ::lstrlenW(filter));
    // One zero ends the last string and one ends the list, even for a filter without a closing
    // bar: "Text|*.txt" becomes Text, 0, *.txt, 0, 0.
    m_filter.push_back(0);
    m_filter.push_back(0);
    std::replace(m_filter.begin(), m_filter.end(), L'|', L'\0');
    m_ofn.lpstrFilter = m_filter.data();
  }
}

CFileDialog::~CFileDialog() {
  if (m_hWnd) Detach();
}

void CFileDialog::SetTemplate(UINT id) {
  // Call this before DoModal: the flag and the template name are read when the dialog is created.
  m_ofn.Flags |= OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = MAKEINTRESOURCEW(id);
}

void CFileDialog::SetInitialFolder(const CString& folder) {
  // The structure holds only a pointer, so the text is kept in a member; an empty folder gives
  // null, which leaves the choice to the system.
  m_initialFolder = folder;
  m_ofn.lpstrInitialDir = m_initialFolder.IsEmpty() ? nullptr : m_initialFolder.GetString();
}

INT_PTR CFileDialog::DoModal() {
  // Only the object's own buffer is rewritten; a caller may have pointed lpstrFile elsewhere. With
  // the types *.csv and *.txt and filter index 0, type 1 counts, so "report.txt" is offered as
  // "report.csv".
  if (!m_open && m_ofn.lpstrFile == m_file.data()) {
    // The name offered is of the type shown first.
    const int index = m_ofn.nFilterIndex > 0 ? int(m_ofn.nFilterIndex) : 1;
    const std::wstring extension = TypeExtension(index);
    if (!extension.empty()) {
      m_defaultExtension = extension.c_str();
      m_ofn.lpstrDefExt = m_defaultExtension;
    }
    std::wstring path(m_file.data());
    const size_t slash = path.find_last_of(L"\\/");
    const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    const std::wstring name = NameOfType(path.substr(start), index);
    path = path.substr(0, start) + name;
    // A path grown too long for the buffer is dropped whole, not cut, and the name given before
    // stays.
    if (path.size() < kMaxPath) ::lstrcpynW(m_file.data(), path.c_str(), int(kMaxPath));
  }
  const BOOL ok = m_open ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
  // Covers a window still attached after the call; a handle left here would make GetPathName ask a
  // frame that is gone.
  if (m_hWnd) Detach();
  if (ok && !m_open) {
    // A name typed with another type's extension is a file of that type.
    const int typed = TypeOfName(m_ofn.lpstrFile);
    // 0 means that no type has this extension; the index left by the dialog then stands.
    if (typed > 0) m_ofn.nFilterIndex = DWORD(typed);
  }
  return ok ? IDOK : IDCANCEL;
}

// Entry i belongs to filter index i + 1. Text, 0, *.txt, 0, All, 0, *.*, 0, 0 gives "*.txt" and
// "*.*".
std::vector<std::wstring> CFileDialog::TypePatterns() const {
  std::vector<std::wstring> patterns;
  if (!m_ofn.lpstrFilter) return patterns;
  // Pairs of description and patterns, each ended by a zero, the list by two.
  for (const WCHAR* p = m_ofn.lpstrFilter; *p;) {
    p += ::lstrlenW(p) + 1;
    // A description without patterns ends the reading here; stepping on would pass the closing
    // zero.
    if (!*p) break;
    patterns.emplace_back(p);
    p += ::lstrlenW(p) + 1;
  }
  return patterns;
}

namespace {
// The extensions of a pattern list, "*.jpg;*.jpeg" -> jpg, jpeg; a
// pattern of any name gives an empty one.
std::vector<std::wstring> PatternExtensions(const std::wstring& patterns) {
  std::vector<std::wstring> out;
  size_t at = 0;
  // The <= makes even an empty list yield one entry, which lets TypeExtension call front()
  // unchecked. For "*.jpg;*.jpeg" the first piece is 0 to 5, the next 6 to 12, and at = 13 ends
  // the loop.
  while (at <= patterns.size()) {
    size_t end = patterns.find(L';', at);
    if (end == std::wstring::npos) end = patterns.size();
    std::wstring one = patterns.substr(at, end - at);
    while (!one.empty() && one.front() == L' ') one.erase(one.begin());
    const bool plain =
        one.size() > 2 && one.compare(0, 2, L"*.") == 0 && one.find_first_of(L"*?", 2) == std::wstring::npos;
    out.push_back(plain ? one.substr(2) : std::wstring());
    at = end + 1;
  }
  return out;
}

// The invariant locale keeps the match independent of the user's language settings.
bool SameText(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), int(a.size()),
                                                  b.c_str(), int(b.size())) == CSTR_EQUAL;
}

// The text after the name's last dot (none: empty).
std::wstring ExtensionOf(const std::wstring& name) {
  const size_t slash = name.find_last_of(L"\\/");
  const size_t dot = name.find_last_of(L'.');
  // A dot before the last slash belongs to a folder: "C:\a.b\name" has no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::wstring();
  return name.substr(dot + 1);
}
}  // namespace

std::wstring CFileDialog::TypeExtension(int index) const {
  const std::vector<std::wstring> patterns = TypePatterns();
  if (index < 1 || index > int(patterns.size())) return std::wstring();
  return PatternExtensions(patterns[size_t(index - 1)]).front();
}

int CFileDialog::TypeOfName(const std::wstring& name) const {
  const std::wstring extension = ExtensionOf(name);
  if (extension.empty()) return 0;
  const std::vector<std::wstring> patterns = TypePatterns();
  // The type shown counts first: two types may share an extension.
  const int shown = int(m_ofn.nFilterIndex);
  // Pass 0 looks at the shown type alone, pass 1 at the others in filter order. If types 1 and 3
  // both list jpg and 3 is shown, a jpg name gives 3; with index 0, pass 0 visits none and the
  // answer is 1.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < patterns.size(); ++i) {
      if ((pass == 0) != (int(i) + 1 == shown)) continue;
      for (const std::wstring& e : PatternExtensions(patterns[i]))
        if (!e.empty() && SameText(e, extension)) return int(i) + 1;
    }
  return 0;
}

std::wstring CFileDialog::NameOfType(const std::wstring& name, int index) const {
  const std::wstring extension = TypeExtension(index);
  if (extension.empty() || name.empty() || name.find_first_of(L"*?") != std::wstring::npos) return name;
  // A name of this type keeps its spelling; a name without one of the
  // types' extensions gets the type's from the dialog's default extension.
  for (const std::wstring& e : PatternExtensions(TypePatterns()[size_t(index - 1)]))
    if (!e.empty() && SameText(e, ExtensionOf(name))) return name;
  if (TypeOfName(name) == 0) return name;
  // TypeOfName found an extension, so there is a dot after the last slash. "photo.jpeg" moved to a
  // *.png type becomes "photo.png".
  return name.substr(0, name.find_last_of(L'.')) + L"." + extension;
}

void CFileDialog::OnTypeChange(int index) {
  HWND frame = GetFrame();
  if (m_open || !frame) return;
  const std::wstring extension = TypeExtension(index);
  // A type such as "*.*" leaves the default extension and the typed name as they were.
  if (extension.empty()) return;
  m_defaultExtension = extension.c_str();
  ::SendMessageW(frame, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(m_defaultExtension.GetString()));
  const std::wstring typed = FrameText(CDM_GETSPEC).GetString();
  const std::wstring name = NameOfType(typed, index);
  if (name == typed) return;
  // The name box is a combo box on newer systems, an edit box on older ones.
  for (int id : {cmb13, edt1})
    if (::GetDlgItem(frame, id))
      ::SendMessageW(frame, CDM_SETCONTROLTEXT, id, reinterpret_cast<LPARAM>(name.c_str()));
}

CString CFileDialog::FrameText(UINT message) const {
  HWND frame = GetFrame();
  if (!frame) return CString();
  std::vector<WCHAR> buffer(kMaxPath, 0);
  const LRESULT n = ::SendMessageW(frame, message, kMaxPath, reinterpret_cast<LPARAM>(buffer.data()));
  if (n <= 0) return CString();
  // The message can report more characters than it had room for; a zero in the last place makes
  // the text end inside the buffer.
  buffer.back() = 0;
  return CString(buffer.data());
}

CString CFileDialog::GetPathName() const {
  if (m_hWnd) return FrameText(CDM_GETFILEPATH);
  return CString(m_file.data());
}

CString CFileDialog::GetFolderPath() const {
  return FrameText(CDM_GETFOLDERPATH);
}

void CFileDialog::HideControl(int id) const {
  if (HWND frame = GetFrame()) ::SendMessageW(frame, CDM_HIDECONTROL, id, 0);
}

UINT_PTR CALLBACK CFileDialog::HookProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CFileDialog* dialog = nullptr;
  if (msg == WM_INITDIALOG) {
    dialog = reinterpret_cast<CFileDialog*>(reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData);
    if (dialog && !dialog->m_hWnd) dialog->Attach(wnd);
  } else {
    // Messages that come before WM_INITDIALOG find no attached object and get 0, the system's
    // default handling.
    dialog = dynamic_cast<CFileDialog*>(CWnd::FromHandlePermanent(wnd));
  }
  return dialog ? dialog->OnHookMessage(msg, wParam, lParam) : 0;
}

UINT_PTR CFileDialog::OnHookMessage(UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_SIZE:
      OnTemplateSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_NOTIFY: {
      // Controls of the template may send WM_NOTIFY too, with only the NMHDR part in common, so
      // lpOFN is read only once the code is known to be the dialog's.
      const auto* note = reinterpret_cast<const OFNOTIFYW*>(lParam);
      switch (note->hdr.code) {
        case CDN_INITDONE:
          OnInitDone();
          return 0;
        case CDN_SELCHANGE:
          OnFileNameChange();
          return 0;
        case CDN_FOLDERCHANGE:
          OnFolderChange();
          return 0;
        case CDN_TYPECHANGE:
          OnTypeChange(int(note->lpOFN->nFilterIndex));
          return 0;
        case CDN_FILEOK: {
          // A refusal needs both a nonzero return value from the hook and DWLP_MSGRESULT, so the
          // two are set alike.
          const BOOL refuse = OnFileNameOK();
          ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, refuse ? 1 : 0);
          return refuse;
        }
        default:
          return 0;
      }
    }
    case WM_NCDESTROY:
      // Letting go at the window's last message has GetPathName read m_file from now on and lets a
      // later DoModal attach again.
      Detach();
      return 0;
    default:
      return 0;
  }
}
