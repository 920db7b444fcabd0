#pragma once
// What the access tests share: SIDs from their text form, scratch files and
// tokens that model an account without a right.
#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "classlib/core/ClassLib.h"
#include "server/access/DescriptorBlob.h"
#include "server/access/Logon.h"
#include "tests/support/TestPaths.h"

namespace accesstest {

inline rights::Sid SidFromString(const wchar_t* text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(text, &sid)) return {};
  const BYTE* p = static_cast<const BYTE*>(sid);
  rights::Sid bytes(p, p + GetLengthSid(sid));
  LocalFree(sid);
  return bytes;
}

// A file of that name in the scratch folder, deleted first.
inline CString Scratch(const wchar_t* name) {
  std::string dir = z4test::ScratchDir();
  CString path(std::wstring(dir.begin(), dir.end()).c_str());
  path += L"\\";
  path += name;
  DeleteFileW(path);
  return path;
}

// The process token, or a copy in which the named groups only deny: an
// account that holds a right only through the groups left.
inline HANDLE Token(std::initializer_list<const wchar_t*> denyOnly = {}) {
  HANDLE own = OpenOwnProcessToken();
  if (denyOnly.size() == 0) return own;
  std::vector<rights::Sid> sids;
  std::vector<SID_AND_ATTRIBUTES> disable;
  for (const wchar_t* s : denyOnly) sids.push_back(SidFromString(s));
  for (rights::Sid& s : sids) disable.push_back({s.data(), 0});
  HANDLE restricted = nullptr;
  if (!CreateRestrictedToken(own, 0, static_cast<DWORD>(disable.size()), disable.data(), 0, nullptr, 0,
                             nullptr, &restricted))
    restricted = nullptr;
  CloseHandle(own);
  return restricted;
}

// Grants a right through the Users group alone.
inline HANDLE UserOnlyToken() {
  return Token({L"S-1-1-0", L"S-1-5-32-544", L"S-1-5-11"});
}

}  // namespace accesstest
