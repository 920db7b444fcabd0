// The rights object of a process against Wine's own access check and SDDL
// reader: the default, the file, checks by token, the logon prompt, saving
// and reloading.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>

#include <atomic>
#include <functional>
#include <thread>

#include "server/access/AccessRights.h"
#include "server/access/Logon.h"
#include "server/access/SecureObject.h"
#include "server/access/StoredRights.h"
#include "tests/server/access/AccessTestHelpers.h"
#include "tests/support/TestPaths.h"

using namespace rights;
using accesstest::Scratch;
using accesstest::SidFromString;
using accesstest::Token;
using accesstest::UserOnlyToken;

namespace {

// The result of the read is not checked here: the comparison in the test shows whether the bytes
// are right.
std::vector<uint8_t> FileBytes(const CString& path) {
  std::vector<uint8_t> bytes;
  ReadStoredRights(path, bytes);
  return bytes;
}

void WriteBytes(const CString& path, const std::vector<uint8_t>& bytes) {
  // A failed ASSERT ends this helper only, not the test that called it.
  ASSERT_TRUE(WriteStoredRights(path, bytes));
}

std::wstring Sddl(const std::vector<uint8_t>& descriptor) {
  LPWSTR text = nullptr;
  // The function takes a pointer to non-const data but just reads the descriptor, so the cast
  // changes nothing. A block it cannot read gives a marker text, which makes the comparison fail
  // with something legible.
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(const_cast<uint8_t*>(descriptor.data()),
                                                            SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                            nullptr))
    return L"<unreadable>";
  // Copied before the text is freed.
  std::wstring result = text;
  LocalFree(text);
  return result;
}

DWORD GrantedOf(CSecureObject& object, HANDLE token) {
  DWORD granted = 0;
  // Asks for one bit at a time, from 0x1 to 0x8000. One check of the whole mask would merely tell
  // whether all bits are granted, while this shows which ones are.
  for (DWORD bit = 1; bit <= 0x8000; bit <<= 1)
    if (object.TestToken(token, bit)) granted |= bit;
  return granted;
}

}  // namespace

