#pragma once
// "Authorisation required": asks for the user name, password and domain of
// an account, offering the computer's local accounts with their pictures.
// The rights check shows it when the acting account lacks a right, the
// elevation when the process needs an administrator.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "server/access/SecureObject.h"

// One member of a local group as the account list needs it.
struct LocalGroupMember {
  std::wstring name;
  bool isUser = true;     // SID use "user"; groups and aliases are skipped
  bool disabled = false;  // the account's "disabled" flag
};

class CLogonDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  // The members of the built-in groups Administrators, Power Users, Users
  // and Guests, in that order; the default reads them from netapi32.
  using MemberSource = std::function<std::vector<std::vector<LocalGroupMember>>()>;

  CLogonDlg(CWnd* parent, LPCWSTR prompt);
  ~CLogonDlg() override;

  // After IDOK: what was entered. The password is wiped with the dialog;
  // callers wipe their own copies after use.
  CString m_user;
  CString m_domain;
  WCHAR m_password[257] = {};

  // The account list's source and the folder of the account pictures
  // ("<name>.bmp"); empty values restore the system's.
  static void SetAccountSource(MemberSource source, const std::wstring& pictureFolder);

  // The accounts as collected: sorted case-insensitively, once each.
  const std::vector<std::wstring>& Accounts() const { return m_names; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void OnUserChanged();

 private:
  void CollectAccounts();
  void AddAccount(const std::wstring& name, const std::wstring& folder);
  void ShowPicture(const std::wstring& name);
  HWND UserEdit() const;
  void WipeTypedPassword();

  CStatic m_picture;
  CString m_prompt;
  HICON m_smallIcon = nullptr, m_largeIcon = nullptr, m_defaultPicture = nullptr;
  std::vector<HBITMAP> m_pictures;  // owned, by account
  std::vector<std::wstring> m_names;
};

// The rights check's prompt: the dialog for the rights' names (none: the
// plain logon), owned by the main window of the calling thread. TRUE on OK
// with what was typed.
BOOL AskLogonCredentials(const CString& rightNames, LogonCredentials& out);
