#include "classlib/window/FileDialog.h"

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
  m_ofn.Flags |= OFN_ENABLETEMPLATE;
  m_ofn.lpTemplateName = MAKEINTRESOURCEW(id);
}

void CFileDialog::SetInitialFolder(const CString& folder) {
  m_initialFolder = folder;
  m_ofn.lpstrInitialDir = m_initialFolder.IsEmpty() ? nullptr : m_initialFolder.GetString();
}

INT_PTR CFileDialog::DoModal() {
  const BOOL ok = m_open ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
  if (m_hWnd) Detach();
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::FrameText(UINT message) const {
  HWND frame = GetFrame();
  if (!frame) return CString();
  std::vector<WCHAR> buffer(kMaxPath, 0);
  const LRESULT n = ::SendMessageW(frame, message, kMaxPath, reinterpret_cast<LPARAM>(buffer.data()));
  if (n <= 0) return CString();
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
        case CDN_FILEOK: {
          const BOOL refuse = OnFileNameOK();
          ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, refuse ? 1 : 0);
          return refuse;
        }
        default:
          return 0;
      }
    }
    case WM_NCDESTROY:
      Detach();
      return 0;
    default:
      return 0;
  }
}
