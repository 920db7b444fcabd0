// The network configuration dialog shown for real and driven by messages:
// the buttons, the presets and their names, the search with its stop, and
// what OK and Cancel leave in the profile (read back by Python as well).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/profile/Profile.h"
#include "resources/ids/netcfg.h"
#include "server/netcfg/NetCfgDlg.h"
#include "server/netcfg/NetMask.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

using Driver = wintest::DialogDriver;

void Click(HWND dlg, int id) {
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}

HWND Tree(HWND dlg) { return GetDlgItem(dlg, IDC_NETCFG_TREE); }
HWND List(HWND dlg) { return GetDlgItem(dlg, IDC_NETCFG_PRESETS); }

std::vector<HTREEITEM> TreeItems(HWND dlg) {
  std::vector<HTREEITEM> items;
  for (auto h = TreeView_GetRoot(Tree(dlg)); h; h = TreeView_GetNextSibling(Tree(dlg), h)) items.push_back(h);
  return items;
}

// The tree's check boxes as a mask, read independently of the dialog.
std::wstring TreeMask(HWND dlg) {
  std::wstring mask(512, L'0');
  std::vector<HTREEITEM> items = TreeItems(dlg);
  for (size_t i = 0; i < items.size(); ++i)
    if ((TreeView_GetItemState(Tree(dlg), items[i], TVIS_STATEIMAGEMASK) >> 12) == 2) mask[2 + i] = L'1';
  return mask;
}

std::wstring ItemText(HWND dlg, HTREEITEM item) {
  wchar_t buf[128] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = 128;
  SendMessageW(Tree(dlg), TVM_GETITEMW, 0, (LPARAM)&it);
  return buf;
}

std::vector<std::wstring> PresetTexts(HWND dlg) {
  std::vector<std::wstring> names;
  int n = ListView_GetItemCount(List(dlg));
  for (int i = 0; i < n; ++i) {
    wchar_t buf[256] = {};
    ListView_GetItemText(List(dlg), i, 0, buf, 256);
    names.push_back(buf);
  }
  return names;
}

void SelectPreset(HWND dlg, const std::wstring& name) {
  std::vector<std::wstring> names = PresetTexts(dlg);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) ListView_SetItemState(List(dlg), (int)i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

std::wstring MaskWith(std::initializer_list<int> indexes) {
  std::wstring mask(512, L'0');
  for (int i : indexes) mask[i] = L'1';
  return mask;
}

std::wstring Pattern(bool (*on)(int index)) {
  std::wstring mask(512, L'0');
  for (int i = 2; i < 512; ++i)
    if (on(i)) mask[i] = L'1';
  return mask;
}

// Machines at a few addresses; every other address does not answer. Each
// probe of block 24 is counted, and one address can be made slow.
class FakeNetwork : public INetProbe {
 public:
  std::map<int, std::string> names;  // index -> name in block 32 ("" = no block 32)
  std::atomic<int> lastProbed{0};
  int slowIndex = -1;
  bool ReadBlock(int node, int channel, uint8_t block, uint8_t out[256]) override {
    int index = node * 2 + channel;
    if (block == CZ4NetCfgDlg::kIdentBlock) {
      lastProbed = index;
      if (index == slowIndex) Sleep(400);
    }
    auto it = names.find(index);
    if (it == names.end()) return false;
    if (block == CZ4NetCfgDlg::kNameBlock) {
      if (it->second.empty()) return false;
      memset(out, 0, 256);
      memcpy(out + 129, it->second.data(), std::min<size_t>(30, it->second.size()));
      return true;
    }
    return true;
  }
};

class NetCfgDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    m_path = std::filesystem::path(z4test::ScratchDir()) / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".INI");
    std::filesystem::remove(m_path);
    profile.SetPath(m_path.wstring());
  }
  INT_PTR Run(std::vector<Driver::Step> steps, INetProbe* probe = nullptr) {
    Driver driver(IDC_NETCFG_TREE, std::move(steps));
    CZ4NetCfgDlg dlg(nullptr, probe, profile, L"COM3ScanWhat", L"Z4NetworkProfiles", L"Z4 Network configuration");
    INT_PTR result = dlg.DoModal();
    EXPECT_TRUE(driver.Done());
    return result;
  }
  std::filesystem::path m_path;
  z4::CProfile profile;
};

