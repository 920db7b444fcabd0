// Export (Ctrl+E) in the workspace window over the pools of the fixtures:
// the system's save dialog is answered in a folder of the test's own. The
// files written are left for independent readers (check_export.py: Python's
// html.parser and csv on the UTF-16 documents, the pool reader on the
// ".z4b" pool files, struct on the checked data files); here the dialog's
// offer, what the profile keeps, the enabling and a write that cannot land.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/workspace/container/FileDialogAnswer.h"
#include "tests/workspace/container/PoolWindowTest.h"

namespace {

using pooltest::PoolWindowTest;
using pooltest::Wide;
using Path = std::vector<std::wstring>;

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring LeftFolder() {
  return Wide(z4test::BinaryPath("tests/workspace/container/out/export/"));
}

class ExportCommand : public PoolWindowTest {
 protected:
  // The readers never see the files of an earlier run.
  static void SetUpTestSuite() {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((LeftFolder() + L"*.*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW((LeftFolder() + found.cFileName).c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  void SetUp() override {
    PoolWindowTest::SetUp();
    m_files = m_folder + L"exports";
    CreateDirectoryW(m_files.c_str(), nullptr);
    m_profile.WriteString(L"Setup", L"LastExportPath", m_files.c_str());
  }
  uint32_t Item(const Path& path) {
    HTREEITEM h = Find(path);
    EXPECT_NE(h, nullptr) << std::string(path.back().begin(), path.back().end());
    return h ? StoreItem(h) : kTreeItemNone;
  }
  bool Enabled(uint32_t item) {
    struct Probe : CCmdUI {
      bool on = false;
      void Enable(BOOL e) override { on = e; }
    } probe;
    probe.m_nID = CWorkspaceContainer::kExportCommand;
    EXPECT_TRUE(m_container->SelectItem(item));
    m_container->OnCmdMsg(CWorkspaceContainer::kExportCommand, int(CN_UPDATE_COMMAND_UI), &probe, nullptr);
    return probe.on;
  }
  // Export of the item with the save dialog answered by the file name.
  wintest::FileDialogSeen Export(uint32_t item, const std::wstring& name) {
    wintest::FileDialogSeen seen;
    EXPECT_TRUE(m_container->SelectItem(item));
    SetFocus(Tree());
    wintest::CFileDialogAnswer answer(name, seen);
    m_container->SendMessage(WM_COMMAND, CWorkspaceContainer::kExportCommand, 0);
    EXPECT_FALSE(seen.stuck) << "the save dialog did not take " << std::string(name.begin(), name.end());
    return seen;
  }
  // The file for the readers of check_export.py.
  void Leave(const std::wstring& name) {
    const std::wstring out = LeftFolder();
    CreateDirectoryW(out.c_str(), nullptr);
    EXPECT_TRUE(CopyFileW((m_files + L"\\" + name).c_str(), (out + name).c_str(), FALSE))
        << std::string(name.begin(), name.end());
  }

  std::wstring m_files;
};

TEST_F(ExportCommand, EachItemIsWrittenAsItsFileTypeWhereTheDialogWasAnswered) {
  struct Case {
    Path item;
    int type;  // the machine's file type asked for (1 pool file, 2 HTML, 3 text, 4 CSV); 0 another item
    const wchar_t* offered;
    const wchar_t* file;
  } cases[] = {
      {{L"Z4 pool", L"Cell 1"}, 1, L"Cell 1.Z4B", L"cell1.z4b"},
      {{L"Z4 pool", L"Cell 1"}, 2, L"Cell 1.Z4B", L"cell1.htm"},
      {{L"Z4 pool", L"Cell 1"}, 3, L"Cell 1.Z4B", L"cell1.txt"},
      {{L"Z4 pool", L"Cell 1"}, 4, L"Cell 1.Z4B", L"cell1.csv"},
      {{L"Z4 pool", L"Hall 7"}, 0, L"Hall 7.Z4B", L"hall7.z4b"},
      {{L"Part-Pool", L"Steel"}, 0, L"Steel.Z4B", L"steel.z4b"},
      {{L"Part-Pool", L"Root pass"}, 0, L"Root pass.Z4B", L"rootpass.z4b"},
      {{L"Gas list"}, 0, nullptr, L"gases.z4b"},
  };
  for (const Case& c : cases) {
    const std::string label(c.file, c.file + wcslen(c.file));
    // The machine's dialog starts at the file type of the last machine export.
    if (c.type) m_profile.WriteInt(L"Setup", L"StdFilterIndex", c.type);
    wintest::ModalResponder answers;
    answers.Queue(IDOK);  // taken only by a message, and none is due
    const wintest::FileDialogSeen seen = Export(Item(c.item), c.file);
    EXPECT_EQ(answers.Pending(), 1u) << label;
    EXPECT_EQ(seen.filterIndex, c.type ? c.type : 1) << label;
    if (c.offered) {
      EXPECT_EQ(seen.name, c.offered) << label;
    }
    const std::wstring path = m_files + L"\\" + c.file;
    ASSERT_TRUE(Exists(path)) << label;
    EXPECT_FALSE(Exists(path + L".tmp")) << label;
    EXPECT_TRUE(wintest::SamePath(m_profile.GetString(L"Setup", L"LastExportPath", L""), m_files)) << label;
    if (c.type) {
      EXPECT_EQ(m_profile.GetInt(L"Setup", L"StdFilterIndex", 0), c.type) << label;
    }
    Leave(c.file);
  }
  // Writing over an earlier export leaves no backup of it in the user's folder.
  m_profile.WriteInt(L"Setup", L"StdFilterIndex", 1);
  wintest::ModalResponder answers;
  answers.Queue(IDYES);  // the dialog's question about replacing the file
  Export(Item({L"Z4 pool", L"Cell 1"}), L"cell1.z4b");
  EXPECT_EQ(answers.Pending(), 0u);
  EXPECT_FALSE(Exists(m_files + L"\\cell1.bak"));
}

// A machine's name with the characters that HTML and CSV must escape, for
// the readers: the title and the sheet's cell give it back unchanged.
TEST_F(ExportCommand, ANameWithMarkupQuotesAndACommaReadsBackUnchanged) {
  const uint32_t machine = Item({L"Z4 pool", L"Hall 7", L"Line B", L"Cell 2"});
  ASSERT_TRUE(m_container->RenameItem(machine, L"A<b & \"c\", d"));
  for (auto [type, file] :
       {std::pair{2, L"escaped.htm"}, std::pair{3, L"escaped.txt"}, std::pair{4, L"escaped.csv"}}) {
    m_profile.WriteInt(L"Setup", L"StdFilterIndex", type);
    const wintest::FileDialogSeen seen = Export(machine, file);
    // The name offered is a valid file name.
    EXPECT_EQ(seen.name, L"A_b & _c_, d.Z4B");
    Leave(file);
  }
}

TEST_F(ExportCommand, AWriteThatCannotLandSaysSoAndLeavesTheOldFile) {
  const std::wstring path = m_files + L"\\locked.htm";
  const char old[] = "earlier export";
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(f, old, sizeof old - 1, &n, nullptr);
  // Held open without sharing by another program: the new file cannot take its place.
  m_profile.WriteInt(L"Setup", L"StdFilterIndex", 2);
  wintest::ModalResponder answers;
  answers.Queue(IDYES);  // replace the file
  answers.Queue(IDOK);   // the failure's message
  Export(Item({L"Z4 pool", L"Cell 1"}), L"locked.htm");
  CloseHandle(f);
  EXPECT_EQ(answers.Pending(), 0u);
  bool told = false;
  for (const std::wstring& text : answers.seen)
    told = told || text.find(L"Export failed!") != std::wstring::npos;
  EXPECT_TRUE(told);
  EXPECT_FALSE(Exists(path + L".tmp"));
  std::vector<uint8_t> bytes;
  FileErrorInfo e;
  ASSERT_TRUE(ReadWholeFile(path, bytes, false, e));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old);
}

TEST_F(ExportCommand, IsEnabledForMachinesPoolsPartsAndTheGasList) {
  const struct {
    Path item;
    bool enabled;
  } cases[] = {
      {{L"Z4 pool", L"Cell 1"}, true},
      {{L"Z4 pool", L"Hall 7"}, true},
      {{L"Z4 pool"}, true},
      {{L"Part-Pool", L"Steel"}, true},
      {{L"Part-Pool", L"Root pass"}, true},
      {{L"Gas list"}, true},
      {{L"Z4 pool", L"Cell 1", L"Group0"}, false},
      {{L"Recycle Bin"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Enabled(Item(c.item)), c.enabled) << std::string(c.item.back().begin(), c.item.back().end());
}

}  // namespace
