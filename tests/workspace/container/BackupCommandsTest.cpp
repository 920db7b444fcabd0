// The port menus' "V4o backup..." and "V4o restore..." against the real
// server (the packet switch with its server object, in this process) and the
// simulated machine on a COM port, with the program's archive writer and
// password. The system's save and open dialogs are answered in a folder of
// the test's own: the backup writes the archive there and remembers the
// folder; the archive restored over changed memory gives the machine back.
// Archives that are no backup of this program are refused before anything
// is sent, and a backup that cannot be written says so. While they work the
// status bar shows the port's percent of the receive or send, and the
// archive's writing or reading under the wait cursor.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/BackupDevice.h"
#include "app/backup/BackupPassword.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/FileDialogAnswer.h"
#include "tests/workspace/container/QuietPrompt.h"
#include "tests/workspace/container/StatusCatcher.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/MachineItems.h"

namespace {

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

std::wstring WinPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return Wide(path);
}

// The same file as the simulator (a Linux process) names it.
std::string UnixPath(const std::wstring& path) {
  std::string s(path.begin(), path.end());
  if (s.size() > 1 && s[1] == ':') s = s.substr(2);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool Same(std::wstring a, std::wstring b) {
  while (!a.empty() && a.back() == L'\\') a.pop_back();
  while (!b.empty() && b.back() == L'\\') b.pop_back();
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::string Hex256(const std::string& data) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : data) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

void PutSimBlock(int group, int block, const std::string& data) {
  z4sim::Ask("{\"cmd\": \"put\", \"group\": " + std::to_string(group) +
             ", \"block\": " + std::to_string(block) + ", \"data\": \"" + Hex256(data) + "\"}");
}

// The simulator's memory as a machine image file, and its extension block.
void DumpSimMemory(const std::wstring& folder, const std::wstring& stem) {
  const std::string reply =
      z4sim::Ask("{\"cmd\": \"image\", \"path\": \"" + UnixPath(folder + L"\\" + stem + L".image") + "\"}");
  EXPECT_NE(reply.find("true"), std::string::npos) << reply;
  WriteAll(folder + L"\\" + stem + L".extra", z4sim::GetBlock(8, 0x20));
}

bool SimWroteSomething() {
  return z4sim::Ask("{\"cmd\": \"log\"}").find("\"write\"") != std::string::npos;
}

using wintest::PumpUntil;

// The steady texts from `first` on that hold the words, each with its
// percent after them: every percent higher than the one before; how many
// there were.
size_t RisingPercents(size_t first, const std::wstring& words) {
  size_t count = 0;
  int last = -1;
  for (size_t i = first; i < g_steadyTexts.size(); ++i) {
    const std::wstring& text = g_steadyTexts[i].text;
    const size_t at = text.find(words);
    int percent = -1;
    if (at == std::wstring::npos || swscanf(text.c_str() + at + words.size(), L"%d%% done", &percent) != 1)
      continue;
    EXPECT_GT(percent, last) << std::string(text.begin(), text.end());
    EXPECT_LE(percent, 100);
    last = percent;
    ++count;
  }
  return count;
}

// Where the steady text stands from `first` on; npos when it never came.
size_t SteadyAt(size_t first, const std::wstring& text) {
  for (size_t i = first; i < g_steadyTexts.size(); ++i)
    if (g_steadyTexts[i].text == text) return i;
  return std::wstring::npos;
}

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

class BackupCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    pipe = L"\\\\.\\Pipe\\Z4BK_" + std::to_wstring(GetCurrentProcessId()) + L"_";
    const std::string scratch = z4test::ScratchDir();
    folder = WinPath(scratch + "/program");
    files = WinPath(scratch + "/files");
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(files.c_str(), nullptr);
    z4::SetProgramFolderOverride(folder + L"\\");
    profile.SetPath(folder + L"\\user.INI");
    // Only the simulator's port is opened.
    for (unsigned n = 1; n < 100; ++n)
      profile.WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), n == com ? 41 : 40);
    // The dialogs open in the test's own folder.
    profile.WriteString(L"Setup", L"LastLangSavePath", files.c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"BackupCommandsFrame";
    RegisterClassW(&wc);
    frame = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 600,
                            nullptr, nullptr, nullptr, nullptr);
    wrapper.Attach(frame);
    log.Open((folder + L"\\activity.log").c_str());
  }
  void TearDown() override {
    if (!com) return;
    if (container) container->DestroyWindow();
    if (status) {
      SetStatusTarget(nullptr);
      DestroyWindow(status);
    }
    wrapper.Detach();
    DestroyWindow(frame);
    CZ4ToolClient::DestroyGlobal();
    server.reset();
    z4::SetProgramFolderOverride(L"");
    log.Close();
  }
  // The server, the client, the window as the program sets it up for
  // backups, and the simulator's machine once the port's scan received it.
  uint32_t OpenWithMachine() {
    SwitchOptions o;
    o.pipeName = pipe;
    o.port = 0;
    o.tcpAddress = htonl(INADDR_LOOPBACK);
    o.firewallEntries = false;
    o.serverObject = MakeObject;
    server = std::make_unique<CNetSwitch>(o);
    SetServerPipeName(pipe.c_str());
    if (!server->Started()) return kTreeItemNone;
    new CZ4ToolClient;
    WorkspaceSetup setup;
    setup.profile = &profile;
    setup.prompt = &prompt;
    setup.log = &log;
    setup.backupPassword = [] { return GetBackupPassword(); };
    setup.writeBackup = [](const wchar_t* file, const uint8_t* image) {
      return WriteBackupArchive(file, image);
    };
    container = CreateWorkspaceContainer(&wrapper, 59648, setup);
    if (!container) return kTreeItemNone;
    uint32_t machine = kTreeItemNone;
    int rescans = 0;
    PumpUntil(
        [&] {
          machine = Machine();
          // A first opening of the port that found no machine is scanned again, as F5 would.
          CWorkspaceModel& m = container->Model();
          const uint32_t port = m.FindPort(0xFFFFFFFF, 0, com);
          if (machine == kTreeItemNone && rescans < 3 && port != kTreeItemNone && m.Children(port).empty() &&
              IsWindowEnabled(container->m_hWnd) && container->ScanPort(port, false))
            ++rescans;
          return machine != kTreeItemNone;
        },
        180000);
    return machine;
  }
  // The port's machine when neither busy nor still to be read.
  uint32_t Machine() const {
    CWorkspaceModel& m = container->Model();
    const uint32_t port = m.FindPort(0xFFFFFFFF, 0, com);
    if (port == kTreeItemNone) return kTreeItemNone;
    for (uint32_t c : m.Children(port)) {
      const uint32_t f = m.Flags(c);
      if (itemflags::KindOf(f) == itemflags::kDevice && !(f & (itemflags::kBusy | itemflags::kNotCurrent)))
        return c;
    }
    return kTreeItemNone;
  }
  size_t LogLines(const std::wstring& part) {
    size_t count = 0;
    CString line;
    for (DWORD n = 0; log.File().ReadLineAt(n, line); ++n)
      if (std::wstring(line.GetString()).find(part) != std::wstring::npos) ++count;
    return count;
  }
  // Runs the command on the machine with the file dialog answered by name.
  wintest::FileDialogSeen Run(uint32_t machine, UINT command, const std::wstring& name) {
    wintest::FileDialogSeen seen;
    EXPECT_TRUE(container->SelectItem(machine));
    wintest::CFileDialogAnswer answer(name, seen);
    container->SendMessage(WM_COMMAND, command, 0);
    EXPECT_FALSE(seen.stuck) << "the file dialog did not take " << std::string(name.begin(), name.end());
    return seen;
  }

  unsigned com = 0;
  std::wstring pipe, folder, files;
  CLogFile log;
  std::unique_ptr<CNetSwitch> server;
  z4::CProfile profile;
  CQuietPrompt prompt;
  HWND frame = nullptr;
  HWND status = nullptr;
  CWnd wrapper;
  CWorkspaceContainer* container = nullptr;
};

