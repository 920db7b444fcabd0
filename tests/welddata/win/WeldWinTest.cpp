#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/status/StatusTexts.h"
#include "tests/support/TestPaths.h"
#include "tests/welddata/FindCell.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/win/ProfileWeldSettings.h"
#include "welddata/win/StatusBarWeldStatus.h"
#include "welddata/win/WinWeldTexts.h"
#include "welddata/win/WindowSheetHost.h"

namespace {

// The device workspace's side of the record requests, and the view's.
struct Answers {
  bool acceptNames = true;
  std::vector<std::wstring> renames, checks, editorTexts;
  std::vector<std::vector<uint8_t>> stored;
  std::vector<GasEntry> gases;
  int relayouts = 0;
};
Answers* g_answers;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_RECORD_REQUEST) {
    switch (wp) {
      case kRequestRename:
        g_answers->renames.push_back(reinterpret_cast<const wchar_t*>(lp));
        return 1;
      case kRequestCheckName:
        g_answers->checks.push_back(reinterpret_cast<const wchar_t*>(lp));
        return g_answers->acceptNames;
      case kRequestStore: {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(lp);
        g_answers->stored.emplace_back(r, r + 256);
        return 1;
      }
      case kRequestGasList:
        return reinterpret_cast<LRESULT>(MakeGasListBlock(g_answers->gases.data(), g_answers->gases.size()));
      default:
        return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_RECORD_REQUEST && wp == kRequestEditorText) {
    g_answers->editorTexts.push_back(reinterpret_cast<const wchar_t*>(lp));
    return 0;
  }
  if (msg == kWmSheetRelayout && wp == kSheetRelayoutVisibility) ++g_answers->relayouts;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

struct Windows {
  Answers answers;
  HWND parent = nullptr, view = nullptr;
  Windows() {
    g_answers = &answers;
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW pc = {};
    pc.lpfnWndProc = ParentProc;
    pc.hInstance = inst;
    pc.lpszClassName = L"Z4WeldTestParent";
    RegisterClassW(&pc);
    WNDCLASSW vc = pc;
    vc.lpfnWndProc = ViewProc;
    vc.lpszClassName = L"Z4WeldTestView";
    RegisterClassW(&vc);
    parent = CreateWindowExW(0, pc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                             inst, nullptr);
    view =
        CreateWindowExW(0, vc.lpszClassName, L"", WS_CHILD, 0, 0, 300, 200, parent, nullptr, inst, nullptr);
  }
  ~Windows() {
    DestroyWindow(parent);
    g_answers = nullptr;
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

}  // namespace

TEST(WeldWin, StringTableHoldsTheBuiltInTexts) {
  CStringTableWeldTexts table;
  int checked = 0;
  for (unsigned id = 60000; id < 65000; ++id) {
    std::wstring builtin = BuiltinWeldTexts().Text(id);
    if (builtin.empty()) continue;
    ASSERT_EQ(table.Text(id), builtin) << id;
    ++checked;
  }
  EXPECT_GT(checked, 250);
  EXPECT_EQ(table.Text(60055), L"\u00b0");  // UTF-8 in the script arrives as the degree sign
  // Device texts go through the ANSI code page and back.
  std::string narrow = table.ToAnsi(L"Ar+CO2");
  EXPECT_EQ(narrow, "Ar+CO2");
  EXPECT_EQ(table.FromAnsi("SG2 ", 4), L"SG2 ");
  SetWeldTexts(&table);
  Rec r = PlausiblePart(0);
  SchweissDaten s;
  s.SetData(r.b);
  EXPECT_EQ(s.GetCellText(FindCell(s, 37, 255)), L"I-Puls");
  SetWeldTexts(nullptr);
}

TEST(WeldWin, RecordRequestsReachTheParentAndTheView) {
  Windows w;
  CWindowSheetHost host(w.view);
  EXPECT_TRUE(host.HasParent());
  EXPECT_FALSE(CWindowSheetHost(w.parent).HasParent());
  EXPECT_FALSE(CWindowSheetHost().HasParent());

  Rec r = PlausiblePart(0);
  SchweissDaten s(&host);
  s.SetData(r.b);
  s.SetOriginal(r.b);

  // Gas list (code 2): read within the block's heap size.
  GasEntry co2{};
  memcpy(co2.name, "CO2     ", 8);
  co2.code = 16;
  w.answers.gases = {co2};
  int gas = FindCell(s, 24, 128);
  EditDescriptor d;
  ASSERT_TRUE(s.GetEditInfo(gas, d, false));
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0], L"CO2");
  d.selected = 0;
  ASSERT_TRUE(s.ApplyEdit(gas, d, true));
  EXPECT_EQ(s.Record()[Off::Gas], 16);

  // Name (codes 5 and 1).
  int name = FindCell(s, kText, 176);
  ASSERT_TRUE(s.GetEditInfo(name, d, false));
  w.answers.acceptNames = false;
  d.text = "Refused";
  EXPECT_FALSE(s.ApplyEdit(name, d, true));
  EXPECT_TRUE(w.answers.renames.empty());
  w.answers.acceptNames = true;
  d.text = "Accepted";
  EXPECT_TRUE(s.ApplyEdit(name, d, true));
  ASSERT_EQ(w.answers.checks.size(), 2u);
  ASSERT_EQ(w.answers.renames.size(), 1u);
  EXPECT_EQ(w.answers.renames[0], L"Accepted");

  // Store (code 4): the stored record becomes the reference.
  EXPECT_TRUE(s.IsModified());
  ASSERT_TRUE(s.StoreToList());
  ASSERT_EQ(w.answers.stored.size(), 1u);
  EXPECT_EQ(memcmp(w.answers.stored[0].data(), s.Record(), 256), 0);
  EXPECT_FALSE(s.IsModified());

  // A change of the process re-lays the view out: posted to the view, once
  // the change is done.
  int relayouts = w.answers.relayouts;
  int process = FindCell(s, 37, 255);
  ASSERT_TRUE(s.GetEditInfo(process, d, false));
  for (size_t i = 0; i < d.items.size(); ++i)
    if (d.items[i] == L"U-Puls") d.selected = int(i);
  ASSERT_TRUE(s.ApplyEdit(process, d, true));
  EXPECT_EQ(s.Kind(), 4);
  EXPECT_EQ(w.answers.relayouts, relayouts) << "not from inside the change";
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_GT(w.answers.relayouts, relayouts);

  // A snapped balance value goes to the view (code 6).
  Rec tig = PlausiblePart(7);
  s.SetData(tig.b);
  int balance = FindCell(s, 29, 144, 1);
  ASSERT_TRUE(s.GetEditInfo(balance, d, false));
  s.MutableRecord()[144] = 125;
  d.value = 30;
  ASSERT_TRUE(s.ApplyEdit(balance, d, true));
  ASSERT_EQ(w.answers.editorTexts.size(), 1u);
  EXPECT_EQ(w.answers.editorTexts[0], L"0.0");
}

