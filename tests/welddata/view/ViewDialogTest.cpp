// The view's export through the system's own save dialog, and a press in the
// view with the system's gesture animation switched on.
#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <objidl.h>
#include <gdiplus.h>

#include "foundation/datafile/CheckedDataFile.h"
#include "tests/welddata/view/ViewFixture.h"
#include "tests/window/WindowHarness.h"
#include "welddata/view/ImageEncoders.h"

namespace {

std::wstring ReadUtf16File(const std::wstring& path) {
  std::wstring text;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return text;
  const DWORD size = GetFileSize(f, nullptr);
  text.resize(size / 2);
  DWORD read = 0;
  ReadFile(f, text.data(), DWORD(text.size() * 2), &read, nullptr);
  CloseHandle(f);
  return text;
}

std::wstring ComboText(HWND combo, int i) {
  const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
  if (n < 0) return L"";
  std::wstring text(size_t(n) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(n));
  return text;
}

// What the save dialog showed; it is answered with a name typed without an
// extension.
struct SaveDialogSeen {
  std::vector<std::wstring> types;
  int type = 0;  // 1-based
  std::wstring name;
};

bool SaveThroughTheDialog(CSchweissView& view, const std::wstring& typed, SaveDialogSeen& seen) {
  wintest::DialogDriver driver(cmb1, {[&](HWND dlg) {
                                 HWND types = GetDlgItem(dlg, cmb1);
                                 const int n = int(SendMessageW(types, CB_GETCOUNT, 0, 0));
                                 for (int i = 0; i < n; ++i) seen.types.push_back(ComboText(types, i));
                                 seen.type = int(SendMessageW(types, CB_GETCURSEL, 0, 0)) + 1;
                                 wchar_t spec[MAX_PATH] = {};
                                 SendMessageW(dlg, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(spec));
                                 seen.name = spec;
                                 for (int id : {cmb13, edt1})
                                   if (GetDlgItem(dlg, id)) SetDlgItemTextW(dlg, id, typed.c_str());
                                 PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                              reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
                                 return true;
                               }});
  return view.SaveToFile();
}

}  // namespace

// The file types are the program's texts, in the order that decides what is
// written; the dialog starts with the remembered type, and a name typed
// without an extension gets the chosen type's.
TEST(SchweissViewDialog, TheSaveDialogOffersTheProgramsFileTypesInTheirOrder) {
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  {
    PartView shown;
    CSchweissView& view = shown.view;
    ASSERT_TRUE(view.Sheet().SetName(L"Caf\u00e9 part"));
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::wstring folder = cwd;
    const std::wstring ini = folder + L"\\welddata_view_dialog.ini";
    DeleteFileW(ini.c_str());
    z4::CProfile profile(ini);
    profile.WriteString(L"Setup", L"LastExportPath", folder.c_str());
    profile.WriteInt(L"Setup", L"StdFilterIndex", 2);
    CSchweissView::SetExportProfile(&profile);

    const std::wstring page = folder + L"\\welddata_view_dialog.htm";
    DeleteFileW(page.c_str());
    SaveDialogSeen seen;
    ASSERT_TRUE(SaveThroughTheDialog(view, L"welddata_view_dialog", seen));
    std::vector<std::wstring> expected = {
        L"Z4 Binary Files (*.z4b)",      L"HTML Files (*.htm)",
        L"Text files (*.txt)",           L"Colon Separated Values (*.csv)",
        L"Windows Bitmap Files (*.bmp)", L"Enhanced Windows meta files (*.emf)"};
    const std::vector<ImageEncoder> encoders = ImageEncoders();
    ASSERT_GT(encoders.size(), 1u);
    for (size_t i = 1; i < encoders.size(); ++i)
      expected.push_back(encoders[i].description + L" (" + encoders[i].extensions + L")");
    EXPECT_EQ(seen.types, expected);
    EXPECT_EQ(seen.type, 2);
    EXPECT_EQ(seen.name, L"Caf\u00e9 part");
    // The page's title is the name as the code page gives it.
    const std::wstring html = ReadUtf16File(page);
    ASSERT_FALSE(html.empty());
    EXPECT_EQ(html[0], 0xFEFF);
    EXPECT_NE(html.find(L"<TITLE>Caf\u00e9 part</TITLE>"), std::wstring::npos);

    // The part file's type, remembered from an earlier export.
    profile.WriteInt(L"Setup", L"StdFilterIndex", 1);
    const std::wstring part = folder + L"\\welddata_view_dialog.z4b";
    DeleteFileW(part.c_str());
    SaveDialogSeen again;
    ASSERT_TRUE(SaveThroughTheDialog(view, L"welddata_view_dialog", again));
    EXPECT_EQ(again.type, 1);
    uint8_t back[256];
    ASSERT_TRUE(ReadCheckedFile(part.c_str(), back, 256, kCheckedTagPart));
    uint8_t shownBytes[256];
    ASSERT_TRUE(view.GetData(shownBytes, 256));
    EXPECT_EQ(memcmp(back, shownBytes, 256), 0);
    EXPECT_EQ(profile.GetInt(L"Setup", L"StdFilterIndex", 0), 1);
    CSchweissView::SetExportProfile(nullptr);
  }
  Gdiplus::GdiplusShutdown(token);
}