// The slots of the simulated machine's parts (group, block).
std::vector<std::pair<int, int>> UsedParts() {
  std::vector<std::pair<int, int>> parts;
  for (int g = 0; g < 4; ++g) {
    const std::string header = z4sim::GetBlock(g, 0x20);
    for (int n = 1; n < 32 && header.size() == 256; ++n)
      if (header[96 + n] & 0x80) parts.push_back({g, 0x20 + n});
  }
  return parts;
}

}  // namespace

TEST_F(BackupCommands, TheArchiveHoldsTheMachineAndRestoresItOverChangedMemory) {
  // Every part of the machine a record it takes back (the simulator's own
  // random bytes hold materials no machine has).
  const std::vector<std::pair<int, int>> parts = UsedParts();
  ASSERT_GE(parts.size(), 4u);
  const std::string valid = z4sim::GetBlock(parts[0].first, parts[0].second);
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string record = valid;
    record[176] = char('A' + i % 26);  // a name of its own
    PutSimBlock(parts[i].first, parts[i].second, record);
  }
  uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  ASSERT_TRUE(container->CanBackUp(machine));
  const std::wstring label = container->Model().Label(machine);

  // A first backup and restore leave the machine as the program writes a
  // machine (values brought into their ranges, the headers' marks).
  status = MakeStatusTarget();
  const std::wstring settled = files + L"\\settled.z4b";
  wintest::FileDialogSeen save = Run(machine, CWorkspaceContainer::kBackupCommand, L"settled.z4b");
  // The remembered folder, and the machine's name as the file's.
  EXPECT_TRUE(Same(save.folder, files)) << std::string(save.folder.begin(), save.folder.end());
  EXPECT_EQ(save.name, label + L".Z4B");
  ASSERT_TRUE(PumpUntil(
      [&] { return LogLines(L"0049 - Received V4o backup <") == 1 && Machine() != kTreeItemNone; }, 240000));
  ASSERT_TRUE(Exists(settled));
  EXPECT_FALSE(Exists(settled + L".new"));
  EXPECT_TRUE(Same(profile.GetString(L"Setup", L"LastLangSavePath", L""), files));
  // The receive's percent, then the archive written under the wait cursor,
  // then "Ready".
  EXPECT_GT(RisingPercents(0, L"Receiving... "), 0u);
  const size_t writing = SteadyAt(0, L"Writing the backup archive... 0% done");
  ASSERT_NE(writing, std::wstring::npos);
  EXPECT_TRUE(g_steadyTexts[writing].waiting);
  EXPECT_EQ(RisingPercents(writing, L"Receiving... "), 0u);
  ASSERT_EQ(writing + 2, g_steadyTexts.size());
  EXPECT_EQ(g_steadyTexts.back().text, L"Ready");

  g_steadyTexts.clear();
  wintest::FileDialogSeen open = Run(Machine(), CWorkspaceContainer::kRestoreCommand, L"settled.z4b");
  EXPECT_TRUE(Same(open.folder, files));
  ASSERT_TRUE(PumpUntil(
      [&] { return LogLines(L"0050 - Restored V4o from backup <") == 1 && Machine() != kTreeItemNone; },
      240000));
  // The archive read under the wait cursor, "Ready", then the send's percent
  // and "Ready".
  const size_t reading = SteadyAt(0, L"Reading the backup archive... 0% done");
  ASSERT_NE(reading, std::wstring::npos);
  EXPECT_TRUE(g_steadyTexts[reading].waiting);
  ASSERT_GT(g_steadyTexts.size(), reading + 1);
  EXPECT_EQ(g_steadyTexts[reading + 1].text, L"Ready");
  EXPECT_GT(RisingPercents(reading, L"Sending... "), 0u);
  EXPECT_EQ(g_steadyTexts.back().text, L"Ready");

  // The backup the machine is then restored from.
  const std::wstring archive = files + L"\\machine.z4b";
  Run(Machine(), CWorkspaceContainer::kBackupCommand, L"machine.z4b");
  ASSERT_TRUE(PumpUntil(
      [&] { return LogLines(L"0049 - Received V4o backup <") == 2 && Machine() != kTreeItemNone; }, 240000));
  ASSERT_TRUE(Exists(archive));
  // For the check by Info-ZIP: the archive and the memory it was made of.
  const std::wstring out = WinPath(z4test::BinaryPath("test-results/workspace_backup"));
  CreateDirectoryW(out.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(archive.c_str(), (out + L"\\machine.z4b").c_str(), FALSE));
  DumpSimMemory(out, L"machine");
  std::vector<std::string> original;
  for (const auto& p : parts) original.push_back(z4sim::GetBlock(p.first, p.second));
  const std::string extension = z4sim::GetBlock(8, 0x20);
  const std::string header = z4sim::GetBlock(2, 0x20);

  // Other memory behind the program's back: parts, a group's name and the
  // extension block.
  for (size_t i = 0; i < parts.size(); i += 2)
    PutSimBlock(parts[i].first, parts[i].second, std::string(256, 'Z'));
  std::string renamed = header;
  renamed.replace(129, 7, "CHANGED");
  PutSimBlock(2, 0x20, renamed);
  PutSimBlock(8, 0x20, std::string(256, '\x11'));

  Run(Machine(), CWorkspaceContainer::kRestoreCommand, L"machine.z4b");
  ASSERT_TRUE(PumpUntil(
      [&] { return LogLines(L"0050 - Restored V4o from backup <") == 2 && Machine() != kTreeItemNone; },
      240000));
  for (size_t i = 0; i < parts.size(); ++i)
    EXPECT_EQ(z4sim::GetBlock(parts[i].first, parts[i].second), original[i])
        << "group " << parts[i].first << " block " << parts[i].second;
  EXPECT_EQ(z4sim::GetBlock(2, 0x20), header);
  EXPECT_EQ(z4sim::GetBlock(8, 0x20), extension);
  DumpSimMemory(out, L"restored");
}