namespace {

// The raw bytes of a value of the computer's settings.
std::string MachineValue(const wchar_t* name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZNT\\Z4Tool\\Server", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return std::string();
  DWORD type = 0, size = 0;
  std::string bytes;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
    bytes.resize(size);
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &size);
  }
  RegCloseKey(key);
  return bytes;
}

}  // namespace

TEST(WeldWin, ServicePasswordIsASettingOfTheComputerStoredProtected) {
  const std::string path = z4test::ScratchDir() + "\\weld.INI";
  z4::CProfile profile(Wide(path));
  CProfileWeldSettings settings(profile);
  ASSERT_TRUE(SetServicePassword(""));
  EXPECT_TRUE(settings.CheckServicePassword(L"QJ"));  // the default
  EXPECT_FALSE(settings.CheckServicePassword(L"qj"));
  ASSERT_TRUE(SetServicePassword("ZKW"));
  EXPECT_FALSE(settings.CheckServicePassword(L"QJ"));
  EXPECT_TRUE(settings.CheckServicePassword(L"ZKW"));
  // Neither the narrow nor the wide form stands in the computer's settings,
  // and nothing of it in the user's profile.
  const std::string stored = MachineValue(L"ServicePassword");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("ZKW"), std::string::npos);
  EXPECT_EQ(stored.find(std::string("Z\0K\0W", 5)), std::string::npos);
  EXPECT_EQ(ReadFile(path).find("ZKW"), std::string::npos);

  // The operator level follows the setting in force: the prompt of the
  // window host asks, the stored password decides.
  SetWeldSettings(&settings);
  Windows w;
  CWindowSheetHost host(w.view);
  std::wstring typed = L"QJ";
  int prompts = 0;
  host.SetPasswordPrompt([&](HWND owner, std::wstring& entered) {
    EXPECT_EQ(owner, w.view);
    ++prompts;
    entered = typed;
    return true;
  });
  Rec r = PlausiblePart(0);
  SchweissDaten s(&host);
  s.SetData(r.b);
  int user = FindCell(s, 11, Off::Level);
  EditDescriptor d;
  ASSERT_TRUE(s.GetEditInfo(user, d, false));
  d.selected = 2;
  typed = L"ZKW";
  EXPECT_FALSE(s.ApplyEdit(user, d, true));
  EXPECT_EQ(s.Record()[Off::Level], 2);
  EXPECT_EQ(prompts, 1);
  SetWeldSettings(nullptr);

  // A damaged stored value grants nothing; an empty one restores the default.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZNT\\Z4Tool\\Server", 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  const BYTE junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(RegSetValueExW(key, L"ServicePassword", 0, REG_BINARY, junk, sizeof junk), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(settings.CheckServicePassword(L"QJ"));
  EXPECT_FALSE(settings.CheckServicePassword(L"ZKW"));
  EXPECT_FALSE(settings.CheckServicePassword(L""));
  ASSERT_TRUE(SetServicePassword(""));
  EXPECT_TRUE(settings.CheckServicePassword(L"QJ"));
  EXPECT_TRUE(MachineValue(L"ServicePassword").empty());
}