TEST_F(NetCfgDialog, OpensUncheckedAndOkStoresAllZeros) {
  size_t count = 0;
  std::wstring first, last, caption;
  INT_PTR r = Run({[&](HWND dlg) {
    std::vector<HTREEITEM> items = TreeItems(dlg);
    count = items.size();
    first = ItemText(dlg, items.front());
    last = ItemText(dlg, items.back());
    caption = CWnd::WindowText(dlg);
    EXPECT_EQ(TreeMask(dlg), std::wstring(512, L'0'));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_NETCFG_DELETE)));
    Click(dlg, IDOK);
    return true;
  }});
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(count, 510u);
  EXPECT_EQ(first, L"001.0");
  EXPECT_EQ(last, L"255.1");
  EXPECT_EQ(caption, L"Z4 Network configuration");
  EXPECT_EQ(profile.GetString(L"Z4Network", L"COM3ScanWhat", nullptr), std::wstring(512, L'0'));
}

TEST_F(NetCfgDialog, ButtonsTable) {
  const std::wstring start = MaskWith({2, 3, 10});
  struct Case {
    int button;
    std::wstring expected;
  } cases[] = {
      {IDC_NETCFG_ALL, Pattern([](int) { return true; })},
      {IDC_NETCFG_NONE, std::wstring(512, L'0')},
      {IDC_NETCFG_EVEN, Pattern([](int i) { return i % 2 == 0; })},
      {IDC_NETCFG_ODD, Pattern([](int i) { return i % 2 == 1; })},
      {IDC_NETCFG_INVERT, Pattern([](int i) { return i != 2 && i != 3 && i != 10; })},
  };
  for (const Case& c : cases) {
    profile.WriteString(L"Z4Network", L"COM3ScanWhat", start.c_str());
    std::wstring opened, after;
    Run({[&](HWND dlg) {
      opened = TreeMask(dlg);
      Click(dlg, c.button);
      after = TreeMask(dlg);
      Click(dlg, IDCANCEL);
      return true;
    }});
    EXPECT_EQ(opened, start);
    EXPECT_EQ(after, c.expected) << c.button;
    // Cancel wrote nothing.
    EXPECT_EQ(profile.GetString(L"Z4Network", L"COM3ScanWhat", nullptr), start);
  }
}

TEST_F(NetCfgDialog, StoredMaskOfWrongLengthOpensUnchecked) {
  profile.WriteString(L"Z4Network", L"COM3ScanWhat", std::wstring(511, L'1').c_str());
  std::wstring opened;
  Run({[&](HWND dlg) {
    opened = TreeMask(dlg);
    Click(dlg, IDCANCEL);
    return true;
  }});
  EXPECT_EQ(opened, std::wstring(512, L'0'));
}

// Presets: saved, replaced, applied, renamed (a name the profile cannot keep
// is refused and the old name stays), deleted; OK writes them and the mask.
// The file is read again by Python (netcfg_profile_check).
TEST_F(NetCfgDialog, PresetsAndOkReadBack) {
  profile.WriteString(L"Z4NetworkProfiles", L"Hall", MaskWith({4}).c_str());
  profile.WriteString(L"Z4NetworkProfiles", L"Old", MaskWith({5}).c_str());
  profile.WriteString(L"Z4NetworkProfiles", L"Line A", MaskWith({6}).c_str());
  wintest::ModalResponder answers;
  std::vector<std::wstring> opened, afterRename;
  Run({[&](HWND dlg) {
         opened = PresetTexts(dlg);
         // Save as "Hall": replaces its mask; then "hall" is refused.
         SelectPreset(dlg, L"Hall");
         EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_NETCFG_DELETE)));
         Click(dlg, IDC_NETCFG_EVEN);
         answers.Queue(IDOK);  // the name dialog, prefilled with "Hall"
         Click(dlg, IDC_NETCFG_SAVEAS);
         // Apply "Line A" to the tree.
         SelectPreset(dlg, L"Line A");
         Click(dlg, IDC_NETCFG_APPLY);
         EXPECT_EQ(TreeMask(dlg), MaskWith({6}));
         // Rename "Line A" to "HALL" (refused), then to "Line B".
         SelectPreset(dlg, L"Line A");
         answers.Queue(IDOK);  // the refusal's message
         HWND edit = ListView_EditLabel(List(dlg), ListView_GetNextItem(List(dlg), -1, LVNI_SELECTED));
         SetWindowTextW(edit, L"HALL");
         SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
         wintest::Pump(50);
         SelectPreset(dlg, L"Line A");
         edit = ListView_EditLabel(List(dlg), ListView_GetNextItem(List(dlg), -1, LVNI_SELECTED));
         SetWindowTextW(edit, L"Line B");
         SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
         wintest::Pump(50);
         afterRename = PresetTexts(dlg);
         // Delete "Old" with the Delete key of the list.
         SelectPreset(dlg, L"Old");
         NMLVKEYDOWN key{};
         key.hdr.hwndFrom = List(dlg);
         key.hdr.idFrom = IDC_NETCFG_PRESETS;
         key.hdr.code = LVN_KEYDOWN;
         key.wVKey = VK_DELETE;
         SendMessageW(dlg, WM_NOTIFY, IDC_NETCFG_PRESETS, (LPARAM)&key);
         Click(dlg, IDC_NETCFG_ALL);
         Click(dlg, IDOK);
         return true;
       }});
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"Hall", L"Line A", L"Old"}));
  EXPECT_EQ(afterRename, (std::vector<std::wstring>{L"Hall", L"Line B", L"Old"}));
  std::wstring seen;
  for (const std::wstring& s : answers.seen) seen += s + L"\n";
  EXPECT_NE(seen.find(L"Another preset already has this name."), std::wstring::npos) << seen;
  EXPECT_EQ(profile.GetKeyCount(L"Z4NetworkProfiles"), 2u);
  EXPECT_EQ(profile.GetString(L"Z4NetworkProfiles", L"Hall", nullptr), Pattern([](int i) { return i % 2 == 0; }));
  EXPECT_EQ(profile.GetString(L"Z4NetworkProfiles", L"Line B", nullptr), MaskWith({6}));
  EXPECT_EQ(profile.GetString(L"Z4Network", L"COM3ScanWhat", nullptr), Pattern([](int) { return true; }));
  std::filesystem::copy_file(m_path, std::filesystem::path(z4test::ScratchDir()) / "netcfg.INI",
                             std::filesystem::copy_options::overwrite_existing);
}

