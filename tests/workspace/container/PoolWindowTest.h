#pragma once
// The workspace window in a plain test window under Xvfb, over the pools
// the independent pool writer made: closing it writes the pools, which the
// cases leave for the pool reader (pool_peer.py) with the tree it must find;
// the activity protocol's text and the tree read by labels.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/lists/ListHost.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "foundation/status/StatusTexts.h"
#include "foundation/texts/Texts.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/TreeReading.h"
#include "tests/workspace/files/Fixtures.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/files/win/StoreFile.h"

namespace pooltest {

inline std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

class CSilentPrompt : public IFilePrompt {
 public:
  int AskLoad(const FileErrorInfo&) override { return kFileErrorIgnore; }
  int AskSave(const FileErrorInfo&, const std::wstring&) override { return kFileErrorIgnore; }
  void Warn(const std::wstring&) override {}
};

class PoolWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = Wide(z4test::ScratchDir()) + L"\\edit_" +
               Wide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    CreateDirectoryW(m_folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(m_folder);
    m_profile.SetPath(m_folder + L"user.INI");
    ASSERT_TRUE(m_log.Open((m_folder + L"activity.log").c_str()));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"TreeEditFrame";
    wc.hInstance = GetModuleHandleW(nullptr);
    RegisterClassW(&wc);
    m_frame = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700,
                              nullptr, nullptr, wc.hInstance, nullptr);
    m_frameWnd.Attach(m_frame);
    m_paths = StorePaths::Defaults();
    FileErrorInfo e;
    ASSERT_TRUE(WriteStoreFile(m_paths.devicePool, Fixture("nested.bin"), false, e));
    ASSERT_TRUE(WriteStoreFile(m_paths.partPool, Fixture("parts_nested.bin"), false, e));
    Open();
  }
  // The window over the pool files as they are.
  void Open() {
    WorkspaceSetup setup;
    setup.paths = m_paths;
    setup.log = &m_log;
    setup.profile = &m_profile;
    setup.prompt = &m_prompt;
    setup.client = [] { return static_cast<CZ4ToolClient*>(nullptr); };
    Configure(setup);
    m_container = CreateWorkspaceContainer(&m_frameWnd, 59648, setup);
    ASSERT_NE(m_container, nullptr);
    m_container->MoveWindow(0, 0, 880, 650);
    wintest::Pump(50);
  }
  void TearDown() override {
    Close();
    SetReadOnlyMode(FALSE);
    lists::SetHost(lists::Host{});
    m_frameWnd.Detach();
    DestroyWindow(m_frame);
    z4::SetProgramFolderOverride(L"");
  }
  // What a fixture adds to the window's setup.
  virtual void Configure(WorkspaceSetup&) {}
  // Closing the window writes the pools.
  void Close() {
    if (m_container) m_container->DestroyWindow();
    m_container = nullptr;
  }
  // The written pool file and the tree the pool reader must find in it.
  void LeaveForPoolReader(const std::wstring& pool, const std::string& name, const std::string& json) {
    std::string out = z4test::BinaryPath("tests/workspace/container/out/" + name);
    ASSERT_TRUE(CopyFileW(pool.c_str(), Wide(out + ".bin").c_str(), FALSE));
    std::ofstream(out + ".json") << json;
  }

  HWND Tree() const { return m_container->Tree(); }
  HTREEITEM Find(const std::vector<std::wstring>& path) const { return treetest::Find(Tree(), path); }
  int Image(HTREEITEM h) const {
    TVITEMW it{};
    it.mask = TVIF_IMAGE;
    it.hItem = h;
    SendMessageW(Tree(), TVM_GETITEMW, 0, (LPARAM)&it);
    return it.iImage;
  }
  uint32_t StoreItem(HTREEITEM h) const {
    TVITEMW it{};
    it.mask = TVIF_PARAM;
    it.hItem = h;
    SendMessageW(Tree(), TVM_GETITEMW, 0, (LPARAM)&it);
    return (uint32_t)it.lParam;
  }
  std::string LogText() {
    m_log.Close();
    std::vector<uint8_t> raw;
    FileErrorInfo e;
    ReadWholeFile(m_folder + L"activity.log", raw, false, e, nullptr);
    m_log.Open((m_folder + L"activity.log").c_str());
    std::string narrow;
    for (uint8_t ch : raw)
      if (ch) narrow += char(ch);
    return narrow;
  }

  std::wstring m_folder;
  z4::CProfile m_profile;
  CLogFile m_log;
  CSilentPrompt m_prompt;
  StorePaths m_paths;
  HWND m_frame = nullptr;
  CWnd m_frameWnd;
  CWorkspaceContainer* m_container = nullptr;
};

}  // namespace pooltest