TEST(SecureObject, WithoutFileEveryRightIsGrantedAndTheEndWritesTheWorldEntry) {
  const CString path = Scratch(L"Access.BIN");
  {
    CSecureObject object(L"Z4Tool", path);
    HANDLE token = Token();
    EXPECT_EQ(GrantedOf(object, token), 0xFFFFu);
    EXPECT_TRUE(object.TestToken(token, GENERIC_ALL));
    CloseHandle(token);
    // While the object lives, the default is held in memory and no file has been made.
    EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_EQ(Sddl(FileBytes(path)), L"D:(A;;0xffff;;;WD)");
}

TEST(SecureObject, DaclsAndTokensGiveTheirRights) {
  struct Case {
    const char* what;
    Dacl dacl;
    bool userOnly;
    DWORD granted;
  };
  const Sid users = SidFromString(L"S-1-5-32-545"), admins = SidFromString(L"S-1-5-32-544");
  // A group that can only deny still matches deny entries but no longer grants. So the world entry
  // gives the user token nothing, and Users with 0x1F after a deny of 0x01 keep 0x1E. Generic all
  // counts as the sixteen bits; generic read counts as none.
  const Case cases[] = {
      {"world full control", DefaultDacl(), false, 0xFFFF},
      {"world by generic all", {{kAceAllowed, 0, kGenericAll, WorldSid()}}, false, 0xFFFF},
      {"world full control, world denied", DefaultDacl(), true, 0},
      {"users log settings", {{kAceAllowed, 0, kRightLogSettings, users}}, true, kRightLogSettings},
      {"admins all, users logging",
       {{kAceAllowed, 0, 0xFFFF, admins}, {kAceAllowed, 0, 0x10, users}},
       true,
       0x10},
      {"admins all, own token", {{kAceAllowed, 0, 0xFFFF, admins}}, false, 0xFFFF},
      {"deny first wins", {{kAceDenied, 0, 0x01, users}, {kAceAllowed, 0, 0x1F, users}}, true, 0x1E},
      {"empty DACL", {}, false, 0},
      {"generic read grants nothing", {{kAceAllowed, 0, kGenericRead, WorldSid()}}, false, 0},
  };
  const CString path = Scratch(L"table.BIN");
  for (const Case& c : cases) {
    // The object reads its file when it is constructed, so the file is written first and each case
    // gets a new object.
    WriteBytes(path, WriteDescriptor(c.dacl));
    CSecureObject object(L"Z4Tool", path);
    HANDLE token = c.userOnly ? UserOnlyToken() : Token();
    ASSERT_TRUE(token) << c.what;
    EXPECT_EQ(GrantedOf(object, token), c.granted) << c.what;
    CloseHandle(token);
    // Reading a file is no change, not even where generic bits had to be mapped, so the object's
    // end has nothing to write.
    EXPECT_FALSE(object.IsChanged()) << c.what;
  }
}

// A rights file that is there but cannot be used at start (damaged, empty,
// too large, locked) gives the Administrators group alone the rights; the
// process says why, and its end leaves the file as it found it.
TEST(SecureObject, AnUnusableFileGivesAdministratorsOnlyAndTheEndLeavesIt) {
  const std::vector<uint8_t> good = WriteDescriptor({{kAceAllowed, 0, 0x10, SidFromString(L"S-1-5-32-545")}});
  std::vector<uint8_t> crafted = good;
  crafted[16] = 0xF0;  // DACL offset far past the end
  // Begins with a valid descriptor, so the size is the one thing wrong with it.
  std::vector<uint8_t> oversized(kMaxStoredBytes + 64, 0);
  std::copy(good.begin(), good.end(), oversized.begin());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool locked;
    DWORD error;
  };
  const Case cases[] = {
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3), false, ERROR_INVALID_DATA},
      {"offset past the end", crafted, false, ERROR_INVALID_DATA},
      {"too large", oversized, false, ERROR_INVALID_DATA},
      {"one byte", {0x01}, false, ERROR_INVALID_DATA},
      {"empty", {}, false, ERROR_INVALID_DATA},
      {"locked by another program", good, true, ERROR_SHARING_VIOLATION},
  };
  const CString path = Scratch(L"damaged.BIN");
  for (const Case& c : cases) {
    DeleteFileW(path);
    // Opened with no sharing. The handle left open in the locked case is what gives the
    // constructor its sharing violation.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
    DWORD written = 0;
    if (!c.bytes.empty()) WriteFile(file, c.bytes.data(), DWORD(c.bytes.size()), &written, nullptr);
    if (!c.locked) CloseHandle(file);
    {
      CSecureObject object(L"Z4Tool", path);
      // The file is valid and readable from here on, yet the object must stay with the
      // Administrators entry: it does not look at the file again by itself.
      if (c.locked) CloseHandle(file);
      EXPECT_EQ(object.UnusableFileError(), c.error) << c.what;
      HANDLE token = Token();  // holds the Administrators group
      EXPECT_EQ(GrantedOf(object, token), 0xFFFFu) << c.what;
      CloseHandle(token);
      token = UserOnlyToken();
      // The user token's Administrators group can only deny, so the single entry in force grants
      // it nothing. A fallback to the default would be caught by the line before the file's end
      // state, and by the descriptor text below.
      EXPECT_EQ(GrantedOf(object, token), 0u) << c.what << ": a user without the group";
      CloseHandle(token);
      EXPECT_EQ(Sddl(rights::WriteDescriptor(object.GetDacl())), L"D:(A;;0xffff;;;BA)") << c.what;
      EXPECT_FALSE(object.IsChanged()) << c.what;
      // With nothing changed, a save reports success and leaves the file alone; the bytes compared
      // after the block confirm it.
      EXPECT_TRUE(object.Save()) << c.what << ": nothing to save";
    }
    // Read back raw: ReadStoredRights refuses what it cannot use.
    HANDLE raw = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE) << c.what;
    // Sixteen bytes more than expected, so a file that has grown is noticed and not cut to the
    // right length.
    std::vector<uint8_t> after(c.bytes.size() + 16);
    DWORD read = 0;
    ReadFile(raw, after.data(), DWORD(after.size()), &read, nullptr);
    CloseHandle(raw);
    after.resize(read);
    EXPECT_EQ(after, c.bytes) << c.what << ": the end wrote the file";
  }
}

