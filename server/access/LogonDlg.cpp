/*
 * Shows the logon dialog and hands back what was typed. When it opens, it gathers the members of
 * the local groups, keeps the enabled users in a sorted list with a parallel list of pictures, and
 * fills the combo box from it. Typing or picking a name switches the picture. On OK the fields are
 * copied into members before the password edit is blanked, and AskLogonCredentials copies them on
 * to the caller before the dialog object is destroyed and clears its own password.
 */
#include "server/access/LogonDlg.h"

#include <commctrl.h>
#include <lm.h>

#include <algorithm>

#include "foundation/texts/Registry.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/access.h"
#include "resources/ids/windowkit.h"

namespace {

// Shared by all dialogs of the process. An empty source selects the system's groups and picture
// folder.
CLogonDlg::MemberSource g_memberSource;
std::wstring g_pictureFolder;

// The local groups whose members are offered, in this order.
constexpr DWORD kGroupRids[] = {DOMAIN_ALIAS_RID_ADMINS, DOMAIN_ALIAS_RID_POWER_USERS, DOMAIN_ALIAS_RID_USERS,
                                DOMAIN_ALIAS_RID_GUESTS};

// The functions belong together: buffers returned by the first two must be released with the
// third.
struct NetApi {
  using GetMembersFn = NET_API_STATUS(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD,
                                               PDWORD_PTR);
  using UserInfoFn = NET_API_STATUS(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, LPBYTE*);
  using FreeFn = NET_API_STATUS(WINAPI*)(LPVOID);
  GetMembersFn getMembers = nullptr;
  UserInfoFn userInfo = nullptr;
  FreeFn free = nullptr;
};

// Looked up once per process; without them the list stays empty.
const NetApi& NetFunctions() {
  static const NetApi api = [] {
    NetApi a;
    if (HMODULE lib = LoadLibraryW(L"netapi32.dll")) {
      a.getMembers = reinterpret_cast<NetApi::GetMembersFn>(GetProcAddress(lib, "NetLocalGroupGetMembers"));
      a.userInfo = reinterpret_cast<NetApi::UserInfoFn>(GetProcAddress(lib, "NetUserGetInfo"));
      a.free = reinterpret_cast<NetApi::FreeFn>(GetProcAddress(lib, "NetApiBufferFree"));
    }
    // All or nothing, so SystemMembers need test only one pointer before using all three.
    if (!a.getMembers || !a.userInfo || !a.free) a = NetApi{};
    return a;
  }();
  return api;
}

// Group names depend on the language of Windows, so the name is looked up from the well-known SID;
// for Administrators that is S-1-5-32-544. An empty result means that the group could not be
// resolved.
std::wstring GroupName(DWORD rid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &sid)) return {};
  WCHAR name[257] = {}, domain[257] = {};
  DWORD nameLength = 256, domainLength = 256;
  SID_NAME_USE use;
  const BOOL found = LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use);
  FreeSid(sid);
  return found ? name : L"";
}

// If the account cannot be queried it counts as enabled and stays in the list.
bool IsDisabled(const NetApi& api, LPCWSTR user) {
  LPBYTE info = nullptr;
  if (api.userInfo(nullptr, user, 2, &info) != NERR_Success || !info) return false;
  const bool disabled = (reinterpret_cast<USER_INFO_2*>(info)->usri2_flags & UF_ACCOUNTDISABLE) != 0;
  api.free(info);
  return disabled;
}

// The system's members: level 1 of each group, read on while more data waits.
std::vector<std::vector<LocalGroupMember>> SystemMembers() {
  std::vector<std::vector<LocalGroupMember>> groups;
  const NetApi& api = NetFunctions();
  if (!api.getMembers) return groups;
  for (DWORD rid : kGroupRids) {
    // Added before the name is resolved, so an unknown group leaves an empty list and the
    // positions still match kGroupRids.
    std::vector<LocalGroupMember>& members = groups.emplace_back();
    const std::wstring group = GroupName(rid);
    if (group.empty()) continue;
    // Carries the read position from one call to the next, so it must start at 0 and live outside
    // the loop.
    DWORD_PTR resume = 0;
    for (int round = 0; round < 1000; ++round) {  // bounded: a broken resume handle cannot loop for ever
      LPBYTE buffer = nullptr;
      DWORD read = 0, total = 0;
      const NET_API_STATUS status =
          api.getMembers(nullptr, group.c_str(), 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
      // ERROR_MORE_DATA still delivers a usable part, which is taken before the next round.
      if (status != NERR_Success && status != ERROR_MORE_DATA) break;
      auto* entries = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_1*>(buffer);
      for (DWORD i = 0; buffer && i < read; ++i) {
        const bool user = entries[i].lgrmi1_sidusage == SidTypeUser;
        members.push_back({entries[i].lgrmi1_name, user, user && IsDisabled(api, entries[i].lgrmi1_name)});
      }
      if (buffer) api.free(buffer);
      if (status != ERROR_MORE_DATA) break;
    }
  }
  return groups;
}

std::wstring SystemPictureFolder() {
  CString common = RegReadString(HKEY_LOCAL_MACHINE,
                                 L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                 L"Common AppData");
  common.Remove(L'"');
  if (common.IsEmpty()) return {};
  return std::wstring(common) + L"\\Microsoft\\User Account Pictures";
}

}  // namespace