// The units and the group display come from the profile, read again when
// its file changed or the settings-change message said so; a sheet keeps
// what it read when it was given its block.
TEST(WeldWin, UnitsAndGroupsFromTheProfile) {
  const std::string path = z4test::ScratchDir() + "\\units.INI";
  z4::CProfile profile(Wide(path));
  CProfileWeldSettings settings(profile);
  EXPECT_TRUE(settings.UseGroups());
  profile.WriteInt(L"Setup", L"Z4UseMetricMeasures", 0);
  profile.WriteInt(L"Setup", L"Z4UseGroups", 0);
  EXPECT_FALSE(settings.MetricUnits());  // a write replaces the file: read again
  EXPECT_FALSE(settings.UseGroups());
  SetWeldSettings(&settings);
  Rec r = PlausiblePart(0);
  r[23] = 125;
  SchweissDaten s;
  s.SetData(r.b);
  const int wire = FindCell(s, 33, 23);
  EXPECT_EQ(s.GetCellText(wire), L"500");  // inch/min
  profile.WriteInt(L"Setup", L"Z4UseMetricMeasures", 1);
  EXPECT_EQ(s.GetCellText(wire), L"500") << "the shown sheet keeps its units";
  s.ReloadSettings();
  EXPECT_EQ(s.GetCellText(wire), L"12.5");
  s.SetData(r.b);
  EXPECT_EQ(s.GetCellText(wire), L"12.5");

  // A file that changed behind the program's back without a new stamp (its
  // times set back, its size the same) is not read again until the
  // settings-change message's Refresh.
  WIN32_FILE_ATTRIBUTE_DATA before{};
  ASSERT_TRUE(GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &before));
  std::string text = ReadFile(path);
  const size_t at = text.find("Z4UseMetricMeasures=1");
  ASSERT_NE(at, std::string::npos);
  text[at + strlen("Z4UseMetricMeasures=")] = '0';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  HANDLE f = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  SetFileTime(f, &before.ftCreationTime, &before.ftLastAccessTime, &before.ftLastWriteTime);
  CloseHandle(f);
  EXPECT_TRUE(settings.MetricUnits()) << "kept while the file's stamp is the same";
  settings.Refresh();
  EXPECT_FALSE(settings.MetricUnits());
  SetWeldSettings(nullptr);
}

namespace {

// Settings that count how often a sheet asks for them.
struct CountingSettings : DefaultWeldSettings {
  mutable int asked = 0;
  bool MetricUnits() const override {
    ++asked;
    return DefaultWeldSettings::MetricUnits();
  }
  bool UseGroups() const override {
    ++asked;
    return DefaultWeldSettings::UseGroups();
  }
};

}  // namespace

// A sheet asks for its settings once per block it is given, not per cell.
TEST(WeldWin, ASheetReadsItsSettingsOncePerBlock) {
  CountingSettings settings;
  SetWeldSettings(&settings);
  SchweissDaten s;
  Rec r = PlausiblePart(0);
  settings.asked = 0;
  s.SetData(r.b);
  const int once = settings.asked;
  EXPECT_LE(once, 2);  // the units and the group display
  for (int i = 0; i < int(s.Cells().size()); ++i) s.GetCellText(i);
  EditDescriptor d;
  for (int i = 0; i < int(s.Cells().size()); ++i) s.GetEditInfo(i, d, false);
  s.UpdateText(0, 1, 2);
  EXPECT_EQ(settings.asked, once);
  SetWeldSettings(nullptr);
}

namespace {
std::vector<std::wstring>* g_flashed;
LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == StatusErrorMessage()) {
    if (wchar_t* text = TakeStatusText(lp)) {
      g_flashed->push_back(text);
      free(text);
    }
    return 0;
  }
  if (msg == WM_NCDESTROY) FreeStatusTextsFor(hwnd);
  return DefWindowProcW(hwnd, msg, wp, lp);
}
}  // namespace

TEST(WeldWin, NormalizationMessagesGoToTheStatusBar) {
  std::vector<std::wstring> flashed;
  g_flashed = &flashed;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = StatusProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Z4WeldStatusTarget";
  RegisterClassW(&wc);
  HWND target = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                wc.hInstance, nullptr);
  SetStatusTarget(target);
  CStatusBarWeldStatus status;
  SetWeldStatus(&status);
  Rec r = PlausiblePart(0);
  r[Off::NextProgram + 4] = 4;
  SchweissDaten::NormalizeRecord(r.b);
  SetWeldStatus(nullptr);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  SetStatusTarget(nullptr);
  DestroyWindow(target);
  ASSERT_EQ(flashed.size(), 1u);
  EXPECT_EQ(flashed[0], L"P4 looped in itself and was set to EXTERN");
  EXPECT_EQ(r[Off::NextProgram + 4], 0);
  g_flashed = nullptr;
}
