// Import (Ctrl+I) in the workspace window over the pools of the fixtures:
// the system's open dialog is answered with files import_fixtures.py wrote
// from the formats' tables, and a file is dropped on the tree as the shell
// drops it. The pools written at the end are left for the independent pool
// reader; a file refused leaves the tree and every pool file as it was.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/workspace/container/FileDialogAnswer.h"
#include "tests/workspace/container/PoolWindowTest.h"

namespace {

using pooltest::PoolWindowTest;
using pooltest::Wide;
using Path = std::vector<std::wstring>;

std::vector<uint8_t> Bytes(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  FileErrorInfo e;
  ReadWholeFile(path, bytes, false, e);
  return bytes;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Told(const wintest::ModalResponder& answers, const std::wstring& part) {
  for (const std::wstring& text : answers.seen)
    if (text.find(part) != std::wstring::npos) return true;
  return false;
}

class ImportCommand : public PoolWindowTest {
 protected:
  void SetUp() override {
    PoolWindowTest::SetUp();
    m_files = m_folder + L"To import";  // a blank in the folder's name
    CreateDirectoryW(m_files.c_str(), nullptr);
    const std::wstring fixtures = Wide(z4test::BinaryPath("tests/workspace/files/fixtures/imports/"));
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((fixtures + L"*").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        CopyFileW((fixtures + found.cFileName).c_str(), (m_files + L"\\" + found.cFileName).c_str(), FALSE);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    m_profile.WriteString(L"Setup", L"LastImportPath", m_files.c_str());
  }
  // Import with the open dialog answered by the names (one, or several quoted).
  wintest::FileDialogSeen Import(const std::wstring& names) {
    wintest::FileDialogSeen seen;
    SetFocus(Tree());
    wintest::CFileDialogAnswer answer(names, seen);
    m_container->SendMessage(WM_COMMAND, CWorkspaceContainer::kImportCommand, 0);
    EXPECT_FALSE(seen.stuck) << std::string(names.begin(), names.end());
    CloseEditor();
    return seen;
  }
  // The label editor a new folder or a clashing name opens, closed as it is.
  void CloseEditor() {
    wintest::Pump(30);
    SendMessageW(Tree(), TVM_ENDEDITLABELNOW, FALSE, 0);
    wintest::Pump(30);
  }
  // A file dropped from the shell onto the tree.
  void Drop(const std::wstring& path) {
    const size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    memcpy(reinterpret_cast<uint8_t*>(files) + sizeof(DROPFILES), path.c_str(),
           path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(Tree(), WM_DROPFILES, (WPARAM)memory, 0);
    CloseEditor();
  }
  struct Snapshot {
    std::vector<uint8_t> devices, parts, gases;
    UINT items;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() {
    return {Bytes(m_paths.devicePool), Bytes(m_paths.partPool), Bytes(m_paths.gasTable),
            UINT(SendMessageW(Tree(), TVM_GETCOUNT, 0, 0))};
  }

  std::wstring m_files;
};

TEST_F(ImportCommand, EveryKindGoesIntoItsPoolAndThePoolsReadBack) {
  const struct {
    const wchar_t* file;
    Path found;
  } cases[] = {
      {L"machine_33024.z4b", {L"Z4 pool", L"Imported 1", L"Group1", L"03: Imported G1P3"}},
      {L"machine_33284.z4b", {L"Z4 pool", L"Imported 2"}},
      {L"part.z4b", {L"Part-Pool", L"Imported part"}},
      {L"gases.z4b", {L"Gas list", L"Ar+O", L"Mix 4"}},
      {L"devices.z4b", {L"Z4 pool", L"devices", L"Line", L"Pool B"}},
      {L"exported.z4b", {L"Z4 pool", L"exported", L"Exported", L"Alarm message(s)"}},
      {L"parts.z4b", {L"Part-Pool", L"parts", L"Thin", L"Deep"}},
      {L"Z4Pool.bin", {L"Z4 pool", L"Z4Pool", L"Old B"}},
      {L"PartPool.bin", {L"Part-Pool", L"PartPool", L"Old part 2"}},
  };
  // All of them chosen together in the dialog, in this order.
  std::wstring names;
  for (const auto& c : cases) names += std::wstring(L"\"") + c.file + L"\" ";
  m_profile.WriteInt(L"Setup", L"BinaryFilterIndex", 1);
  {
    wintest::ModalResponder answers;
    const wintest::FileDialogSeen seen = Import(names);
    EXPECT_TRUE(answers.seen.empty()) << "a message came";
    EXPECT_EQ(seen.filterIndex, 1);
  }
  for (const auto& c : cases)
    EXPECT_NE(Find(c.found), nullptr) << std::string(c.file, c.file + wcslen(c.file));
  EXPECT_TRUE(wintest::SamePath(m_profile.GetString(L"Setup", L"LastImportPath", L""), m_files));
  EXPECT_EQ(m_profile.GetInt(L"Setup", L"BinaryFilterIndex", 0), 1);
  // A gas of a code no default gas has stands on its own.
  EXPECT_NE(Find({L"Gas list", L"Special"}), nullptr);
  // The same pool file again gets a folder of its own.
  Import(L"devices.z4b");
  EXPECT_NE(Find({L"Z4 pool", L"devices_", L"Pool A"}), nullptr);
  Close();
  const std::string cell1 =
      R"({"machine": "Cell 1", "banks": 1, "parts": [[0, 0, 1, "Cell 1 G0P1"], [0, 0, 5, "Cell 1 G0P5"], )"
      R"([0, 2, 31, "Cell 1 G2P31"]], "alarms": 2, "measures": 0})";
  const std::string poolA =
      R"({"folder": "%s", "items": [{"machine": "Pool A", "banks": 1, "parts": [[0, 0, 2, "Pool A G0P2"]], )"
      R"("alarms": 0, "measures": 0}, {"folder": "Line", "items": [{"machine": "Pool B", "banks": 1, )"
      R"("parts": [], "alarms": 0, "measures": 0}]}]})";
  auto named = [&](const std::string& name) {
    std::string s = poolA;
    return s.replace(s.find("%s"), 2, name);
  };
  LeaveForPoolReader(
      m_paths.devicePool, "imported_devices",
      "[" + cell1 +
          R"(, {"folder": "Hall 7", "items": [{"folder": "Line B", "items": [{"machine": "Cell 2", "banks": 1, )"
          R"("parts": [[0, 1, 2, "Cell 2 G1P2"]], "alarms": 0, "measures": 0}]}]}, {"folder": "Empty", "items": []}, )"
          R"({"machine": "Imported 1", "banks": 1, "parts": [[0, 0, 1, "Imported G0P1"], [0, 1, 3, "Imported G1P3"]], )"
          R"("alarms": 0, "measures": 0}, {"machine": "Imported 2", "banks": 1, "parts": [[0, 0, 4, "Imported G0P4"]], )"
          R"("alarms": 0, "measures": 0}, )" +
          named("devices") +
          R"(, {"folder": "exported", "items": [{"machine": "Exported", "banks": 1, )"
          R"("parts": [[0, 0, 1, "Exported G0P1"]], "alarms": 1, "measures": 0}]}, )"
          R"({"folder": "Z4Pool", "items": [{"machine": "Old A", "banks": 1, "parts": [[0, 0, 1, "Old A G0P1"]], )"
          R"("alarms": 0, "measures": 0}, {"machine": "Old B", "banks": 1, "parts": [], "alarms": 0, "measures": 0}]}, )" +
          named("devices_") + "]");
  LeaveForPoolReader(
      m_paths.partPool, "imported_parts",
      R"([{"part": "Root pass"}, {"folder": "Steel", "items": [{"part": "Fill"}, {"folder": "Thin", )"
      R"("items": [{"part": "Cap"}]}]}, {"part": "Imported part"}, {"folder": "parts", "items": )"
      R"([{"part": "Pool part"}, {"folder": "Thin", "items": [{"part": "Deep"}]}]}, )"
      R"({"folder": "PartPool", "items": [{"part": "Old part 0"}, {"part": "Old part 1"}, )"
      R"({"part": "Old part 2"}]}])");
}

// The native table (ImportKindsTest.cpp) holds every refusal; here each
// path of a refusal through the window.
TEST_F(ImportCommand, ABadFileIsRefusedWithItsReasonAndChangesNothing) {
  const struct {
    const wchar_t* file;
    const wchar_t* reason;
  } cases[] = {
      {L"bad_sum.z4b", L"byte sum"},
      {L"bad_digest.z4b", L"digest"},
      {L"truncated.z4b", L"incomplete"},
      {L"bad_size.z4b", L"Invalid file size!"},
      {L"gas_count.z4b", L"more entries than the file holds"},
      {L"mixed.z4b", L"machines and parts together"},
      {L"empty.z4b", L"nothing to import"},
      {L"backup.z4b", L"backup archive"},
      {L"qdata.db", L"converter"},
      {L"QDATA.DB", L"converter"},
  };
  // Beside the database, files of the converter's names that the user keeps.
  MoveFileW((m_files + L"\\qdata.db").c_str(), (m_files + L"\\QDATA.DB").c_str());
  CreateDirectoryW((m_files + L"\\Old Data").c_str(), nullptr);
  CopyFileW((m_files + L"\\QDATA.DB").c_str(), (m_files + L"\\Old Data\\qdata.db").c_str(), FALSE);
  for (const wchar_t* kept : {L"PartPool.Z4B", L"Z4Pool.Z4B", L"GASPool.Z4B", L"MATPool.Z4B"})
    CopyFileW((m_files + L"\\parts.z4b").c_str(), (m_files + L"\\Old Data\\" + kept).c_str(), FALSE);
  const Snapshot before = Take();
  for (const auto& c : cases) {
    const std::string label(c.file, c.file + wcslen(c.file));
    wintest::ModalResponder answers;
    answers.Queue(IDOK);
    // Dropped on the tree; the database also chosen in the dialog.
    if (wcscmp(c.file, L"qdata.db") == 0) {
      Import(L"Old Data\\qdata.db");
      EXPECT_TRUE(Told(answers, L"Import failed!")) << label;
      answers.Queue(IDOK);
    }
    Drop(m_files + L"\\" + (wcscmp(c.file, L"qdata.db") == 0 ? L"Old Data\\qdata.db" : c.file));
    EXPECT_EQ(answers.Pending(), 0u) << label;
    EXPECT_TRUE(Told(answers, L"Import failed!")) << label;
    EXPECT_TRUE(Told(answers, c.reason)) << label;
    EXPECT_TRUE(Take() == before) << label;
  }
  for (const wchar_t* kept : {L"PartPool.Z4B", L"Z4Pool.Z4B", L"GASPool.Z4B", L"MATPool.Z4B", L"qdata.db"})
    EXPECT_TRUE(Exists(m_files + L"\\Old Data\\" + kept)) << std::string(kept, kept + wcslen(kept));
  EXPECT_FALSE(Exists(m_files + L"\\Old Data\\Z4G_IMP.EXE"));
  EXPECT_FALSE(Exists(m_files + L"\\Z4G_IMP.EXE"));
}

TEST_F(ImportCommand, SeveralFilesStopAtTheFirstThatFails) {
  wintest::ModalResponder answers;
  answers.Queue(IDOK);
  Import(L"\"part.z4b\" \"bad_sum.z4b\" \"parts.z4b\"");
  EXPECT_TRUE(Told(answers, L"Import failed!"));
  EXPECT_NE(Find({L"Part-Pool", L"Imported part"}), nullptr);
  EXPECT_EQ(Find({L"Part-Pool", L"parts"}), nullptr);
  EXPECT_TRUE(wintest::SamePath(m_profile.GetString(L"Setup", L"LastImportPath", L""), m_files));
}

TEST_F(ImportCommand, AFileDroppedOnTheTreeIsImported) {
  Drop(m_files + L"\\parts.z4b");
  EXPECT_NE(Find({L"Part-Pool", L"parts", L"Pool part"}), nullptr);
  Drop(m_files + L"\\machine_33024.z4b");
  EXPECT_NE(Find({L"Z4 pool", L"Imported 1"}), nullptr);
}

TEST_F(ImportCommand, InReadOnlyModeNothingHappens) {
  SetReadOnlyMode(TRUE);
  struct Probe : CCmdUI {
    bool on = true;
    void Enable(BOOL e) override { on = e; }
  } probe;
  probe.m_nID = CWorkspaceContainer::kImportCommand;
  m_container->OnCmdMsg(CWorkspaceContainer::kImportCommand, int(CN_UPDATE_COMMAND_UI), &probe, nullptr);
  EXPECT_FALSE(probe.on);
  const Snapshot before = Take();
  // No dialog opens: the answer waits in vain and gives up.
  wintest::FileDialogSeen seen;
  {
    wintest::CFileDialogAnswer answer(L"part.z4b", seen);
    m_container->SendMessage(WM_COMMAND, CWorkspaceContainer::kImportCommand, 0);
    Drop(m_files + L"\\part.z4b");
  }
  EXPECT_TRUE(seen.name.empty());
  EXPECT_TRUE(Take() == before);
}

TEST_F(ImportCommand, APoolWhoseFileDidNotLoadTellsThatTheImportIsNotSaved) {
  // The device pool's file is damaged: the window keeps it as it is on disk.
  Close();
  const std::vector<uint8_t> damaged = Fixture("flipped.bin");
  FileErrorInfo e;
  ASSERT_TRUE(WriteStoreFile(m_paths.devicePool, damaged, false, e));
  Open();
  {
    wintest::ModalResponder answers;
    answers.Queue(IDOK);
    Drop(m_files + L"\\machine_33024.z4b");
    EXPECT_EQ(answers.Pending(), 0u);
    EXPECT_TRUE(Told(answers, L"this change is not saved"));
  }
  EXPECT_NE(Find({L"Z4 pool", L"Imported 1"}), nullptr);
  // The part pool loaded: an import there is saved without a word.
  {
    wintest::ModalResponder answers;
    Drop(m_files + L"\\part.z4b");
    EXPECT_TRUE(answers.seen.empty());
  }
  Close();
  EXPECT_EQ(Bytes(m_paths.devicePool), damaged);
}

}  // namespace