BEGIN_MESSAGE_MAP(CLogonDlg, CDialog)
ON_CONTROL(CBN_EDITCHANGE, IDC_LOGON_USER, OnUserChanged)
ON_CBN_SELCHANGE(IDC_LOGON_USER, OnUserChanged)
END_MESSAGE_MAP()

CLogonDlg::CLogonDlg(CWnd* parent, LPCWSTR prompt) : CDialog(IDD_LOGONDLG, parent) {
  if (prompt) m_prompt = prompt;
}

CLogonDlg::~CLogonDlg() {
  // SecureZeroMemory is not optimised away, as a plain memset on a dying object may be.
  SecureZeroMemory(m_password, sizeof m_password);
  // The static control only displays these images, so the dialog has to release them.
  for (HBITMAP picture : m_pictures)
    if (picture) DeleteObject(picture);
  for (HICON icon : {m_smallIcon, m_largeIcon, m_defaultPicture})
    if (icon) DestroyIcon(icon);
}

// Takes effect for dialogs initialised afterwards, because OnInitDialog collects the accounts
// once.
void CLogonDlg::SetAccountSource(MemberSource source, const std::wstring& pictureFolder) {
  g_memberSource = std::move(source);
  g_pictureFolder = pictureFolder;
}

// The edit is a child window inside the extended combo box, so it has to be asked for by message.
HWND CLogonDlg::UserEdit() const {
  return (HWND)::SendDlgItemMessageW(m_hWnd, IDC_LOGON_USER, CBEM_GETEDITCONTROL, 0, 0);
}

BOOL CLogonDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HINSTANCE res = wndlib::ResourceHandle();
  if (!res) res = GetModuleHandleW(nullptr);  // a null module would mean the system's own icons
  m_defaultPicture =
      (HICON)LoadImageW(res, MAKEINTRESOURCEW(IDI_WAITDLG_LARGE), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
  m_smallIcon = (HICON)LoadImageW(res, MAKEINTRESOURCEW(IDI_WAITDLG_SMALL), IMAGE_ICON, 16, 16, 0);
  m_largeIcon = (HICON)LoadImageW(res, MAKEINTRESOURCEW(IDI_WAITDLG_LARGE), IMAGE_ICON, 32, 32, 0);
  SendMessage(WM_SETICON, ICON_SMALL, (LPARAM)m_smallIcon);
  SendMessage(WM_SETICON, ICON_BIG, (LPARAM)m_largeIcon);
  // Must come before ShowPicture, which works on this window.
  m_picture.SubclassWindow(::GetDlgItem(m_hWnd, IDC_LOGON_PICTURE));

  if (!m_prompt.IsEmpty()) {
    CString text;
    text.Format(LoadResFormat(IDS_LOGON_PROMPT_FOR), m_prompt);
    ::SetDlgItemTextW(m_hWnd, IDC_LOGON_TEXT, text);
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGON_PASSWORD, EM_SETPASSWORDCHAR, L'*', 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_LOGON_USER, CB_SETEXTENDEDUI, TRUE, 0);

  // Items go in at the same index as in m_names; OnUserChanged relies on this to turn a selection
  // into a name.
  CollectAccounts();
  for (size_t i = 0; i < m_names.size(); ++i) {
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT;
    item.iItem = (INT_PTR)i;
    item.pszText = const_cast<LPWSTR>(m_names[i].c_str());
    ::SendDlgItemMessageW(m_hWnd, IDC_LOGON_USER, CBEM_INSERTITEMW, 0, (LPARAM)&item);
  }
  WCHAR own[257] = {};
  DWORD size = 256;
  GetLocalUserNameW(own, &size);
  ::SetWindowTextW(UserEdit(), own);
  ShowPicture(own);
  ::SetFocus(::GetDlgItem(m_hWnd, IDC_LOGON_USER));
  return FALSE;  // the focus is set
}

// Source and folder are switched together: a custom source with an empty folder gives accounts
// without pictures, not the system's pictures.
void CLogonDlg::CollectAccounts() {
  const auto groups = g_memberSource ? g_memberSource() : SystemMembers();
  const std::wstring folder = g_memberSource ? g_pictureFolder : SystemPictureFolder();
  for (const auto& group : groups)
    for (const LocalGroupMember& member : group)
      if (member.isUser && !member.disabled && !member.name.empty()) AddAccount(member.name, folder);
}

