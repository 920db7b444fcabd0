// The rights editor's object, called as the editor calls it (Wine's editor
// is a viewer that never writes): descriptors in from Wine's SDDL parser,
// the kept entries out, and the viewer itself on screen.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which they need
#include <aclui.h>
#include <sddl.h>

#include "server/access/AccessRights.h"
#include "server/access/Logon.h"
#include "server/access/ObjSecurity.h"
#include "server/access/StoredRights.h"
#include "tests/server/access/AccessTestHelpers.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

using namespace rights;
using accesstest::Scratch;
using accesstest::SidFromString;

namespace {

// The object's interface with the editor's count of one, released at the end.
struct Editing {
  // Holds the reference that the object is created with; the Release in the destructor gives it
  // back. The CSecureObject passed in must outlive this, as only its address is handed over.
  CObjSecurity* info;
  Editing(CSecureObject& object, bool readOnly) : info(new CObjSecurity(&object, readOnly)) {}
  ~Editing() { info->Release(); }
};

}  // namespace

TEST(ObjSecurity, AnswersOnlyItsInterfacesAndCounts) {
  CSecureObject object(L"Z4Tool", Scratch(L"qi.BIN"));
  Editing e(object, false);
  // The interface id of ISecurityInformation, written out as a constant.
  const IID security = {0x965FC360, 0x16FF, 0x11D0, {0x91, 0xCB, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x23}};
  void* out = nullptr;
  EXPECT_EQ(e.info->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISecurityInformation*>(e.info));
  EXPECT_EQ(e.info->QueryInterface(security, &out), S_OK);
  // The count is 1 from creation and 2 from the answers, so these releases leave 2 and then 1, the
  // one that Editing gives back.
  EXPECT_EQ(e.info->Release(), 2u);  // both answers raised the count
  EXPECT_EQ(e.info->Release(), 1u);
  // Set to something other than null, so the check below proves that a refused query clears the
  // pointer.
  out = &object;
  EXPECT_EQ(e.info->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST(ObjSecurity, DescribesTheObjectItsRightsAndMapping) {
  CSecureObject object(L"Z4Tool", Scratch(L"info.BIN"));
  for (bool readOnly : {false, true}) {
    Editing e(object, readOnly);
    SI_OBJECT_INFO info{};
    ASSERT_EQ(e.info->GetObjectInformation(&info), S_OK);
    EXPECT_EQ(info.dwFlags, readOnly ? DWORD(SI_READONLY) : 0u);
    EXPECT_STREQ(info.pszObjectName, L"Z4Tool");
    EXPECT_EQ(info.pszServerName, nullptr);
    // The names of the rights are resource ids, and the editor needs this module handle to load
    // them.
    EXPECT_NE(info.hInstance, nullptr);
  }
  Editing e(object, false);
  PSI_ACCESS access = nullptr;
  // Starts at 9 so that a 0 afterwards must have been written by the call.
  ULONG count = 0, defaultIndex = 9;
  ASSERT_EQ(e.info->GetAccessRights(nullptr, 0, &access, &count, &defaultIndex), S_OK);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(defaultIndex, 0u);
  for (ULONG i = 0; i < count; ++i) {
    // Entry i stands for bit i and has string id 64206 + i, so the table must keep the order of
    // the bits.
    EXPECT_EQ(access[i].mask, 1u << i);
    EXPECT_EQ((UINT_PTR)access[i].pszName, 64206u + i) << "a string id the editor loads";
    EXPECT_EQ(access[i].dwFlags, DWORD(SI_ACCESS_GENERAL));
  }
  ACCESS_MASK mask = GENERIC_ALL;
  EXPECT_EQ(e.info->MapGeneric(nullptr, 0, &mask), S_OK);
  EXPECT_EQ(mask, 0xFFFFu) << "full control is every right";
  PSI_INHERIT_TYPE types = nullptr;
  EXPECT_EQ(e.info->GetInheritTypes(&types, &count), S_OK);
  // The count still held 5 from GetAccessRights, so the 0 was written by GetInheritTypes: there
  // are no kinds of inheritance to offer.
  EXPECT_EQ(count, 0u);
}

TEST(ObjSecurity, GivesTheDaclButNoDefault) {
  CSecureObject object(L"Z4Tool", Scratch(L"get.BIN"));
  Editing e(object, false);
  // Points at something valid beforehand, to show that the refused call sets it to null.
  PSECURITY_DESCRIPTOR sd = &object;
  // TRUE asks for the default descriptor, which the object does not offer; FALSE below asks for
  // the one in force.
  EXPECT_EQ(e.info->GetSecurity(DACL_SECURITY_INFORMATION, &sd, TRUE), E_NOTIMPL);
  EXPECT_EQ(sd, nullptr);
  ASSERT_EQ(e.info->GetSecurity(DACL_SECURITY_INFORMATION, &sd, FALSE), S_OK);
  LPWSTR text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
  // With no file in the scratch folder the object starts from the default, one entry granting
  // everyone everything.
  EXPECT_STREQ(text, L"D:(A;;0xffff;;;WD)");
  LocalFree(text);
  LocalFree(sd);  // the editor frees it so
}

TEST(ObjSecurity, AnAppliedDaclAlwaysLeavesAdministratorsEditSecurity) {
  const Sid admins = SidFromString(L"S-1-5-32-544"), world = SidFromString(L"S-1-1-0"),
            users = SidFromString(L"S-1-5-32-545");
  struct Case {
    const char* what;
    const wchar_t* sddl;  // what the editor hands over; none: a descriptor without DACL
    Dacl kept;
    bool ownKeepsEdit = true;  // false: a deny of another group of the own token still takes it
  };
  // Administrators end up with 0x01 in every case. An existing entry of theirs is widened (0x10
  // becomes 0x11), otherwise one is added. A deny of 0x01 is taken out where it would hit them,
  // for the group itself or for everyone, whose deny of 0x3 shrinks to 0x2. A deny for Users is
  // kept, and as the test's own token is in Users, it loses the right despite the added entry.
  const Case cases[] = {
      {"all entries removed", L"D:", {{kAceAllowed, 0, 0x01, admins}}},
      {"world full control",
       L"D:(A;;0xffff;;;WD)",
       {{kAceAllowed, 0, 0xFFFF, world}, {kAceAllowed, 0, 0x01, admins}}},
      {"administrators' entry merged",
       L"D:(A;;0x10;;;BA)(A;;0x2;;;BU)",
       {{kAceAllowed, 0, 0x11, admins}, {kAceAllowed, 0, 0x02, users}}},
      {"administrators denied edit", L"D:(D;;0x1;;;BA)(A;;0x1e;;;BA)", {{kAceAllowed, 0, 0x1F, admins}}},
      {"everyone denied two rights",
       L"D:(D;;0x3;;;WD)(A;;0xffff;;;BA)",
       {{kAceDenied, 0, 0x02, world}, {kAceAllowed, 0, 0xFFFF, admins}}},
      {"users denied edit stays",
       L"D:(D;;0x1;;;BU)",
       {{kAceDenied, 0, 0x01, users}, {kAceAllowed, 0, 0x01, admins}},
       false},
      {"generic all is full control",
       L"D:(A;;GA;;;BU)",
       {{kAceAllowed, 0, 0xFFFF, users}, {kAceAllowed, 0, 0x01, admins}}},
      {"no DACL is everybody everything",
       nullptr,
       {{kAceAllowed, 0, 0xFFFF, world}, {kAceAllowed, 0, 0x01, admins}}},
  };
  HANDLE own = OpenOwnProcessToken();  // holds Administrators under Wine
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSecureObject object(L"Z4Tool", Scratch(L"set.BIN"));
    // Saved first, so that the change seen at the end of the case can come from SetSecurity alone.
    object.Save();
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (c.sddl) {
      ASSERT_TRUE(
          ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &sd, nullptr));
    } else {
      // A descriptor whose DACL is marked as not present is built by hand. It is allocated with
      // LocalAlloc, as the SDDL parser does, so the same LocalFree below fits both.
      sd = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
      ASSERT_TRUE(InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION));
      ASSERT_TRUE(SetSecurityDescriptorDacl(sd, FALSE, nullptr, FALSE));
    }
    Editing e(object, false);
    EXPECT_EQ(e.info->SetSecurity(DACL_SECURITY_INFORMATION, sd), S_OK);
    // Freed before the entries are compared: the object has to hold its own copies and no pointers
    // into the editor's block.
    LocalFree(sd);
    EXPECT_TRUE(e.info->Applied());
    EXPECT_EQ(object.GetDacl(), c.kept);
    EXPECT_EQ(object.TestToken(own, kRightEditSecurity), c.ownKeepsEdit);
    EXPECT_TRUE(object.IsChanged()) << "saved by the next save";
  }
  CloseHandle(own);
}