TEST_F(BackupCommands, ArchivesOfOtherKindsAreRefusedAndAFailedWriteIsReported) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  const std::string fixtures = z4test::BinaryPath("tests/workspace/files/fixtures/backups/");
  struct Case {
    const char* archive;
    const wchar_t* text;
  } cases[] = {
      {"unencrypted", L"Invalid file!"},
      {"otherpassword", L"Invalid file!"},
      {"cachesize", L"Invalid file size!"},
  };
  for (const Case& c : cases) {
    const std::wstring name = Wide(c.archive) + L".z4b";
    ASSERT_TRUE(
        CopyFileW(WinPath(fixtures + c.archive + ".z4b").c_str(), (files + L"\\" + name).c_str(), FALSE))
        << c.archive;
    z4sim::Ask("{\"cmd\": \"clear\"}");
    wintest::ModalResponder answers;
    answers.Queue(IDOK);
    Run(machine, CWorkspaceContainer::kRestoreCommand, name);
    ASSERT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }, 20000)) << c.archive;
    ASSERT_EQ(answers.seen.size(), 1u) << c.archive;
    EXPECT_NE(answers.seen[0].find(c.text), std::wstring::npos) << c.archive;
    // Nothing was sent: the node is the one it was, and the machine got no block.
    wintest::Pump(500);
    EXPECT_EQ(Machine(), machine) << c.archive;
    EXPECT_FALSE(SimWroteSomething()) << c.archive;
  }
  EXPECT_EQ(LogLines(L"0050 - "), 0u);

  // The archive's place is taken by a folder once the machine is being read.
  const std::wstring taken = files + L"\\taken.z4b";
  const size_t received = LogLines(L"0037 - Received Z4 <");
  wintest::ModalResponder answers;
  answers.Queue(IDOK);
  Run(machine, CWorkspaceContainer::kBackupCommand, L"taken.z4b");
  ASSERT_TRUE(CreateDirectoryW(taken.c_str(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return answers.Pending() == 0 && Machine() != kTreeItemNone; }, 240000));
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_NE(answers.seen[0].find(L"Backup failed:\nFile write error"), std::wstring::npos)
      << std::string(answers.seen[0].begin(), answers.seen[0].end());
  EXPECT_EQ(LogLines(L"0049 - Received V4o backup <"), 0u);
  EXPECT_EQ(LogLines(L"0037 - Received Z4 <"), received + 1);
  EXPECT_EQ(LogLines(L" was not written to " + taken), 1u);
  EXPECT_FALSE(Exists(taken + L".new"));
}