TEST_F(NetCfgDialog, FindAllChecksExactlyTheAnsweringAddressesNamed) {
  FakeNetwork net;
  net.names = {{3 * 2, "WELD-3   "}, {7 * 2 + 1, ""}, {200 * 2, "Cell 200"}};
  profile.WriteString(L"Z4Network", L"COM3ScanWhat", MaskWith({2, 100}).c_str());
  std::wstring busyCaption, mask;
  std::map<int, std::wstring> texts;
  Run({[&](HWND dlg) {
         Click(dlg, IDC_NETCFG_FIND);
         return true;
       },
       [&](HWND dlg) {
         std::wstring caption = CWnd::WindowText(GetDlgItem(dlg, IDC_NETCFG_FIND));
         if (caption != L"&Find all Z4") {
           busyCaption = caption;
           return false;
         }
         if (net.lastProbed != 511) return false;
         mask = TreeMask(dlg);
         std::vector<HTREEITEM> items = TreeItems(dlg);
         for (int i : {2, 6, 15, 400, 401}) texts[i] = ItemText(dlg, items[i - 2]);
         TreeView_EnsureVisible(Tree(dlg), items[0]);
         TreeView_EnsureVisible(Tree(dlg), items[4]);
         wintest::Pump(200);
         wintest::SavePng(wintest::CaptureWindow(dlg), z4test::BinaryPath("test-results/network-configuration.png"));
         Click(dlg, IDOK);
         return true;
       }},
      &net);
  EXPECT_EQ(busyCaption, L"&Cancel...");
  EXPECT_EQ(mask, MaskWith({6, 15, 400}));
  EXPECT_EQ(texts[2], L"001.0");
  EXPECT_EQ(texts[6], L"003.0: WELD-3");
  EXPECT_EQ(texts[15], L"007.1");
  EXPECT_EQ(texts[400], L"200.0: Cell 200");
  EXPECT_EQ(texts[401], L"200.1");
  EXPECT_EQ(profile.GetString(L"Z4Network", L"COM3ScanWhat", nullptr), MaskWith({6, 15, 400}));
}

TEST_F(NetCfgDialog, CancelDuringSearchStopsAfterThatAddressAndWritesNothing) {
  FakeNetwork net;
  net.slowIndex = 10;
  const std::wstring stored = MaskWith({20});
  profile.WriteString(L"Z4Network", L"COM3ScanWhat", stored.c_str());
  int probedAtCancel = 0;
  INT_PTR r = Run({[&](HWND dlg) {
                     Click(dlg, IDC_NETCFG_FIND);
                     return true;
                   },
                   [&](HWND dlg) {
                     if (net.lastProbed < 10) return false;
                     probedAtCancel = net.lastProbed;
                     Click(dlg, IDCANCEL);
                     return true;
                   }},
                  &net);
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_LE(net.lastProbed, probedAtCancel + 1);
  EXPECT_LT(net.lastProbed, 100);
  EXPECT_EQ(profile.GetString(L"Z4Network", L"COM3ScanWhat", nullptr), stored);
}

}  // namespace