// Inserts in order and skips duplicates regardless of case. With Anna and Carl present, Bob passes
// Anna, stops at Carl and goes in at index 1; a later "anna" is dropped before its picture would
// be loaded a second time.
void CLogonDlg::AddAccount(const std::wstring& name, const std::wstring& folder) {
  auto before = m_names.begin();
  for (; before != m_names.end(); ++before) {
    const int order = lstrcmpiW(before->c_str(), name.c_str());
    if (order == 0) return;  // a member of two groups is listed once
    if (order > 0) break;
  }
  // Stays null when there is no folder or the file does not load. It is inserted all the same, to
  // keep m_pictures in step with m_names.
  HBITMAP picture = nullptr;
  if (!folder.empty()) {
    const std::wstring file = folder + L"\\" + name + L".bmp";
    picture = (HBITMAP)LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  }
  // Taken before the insertion, which invalidates the iterator.
  const size_t at = size_t(before - m_names.begin());
  m_names.insert(before, name);
  m_pictures.insert(m_pictures.begin() + (ptrdiff_t)at, picture);
}

// A name that is not in the list, or has no picture, gets the default icon.
void CLogonDlg::ShowPicture(const std::wstring& name) {
  HBITMAP picture = nullptr;
  for (size_t i = 0; i < m_names.size(); ++i)
    if (lstrcmpiW(m_names[i].c_str(), name.c_str()) == 0) picture = m_pictures[i];
  // The static's type is a number, not a set of flags, so the old one must be cleared first:
  // SS_ICON (3) combined with SS_BITMAP (0xE) would give 0xF, which is SS_ENHMETAFILE.
  const LONG_PTR style =
      ::GetWindowLongPtrW(m_picture.m_hWnd, GWL_STYLE) & ~(LONG_PTR)(SS_TYPEMASK | SS_REALSIZEIMAGE);
  if (picture) {
    ::SetWindowLongPtrW(m_picture.m_hWnd, GWL_STYLE, style | SS_BITMAP | SS_REALSIZEIMAGE);
    m_picture.SetBitmap(picture);
  } else {
    ::SetWindowLongPtrW(m_picture.m_hWnd, GWL_STYLE, style | SS_ICON);
    m_picture.SetIcon(m_defaultPicture);
  }
  ::InvalidateRect(m_picture.m_hWnd, nullptr, TRUE);
}

void CLogonDlg::OnUserChanged() {
  // Negative when the text was typed and matches no selected item; the edit's text then decides.
  const int selected = (int)::SendDlgItemMessageW(m_hWnd, IDC_LOGON_USER, CB_GETCURSEL, 0, 0);
  // A pick from the list arrives before the edit shows it.
  if (selected >= 0 && size_t(selected) < m_names.size() && CWnd::WindowText(UserEdit()).empty())
    ShowPicture(m_names[size_t(selected)]);
  else
    ShowPicture(CWnd::WindowText(UserEdit()));
}

// Only reads the controls; OnInitDialog fills them. The password goes straight into the fixed
// array, which the destructor can wipe, and not through a CString. The 257 characters include the
// terminator.
void CLogonDlg::DoDataExchange(CDataExchange* dx) {
  if (!dx->m_bSaveAndValidate) return;
  m_user = CWnd::WindowText(UserEdit()).c_str();
  DDX_Text(dx, IDC_LOGON_DOMAIN, m_domain);
  ::GetDlgItemTextW(m_hWnd, IDC_LOGON_PASSWORD, m_password, 257);
}

void CLogonDlg::WipeTypedPassword() {
  // The edit's own copy: overwritten before the window goes.
  HWND edit = ::GetDlgItem(m_hWnd, IDC_LOGON_PASSWORD);
  const int length = ::GetWindowTextLengthW(edit);
  // Overwrites with the same number of characters before emptying: eight typed characters become
  // eight spaces.
  if (length > 0) ::SetWindowTextW(edit, std::wstring(size_t(length), L' ').c_str());
  ::SetWindowTextW(edit, L"");
}

void CLogonDlg::OnOK() {
  // Reads the fields before they are wiped; the other order would return spaces or nothing. If the
  // exchange fails, the dialog stays open with its text intact.
  if (!UpdateData(TRUE)) return;
  WipeTypedPassword();
  // Ends the dialog directly, since another UpdateData at this point would replace the password
  // with the blanked edit's text.
  EndDialog(IDOK);
}

void CLogonDlg::OnCancel() {
  WipeTypedPassword();
  CDialog::OnCancel();
}

// On anything but OK, out is left untouched. After OK it holds a separate copy of the password,
// which the dialog's destructor does not reach.
BOOL AskLogonCredentials(const CString& rightNames, LogonCredentials& out) {
  CWinThread* thread = AfxGetThread();
  CLogonDlg dlg(thread ? thread->m_pMainWnd : nullptr, rightNames.IsEmpty() ? nullptr : (LPCWSTR)rightNames);
  if (dlg.DoModal() != IDOK) return FALSE;
  out.user = dlg.m_user;
  out.domain = dlg.m_domain;
  lstrcpynW(out.password, dlg.m_password, 257);
  return TRUE;
}