namespace {

constexpr const wchar_t* kGestureKey = L"SOFTWARE\\Microsoft\\GESTUREANIMATION";
constexpr const char* kGestureChild = "Z4_TEST_GESTURE_ANIMATION_CHILD";

// A press on an editable cell: whether the view captured the mouse for
// panning, and whether the release opened an editor.
struct PressSeen {
  bool captured = false, edited = false, focused = false;
};

PressSeen PressOnACell() {
  EditFixture f;
  PressSeen seen;
  if (f.cell < 0) return seen;
  SetFocus(f.frame.hwnd);
  const LPARAM at = MAKELPARAM(f.centre.x, f.centre.y);
  SendMessageW(f.view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  seen.captured = GetCapture() == f.view.m_hWnd;
  seen.focused = GetFocus() == f.view.m_hWnd;
  SendMessageW(f.view.m_hWnd, WM_LBUTTONUP, 0, at);
  Pump();
  seen.edited = f.view.Editor() != nullptr;
  ReleaseCapture();
  return seen;
}

}  // namespace

// The system's gesture animation ("Enabled" under HKLM's GESTUREANIMATION
// key) is read once per process: a second process of this test sees it set,
// and there a press only takes the focus: no panning, no editor.
TEST(SchweissViewDialog, WithGestureAnimationAPressOnlyTakesTheFocus) {
  if (getenv(kGestureChild)) {
    const PressSeen seen = PressOnACell();
    EXPECT_TRUE(seen.focused);
    EXPECT_FALSE(seen.captured);
    EXPECT_FALSE(seen.edited);
    return;
  }
  // This process read the setting as off: a press captures the mouse.
  EXPECT_TRUE(PressOnACell().captured);

  HKEY key = nullptr;
  DWORD made = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kGestureKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &made),
            ERROR_SUCCESS);
  const DWORD on = 1;
  ASSERT_EQ(RegSetValueExW(key, L"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on),
            ERROR_SUCCESS);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) +
                         L"\" --gtest_filter=SchweissViewDialog.WithGestureAnimationAPressOnlyTakesTheFocus";
  SetEnvironmentVariableA(kGestureChild, "1");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA(kGestureChild, nullptr);
  DWORD code = 1;
  if (started) {
    // Generous: a loaded computer starts a window process slowly.
    if (WaitForSingleObject(pi.hProcess, 180000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 2);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  RegDeleteValueW(key, L"Enabled");
  RegCloseKey(key);
  if (made == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kGestureKey);
  ASSERT_TRUE(started);
  EXPECT_EQ(code, 0u) << "the second process's press did more than take the focus";
}