// Without a file at all the world entry is the start, as before; once an
// administrator edits the rights of an unusable file, the edit replaces it.
TEST(SecureObject, AnEditReplacesAnUnusableFile) {
  const CString path = Scratch(L"edited.BIN");
  // Two bytes are too few for a descriptor, so the object starts out with the file marked as
  // unusable.
  WriteBytes(path, {0x01, 0x02});
  {
    CSecureObject object(L"Z4Tool", path);
    ASSERT_EQ(object.UnusableFileError(), DWORD(ERROR_INVALID_DATA));
    // An edit marks the rights as changed, and that is what allows Save to write over a file it
    // would otherwise leave untouched.
    ASSERT_TRUE(object.SetDacl({{kAceAllowed, 0, 0x08, SidFromString(L"S-1-5-32-545")}}));
    EXPECT_TRUE(object.Save());
    // Once the new rights are in the file, the error from the start no longer applies.
    EXPECT_EQ(object.UnusableFileError(), 0u);
  }
  // SDDL writes the mask 0x08 as SW and the Users group as BU.
  EXPECT_EQ(Sddl(FileBytes(path)), L"D:(A;;SW;;;BU)");
}

TEST(SecureObject, AProcessThatChangedNothingDoesNotUndoAnotherOnesEdit) {
  const CString path = Scratch(L"shared.BIN");
  WriteBytes(path, WriteDescriptor(DefaultDacl()));
  // Held by pointer so that its end can be placed after the other object's save.
  auto reader = std::make_unique<CSecureObject>(L"Z4Tool", path);
  {
    CSecureObject editor(L"Z4Tool", path);
    ASSERT_TRUE(editor.SetDacl({{kAceAllowed, 0, 0x08, SidFromString(L"S-1-5-32-545")}}));
    EXPECT_TRUE(editor.Save());
    EXPECT_FALSE(editor.IsChanged());
  }
  // Its memory still holds the world entry. Since nothing was changed through this object, its
  // destructor must not write that entry over the edit.
  reader.reset();  // missed the update
  EXPECT_EQ(Sddl(FileBytes(path)), L"D:(A;;SW;;;BU)");
}

TEST(SecureObject, AReloadTakesTheFile) {
  const CString path = Scratch(L"reload.BIN");
  WriteBytes(path, WriteDescriptor({{kAceAllowed, 0, 0x08, SidFromString(L"S-1-5-32-545")}}));
  CSecureObject object(L"Z4Tool", path);
  HANDLE token = Token();
  EXPECT_EQ(GrantedOf(object, token), 0x08u);
  // Written past the object, as another process would do it. The old rights stay in force until
  // Load.
  WriteBytes(path, WriteDescriptor({{kAceAllowed, 0, 0x10, WorldSid()}}));
  // The new entry replaces the old one and is not added to it: 0x08 is gone and 0x10 is there.
  // Taking over the file does not count as a change.
  EXPECT_TRUE(object.Load());
  EXPECT_EQ(GrantedOf(object, token), 0x10u);
  EXPECT_FALSE(object.IsChanged());
  CloseHandle(token);
}