// Pictures Wine's editor once it is up and closes it, nothing applied.
static void CALLBACK PictureAndCloseTheViewer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND sheet = GetActiveWindow();
  // The viewer may not be up at the first tick; the timer keeps running and the next tick tries
  // again.
  if (!sheet) return;
  // Stopped before the pumping below, which would otherwise dispatch the timer and enter this
  // function a second time.
  KillTimer(nullptr, id);
  wintest::Pump(300);
  RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  wintest::SavePng(wintest::CaptureWindow(sheet), z4test::BinaryPath("test-results/rights-viewer.png"));
  // Posted, so this callback returns to the viewer's message loop before the sheet starts to
  // close.
  PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
}

TEST(ObjSecurity, ReadOnlyRefusesAnEditAndTheViewerShows) {
  CSecureObject object(L"Z4Tool", Scratch(L"view.BIN"));
  object.Save();
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, &sd, nullptr));
  {
    // The block ends the editing object before the rights are compared, so its release is covered
    // as well as the refused call.
    Editing e(object, true);
    EXPECT_NE(e.info->SetSecurity(DACL_SECURITY_INFORMATION, sd), S_OK);
    EXPECT_FALSE(e.info->Applied());
  }
  LocalFree(sd);
  EXPECT_EQ(object.GetDacl(), DefaultDacl());
  EXPECT_FALSE(object.IsChanged());

  // Wine's editor, read-only: shown, pictured and closed; nothing applied.
  UINT_PTR timer = SetTimer(nullptr, 0, 300, PictureAndCloseTheViewer);
  // Starts as true, so the false expected below must have been written by EditSecurity.
  bool applied = true;
  // Returns when the viewer is closed, which the timer callback does from within the viewer's own
  // loop.
  EXPECT_TRUE(object.EditSecurity(nullptr, TRUE, &applied));
  // Needed if the callback never found an active window; otherwise it has already stopped the
  // timer itself.
  KillTimer(nullptr, timer);
  EXPECT_FALSE(applied);
  EXPECT_FALSE(object.IsChanged());
}
