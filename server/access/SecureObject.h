#pragma once
// The access rights of this computer's Z4Tool processes: one private
// security descriptor named "Z4Tool", stored in "Access.BIN" beside the
// program, checked with the token of the acting process. A user without a
// right may name an account that holds it (the logon prompt).
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "server/access/DescriptorBlob.h"

// What the logon prompt hands back. The password is wiped when the
// credentials end.
struct LogonCredentials {
  CString user;
  CString domain;
  WCHAR password[257] = {};
  LogonCredentials() = default;
  LogonCredentials(const LogonCredentials&) = delete;
  LogonCredentials& operator=(const LogonCredentials&) = delete;
  ~LogonCredentials() { SecureZeroMemory(password, sizeof password); }
};

// The object's generic mapping: read, write and execute grant nothing, all
// grants every right (0xFFFF).
GENERIC_MAPPING ServerRightsMapping();

class CSecureObject {
 public:
  // Shows the prompt for the rights' names; TRUE (OK) with the credentials.
  using Prompt = std::function<BOOL(const CString& rightNames, LogonCredentials& out)>;
  using Logon = std::function<HANDLE(LPCWSTR user, LPCWSTR domain, LPCWSTR password)>;

  CSecureObject(LPCWSTR objectName, LPCWSTR storagePath);
  ~CSecureObject();
  CSecureObject(const CSecureObject&) = delete;
  CSecureObject& operator=(const CSecureObject&) = delete;

  // TRUE when the acting user holds the right (after a prompt if needed).
  // When an account's logon granted it rather than the token checked,
  // `granting` receives a handle of that logon's token (the caller closes
  // it), so that what the check allowed can be done as that account;
  // otherwise it is set to null.
  BOOL CheckAccess(DWORD right, HANDLE* granting = nullptr);
  BOOL CheckTokenAccess(HANDLE token, DWORD right, HANDLE* granting = nullptr);
  BOOL CheckLogonAccess(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD right);
  // The bare check: no kept token, no prompt.
  BOOL TestToken(HANDLE token, DWORD right) const;
  // The rights' texts in table order, joined by ",".
  static CString GetRightNames(DWORD mask);

  BOOL LoadFile(LPCWSTR path);
  // Reload from the storage file. Without a usable file the rights in force
  // stay as they are and nothing is marked for saving: FALSE, with the
  // system's error of the read (ERROR_INVALID_DATA for a damaged file).
  BOOL Load();
  // Writes the file when this process changed the rights (an edit, or the
  // default built for want of a usable file); TRUE when nothing was left
  // unsaved; FALSE leaves the system's error of the failed write.
  BOOL Save();
  BOOL SetDefault();
  void Clear();
  // The stored form (DACL only), 0 bytes when there is none.
  std::vector<uint8_t> GetDaclCopy() const;
  rights::Dacl GetDacl() const;
  // An edit of the entries: takes effect at once, saved by the next Save.
  BOOL SetDacl(const rights::Dacl& dacl);
  // The descriptor checks run against (owner, group and DACL), whole.
  std::shared_ptr<const std::vector<uint8_t>> Descriptor() const;

  // Shows Windows' access-control editor for the rights, read-only when
  // asked; FALSE when there is no editor. `applied` tells whether an edit
  // was applied (it is saved by Save). Built with the editor's object.
  BOOL EditSecurity(HWND owner, BOOL readOnly, bool* applied = nullptr);

  // The system's error of reading a rights file that was there at start
  // but could not be used (ERROR_INVALID_DATA: damaged); 0 when the rights
  // came from the file or, without one, from the default. Until the file
  // can be read again or the rights are edited, only the Administrators
  // group holds them, and nothing is written over the file.
  DWORD UnusableFileError() const { return m_unusableFileError.load(); }
  const CString& ObjectName() const { return m_objectName; }
  const CString& StoragePath() const { return m_storagePath; }
  bool IsChanged() const { return m_changed.load(); }

  void SetPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
  void SetLogon(Logon logon) { m_logon = std::move(logon); }

 private:
  struct State {
    rights::Dacl dacl;
    std::shared_ptr<const std::vector<uint8_t>> descriptor;
  };
  BOOL Build(const rights::Dacl& dacl);
  // The kept token when it belongs to the token's account and holds the
  // right: a handle of its own (the caller closes it), else null.
  HANDLE KeptTokenHolding(HANDLE token, DWORD right);
  void KeepOwnLogon(HANDLE token, const LogonCredentials& typed, HANDLE logon);

  mutable std::mutex m_lock;  // guards m_state and m_keptToken
  State m_state;
  CString m_storagePath;
  CString m_objectName;
  HANDLE m_keptToken = nullptr;
  std::atomic<bool> m_changed{false};
  std::atomic<DWORD> m_unusableFileError{0};
  Prompt m_prompt;
  Logon m_logon;
};