// A rights file that cannot be read (gone, locked, empty or damaged) keeps
// the rights in force: never the default that grants everyone everything,
// and the end of the process does not write it over the file.
TEST(SecureObject, AnUnreadableFileKeepsTheRightsInForce) {
  const std::vector<uint8_t> restricted =
      WriteDescriptor({{kAceAllowed, 0, 0x08, SidFromString(L"S-1-5-32-545")}});
  std::vector<uint8_t> crafted = restricted;
  // Byte 16 is the lowest byte of the DACL offset, which turns 20 into 240 in a file of 52 bytes.
  crafted[16] = 0xF0;  // DACL offset far past the end
  struct Case {
    const char* what;
    std::function<HANDLE(const CString&)> spoil;  // may return a handle to close after the reload
    DWORD error;
  };
  const Case cases[] = {
      {"deleted",
       [](const CString& p) {
         DeleteFileW(p);
         return HANDLE(nullptr);
       },
       ERROR_FILE_NOT_FOUND},
      {"locked by another program",
       [](const CString& p) {
         // The handle allows no sharing and is passed back open, so the reload meets a locked
         // file.
         return CreateFileW(p, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
       },
       ERROR_SHARING_VIOLATION},
      {"empty",
       [](const CString& p) {
         // CREATE_ALWAYS cuts the existing file to length zero.
         HANDLE f = CreateFileW(p, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
         CloseHandle(f);
         return HANDLE(nullptr);
       },
       ERROR_INVALID_DATA},
      {"damaged",
       [&](const CString& p) {
         WriteBytes(p, crafted);
         return HANDLE(nullptr);
       },
       ERROR_INVALID_DATA},
  };
  const CString path = Scratch(L"unreadable.BIN");
  for (const Case& c : cases) {
    // Written anew for each case, because the case before has spoiled or deleted it.
    WriteBytes(path, restricted);
    std::vector<uint8_t> onDisk;
    {
      CSecureObject object(L"Z4Tool", path);
      HANDLE token = Token();
      ASSERT_EQ(GrantedOf(object, token), 0x08u) << c.what;
      HANDLE held = c.spoil(path);
      // Cleared so that the code compared below can only come from Load.
      SetLastError(0);
      EXPECT_FALSE(object.Load()) << c.what;
      EXPECT_EQ(GetLastError(), c.error) << c.what;
      // Closed before the file is read again, since the lock would shut out that read too.
      if (held && held != INVALID_HANDLE_VALUE) CloseHandle(held);
      // The entry for Users still decides. With the default in its place this would be 0xFFFF.
      EXPECT_EQ(GrantedOf(object, token), 0x08u) << c.what;
      EXPECT_FALSE(object.IsChanged()) << c.what;
      CloseHandle(token);
      // Taken after the damage and before the object ends, so that the comparison after the block
      // shows what the destructor did to the file.
      ReadStoredRights(path, onDisk);
    }
    std::vector<uint8_t> after;
    ReadStoredRights(path, after);
    EXPECT_EQ(after, onDisk) << c.what << ": the end wrote the file";
  }
}

TEST(SecureObject, ChecksDuringReloadsSeeWholeDescriptors) {
  const CString path = Scratch(L"busy.BIN");
  const auto a = WriteDescriptor({{kAceAllowed, 0, 0x10, WorldSid()}});
  // Both descriptors grant 0x10 to everyone, in different places and with different lengths.
  // Whichever is in force, the check below must succeed; only a mix of the two or a moment without
  // entries could refuse it.
  const auto b = WriteDescriptor({{kAceAllowed, 0, 0x08, WorldSid()}, {kAceAllowed, 0, 0x10, WorldSid()}});
  WriteBytes(path, a);
  CSecureObject object(L"Z4Tool", path);
  std::atomic<bool> stop{false};
  std::thread reloads([&] {
    for (int i = 0; i < 200; ++i) {
      // Starts with b, as i is 0, and then alternates. The results are not checked: a load that
      // fails keeps the rights in force, which also grant 0x10.
      WriteStoredRights(path, i % 2 ? a : b);
      object.Load();
    }
    // Set after the last reload, so the checks go on for as long as the descriptors change.
    stop = true;
  });
  HANDLE token = Token();
  int refused = 0, checks = 0;
  while (!stop) {
    ++checks;
    if (!object.TestToken(token, 0x10)) ++refused;
  }
  // Joined before the object and the descriptors that the thread uses go out of scope.
  reloads.join();
  CloseHandle(token);
  // Guards against a test that passes because no check ran at all.
  EXPECT_GT(checks, 0);
  EXPECT_EQ(refused, 0);
}

TEST(SecureObject, RightNamesJoinedInTableOrder) {
  EXPECT_EQ(CSecureObject::GetRightNames(kRightLoggingOnOff), CString(L"Turn logging on/off"));
  // 0x09 is 0x01 and 0x08; their names are joined by a comma without a space, lowest bit first. An
  // unnamed bit gives an empty text.
  EXPECT_EQ(CSecureObject::GetRightNames(0x09), CString(L"Edit security,Change log settings"));
  EXPECT_EQ(CSecureObject::GetRightNames(0x20), CString(L""));
}

namespace {

// Credentials as typed in the prompt: the logon seam stands for Windows'.
struct Typed {
  const wchar_t* user;
  const wchar_t* password;  // nullptr: Cancel
};

// Plays the user: gives the answers in order and records what the prompt showed, how many logons
// were tried and the last password. Attach hands out functions that point back to this object, so
// it must stay where it is for as long as checks are made.
struct PromptScript {
  std::vector<Typed> answers;
  std::vector<CString> shown;
  size_t next = 0;
  int logons = 0;
  std::wstring lastPassword;

  void Attach(CSecureObject& object) {
    object.SetPrompt([this](const CString& names, LogonCredentials& out) -> BOOL {
      shown.push_back(names);
      // The names are noted before this, so a cancelled prompt counts as shown. A Cancel does not
      // move on to the next answer, and running out of answers acts as a Cancel too, which ends
      // the asking again.
      if (next >= answers.size() || !answers[next].password) return FALSE;
      out.user = answers[next].user;
      // The 257 includes the terminating null; a longer password would be cut.
      lstrcpynW(out.password, answers[next].password, 257);
      ++next;
      return TRUE;
    });
    object.SetLogon([this](LPCWSTR user, LPCWSTR, LPCWSTR password) -> HANDLE {
      ++logons;
      lastPassword = password;
      // The right password gives the full process token, whoever is named.
      return std::wstring(password) == L"right" ? Token() : nullptr;
    });
  }
};

// The name of the account the test runs as, for the cases where the prompt is answered with the
// user's own account.
CString OwnUser() {
  HANDLE token = Token();
  CString user, domain;
  GetTokenAccount(token, user, domain);
  CloseHandle(token);
  return user;
}

}  // namespace

TEST(SecureObject, PromptAsksOnlyForMissingRightsAndAgainAfterAWrongPassword) {
  const CString path = Scratch(L"prompt.BIN");
  // Users hold 0x08 alone, and Administrators everything. The checked token can use the first
  // entry, the logon's token both.
  WriteBytes(path, WriteDescriptor({{kAceAllowed, 0, 0x08, SidFromString(L"S-1-5-32-545")},
                                    {kAceAllowed, 0, 0xFFFF, SidFromString(L"S-1-5-32-544")}}));
  CSecureObject object(L"Z4Tool", path);
  PromptScript script;
  // The answers in the order of use: a refused logon and a good one for the second check, and a
  // Cancel for the third.
  script.answers = {{L"boss", L"wrong"}, {L"boss", L"right"}, {L"boss", nullptr}};
  script.Attach(object);
  HANDLE user = UserOnlyToken();

  EXPECT_TRUE(object.CheckTokenAccess(user, kRightLogSettings));
  EXPECT_TRUE(script.shown.empty()) << "a held right asks nothing";

  // The refused logon leads straight to another prompt within the same check, so one call uses two
  // answers.
  EXPECT_TRUE(object.CheckTokenAccess(user, kRightLoggingOnOff));
  ASSERT_EQ(script.shown.size(), 2u) << "a wrong password asks again";
  EXPECT_EQ(script.shown[0], CString(L"Turn logging on/off"));
  EXPECT_EQ(script.lastPassword, L"right");

  EXPECT_FALSE(object.CheckTokenAccess(user, kRightLoggingOnOff))
      << "another's logon grants one check; Cancel";
  EXPECT_EQ(script.shown.size(), 3u);
  CloseHandle(user);
}

TEST(SecureObject, TheOwnAccountsLogonIsKeptForLaterChecks) {
  const CString path = Scratch(L"kept.BIN");
  WriteBytes(path, WriteDescriptor({{kAceAllowed, 0, 0xFFFF, SidFromString(L"S-1-5-32-544")}}));
  CSecureObject object(L"Z4Tool", path);
  PromptScript script;
  const CString own = OwnUser();
  ASSERT_FALSE(own.IsEmpty());
  // Account names are compared without regard to case, so the name in capitals must still be taken
  // for the user's own.
  CString upper = own;
  upper.MakeUpper();
  // There is a single answer: if a later check prompted again, it would be cancelled and fail.
  script.answers = {{upper, L"right"}};
  script.Attach(object);
  HANDLE user = UserOnlyToken();
  EXPECT_TRUE(object.CheckTokenAccess(user, kRightLoggingOnOff));
  // Granted by the token kept from the first logon, for rights other than the one first asked for.
  EXPECT_TRUE(object.CheckTokenAccess(user, kRightConnectServer));
  EXPECT_TRUE(object.CheckTokenAccess(user, kRightEditSecurity));
  EXPECT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.logons, 1);
  CloseHandle(user);
}

TEST(SecureObject, WithoutAPromptAMissingRightIsRefused) {
  const CString path = Scratch(L"noprompt.BIN");
  // No entries, so every right is missing for every token.
  WriteBytes(path, WriteDescriptor({}));
  CSecureObject object(L"Z4Tool", path);
  EXPECT_FALSE(object.CheckAccess(kRightLoggingOnOff));
  // With no logon function set, this takes the object's default one. Whatever token that may give,
  // the empty DACL refuses the right.
  EXPECT_FALSE(object.CheckLogonAccess(L"x", L"", L"y", kRightLoggingOnOff));
}

TEST(SecureObject, TheLogonThatGrantsARightIsHandedToTheCallerForItsRequest) {
  const CString path = Scratch(L"granting.BIN");
  WriteBytes(path, WriteDescriptor({{kAceAllowed, 0, 0x08, SidFromString(L"S-1-5-32-545")},
                                    {kAceAllowed, 0, 0xFFFF, SidFromString(L"S-1-5-32-544")}}));
  CSecureObject object(L"Z4Tool", path);
  PromptScript script;
  const CString own = OwnUser();
  // The first answer names another account, whose logon serves one check. The second names the
  // user's own, whose logon is kept.
  script.answers = {{L"boss", L"right"}, {own, L"right"}};
  script.Attach(object);
  HANDLE user = UserOnlyToken();
  // A value other than null, so that the null expected below must have been written by the check.
  HANDLE granting = reinterpret_cast<HANDLE>(1);

  EXPECT_TRUE(object.CheckTokenAccess(user, kRightLogSettings, &granting));
  EXPECT_EQ(granting, nullptr) << "the checked token's own right needs no other account";

  EXPECT_TRUE(object.CheckTokenAccess(user, kRightLoggingOnOff, &granting));
  ASSERT_NE(granting, nullptr) << "another account's logon granted it";
  EXPECT_TRUE(object.TestToken(granting, kRightLoggingOnOff));
  // The handle handed out belongs to the caller, who closes it.
  CloseHandle(granting);

  {
    // A second object on the same file but without a prompt, so the missing right has nobody to
    // ask for.
    CSecureObject unprompted(L"Z4Tool", path);
    granting = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(unprompted.CheckTokenAccess(user, kRightLoggingOnOff, &granting));
    EXPECT_EQ(granting, nullptr) << "nothing granted, nothing handed on";
  }

  // The own account's logon is kept: the next check grants through it
  // without a prompt and hands it on the same way.
  EXPECT_TRUE(object.CheckTokenAccess(user, kRightLoggingOnOff, &granting));
  ASSERT_NE(granting, nullptr);
  // Closing this one must not harm the logon that the object keeps: the check below still grants
  // through it, so the two are separate handles.
  CloseHandle(granting);
  // Remembered so that the next check can be shown to add no prompt.
  const size_t prompts = script.shown.size();
  EXPECT_TRUE(object.CheckTokenAccess(user, kRightEditSecurity, &granting));
  EXPECT_EQ(script.shown.size(), prompts);
  ASSERT_NE(granting, nullptr) << "the kept logon granted it";
  EXPECT_TRUE(object.TestToken(granting, kRightEditSecurity));
  CloseHandle(granting);
  CloseHandle(user);
}
