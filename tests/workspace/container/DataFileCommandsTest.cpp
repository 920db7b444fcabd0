// "Send V4o data file..." and "Update V4ar Firmware..." against the real
// server (the packet switch with its server object, in this process) and the
// simulated V4ar (model 55) on a COM port, with the program's password
// settings. The files are made by Info-ZIP (datafile_fixtures.py); the open
// dialog is answered in a folder of the test's own; what the machine got is
// read back from the simulator block by block. Files that do not fit are
// refused with their message and nothing is sent, and a password that is
// not set is named. The dialogs' hooks decide, given the dialog's own
// notification for a file typed into it, as a table.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/MachinePasswords.h"
#include "devicelink/client/Z4ToolClient.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "resources/ids/datafiles.h"
#include "server/switch/NetSwitch.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/FileDialogAnswer.h"
#include "tests/workspace/container/QuietPrompt.h"
#include "workspace/container/DataFileDialogs.h"
#include "workspace/container/WorkspaceContainer.h"

namespace {

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

std::wstring WinPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return Wide(path);
}

std::string UnixPath(const std::wstring& path) {
  std::string s(path.begin(), path.end());
  if (s.size() > 1 && s[1] == ':') s = s.substr(2);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string FixtureDir() {
  return z4test::BinaryPath("tests/workspace/files/fixtures/datafiles/");
}

std::vector<uint8_t> ReadAll(const std::wstring& path) {
  std::ifstream f(UnixPath(path), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Fixture(const std::string& name) {
  return ReadAll(WinPath(FixtureDir() + name));
}

// The test passwords the fixtures were made with: Orbit data, V4ar data, firmware.
std::vector<std::string> FixturePasswords() {
  std::ifstream f(FixtureDir() + "passwords.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  return lines;
}

void ForgetPasswords() {
  for (MachinePassword p :
       {MachinePassword::kOrbitData, MachinePassword::kV4arData, MachinePassword::kFirmware})
    SetMachinePassword(p, "");
}

using wintest::PumpUntil;

size_t SimWrites() {
  const std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  size_t n = 0;
  for (size_t p = log.find("\"write\""); p != std::string::npos; p = log.find("\"write\"", p + 1)) ++n;
  return n;
}

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

class DataFileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    com = z4sim::ComNumber();
    if (!com) GTEST_SKIP() << "not run with the simulator";
    pipe = L"\\\\.\\Pipe\\Z4DF_" + std::to_wstring(GetCurrentProcessId()) + L"_";
    const std::string scratch = z4test::ScratchDir();
    folder = WinPath(scratch + "/program");
    files = WinPath(scratch + "/files");
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(files.c_str(), nullptr);
    z4::SetProgramFolderOverride(folder + L"\\");
    profile.SetPath(folder + L"\\user.INI");
    for (unsigned n = 1; n < 100; ++n)
      profile.WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), n == com ? 41 : 40);
    profile.WriteString(L"Setup", L"LastLangSavePath", files.c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"DataFileCommandsFrame";
    RegisterClassW(&wc);
    frame = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 600,
                            nullptr, nullptr, nullptr, nullptr);
    wrapper.Attach(frame);
    log.Open((folder + L"\\activity.log").c_str());
    ForgetPasswords();
  }
  void TearDown() override {
    if (!com) return;
    ForgetPasswords();
    if (container) container->DestroyWindow();
    wrapper.Detach();
    DestroyWindow(frame);
    CZ4ToolClient::DestroyGlobal();
    server.reset();
    z4::SetProgramFolderOverride(L"");
    log.Close();
  }
  // The simulated machine made a V4ar of model 55, then the server, the
  // client and the window as the program sets them up.
  uint32_t OpenWithMachine() {
    std::string ident = z4sim::GetBlock(0, 24);
    ident[128] = '7';
    std::string hex;
    for (unsigned char c : ident) {
      static const char d[] = "0123456789abcdef";
      hex += d[c >> 4], hex += d[c & 15];
    }
    z4sim::Ask("{\"cmd\": \"put\", \"group\": 0, \"block\": 24, \"data\": \"" + hex + "\"}");
    if (!OpenWindow()) return kTreeItemNone;
    uint32_t machine = kTreeItemNone;
    int rescans = 0;
    PumpUntil(
        [&] {
          machine = Machine(true);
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
  bool OpenWindow() {
    SwitchOptions o;
    o.pipeName = pipe;
    o.port = 0;
    o.tcpAddress = htonl(INADDR_LOOPBACK);
    o.firewallEntries = false;
    o.serverObject = MakeObject;
    server = std::make_unique<CNetSwitch>(o);
    SetServerPipeName(pipe.c_str());
    if (!server->Started()) return false;
    new CZ4ToolClient;
    WorkspaceSetup setup;
    setup.profile = &profile;
    setup.prompt = &prompt;
    setup.log = &log;
    setup.dataPassword = [](datafiles::Password p) { return GetDataFilePassword(p); };
    container = CreateWorkspaceContainer(&wrapper, 59648, setup);
    return container != nullptr;
  }
  // The port's machine when no transfer runs for it (received: and current).
  uint32_t Machine(bool received = false) const {
    CWorkspaceModel& m = container->Model();
    const uint32_t port = m.FindPort(0xFFFFFFFF, 0, com);
    if (port == kTreeItemNone) return kTreeItemNone;
    for (uint32_t c : m.Children(port)) {
      const uint32_t f = m.Flags(c);
      if (itemflags::KindOf(f) == itemflags::kDevice && !(f & itemflags::kBusy) &&
          !(received && (f & itemflags::kNotCurrent)))
        return c;
    }
    return kTreeItemNone;
  }
  void Place(const std::string& name) {
    ASSERT_TRUE(CopyFileW(WinPath(FixtureDir() + name).c_str(), (files + L"\\" + Wide(name)).c_str(), FALSE))
        << name;
  }
  wintest::FileDialogSeen Run(uint32_t machine, UINT command, const std::string& name) {
    wintest::FileDialogSeen seen;
    EXPECT_TRUE(container->SelectItem(machine));
    wintest::CFileDialogAnswer answer(Wide(name), seen);
    container->SendMessage(WM_COMMAND, command, 0);
    EXPECT_FALSE(seen.stuck) << "the file dialog did not take " << name;
    return seen;
  }
  // The blocks the simulator holds from page and slot on.
  std::vector<uint8_t> Dump(int page, int slot, int count) {
    const std::wstring path = files + L"\\dump.bin";
    DeleteFileW(path.c_str());
    z4sim::Ask("{\"cmd\": \"dump\", \"page\": " + std::to_string(page) +
               ", \"slot\": " + std::to_string(slot) + ", \"count\": " + std::to_string(count) +
               ", \"path\": \"" + UnixPath(path) + "\"}");
    return ReadAll(path);
  }

  unsigned com = 0;
  std::wstring pipe, folder, files;
  CLogFile log;
  std::unique_ptr<CNetSwitch> server;
  z4::CProfile profile;
  CQuietPrompt prompt;
  HWND frame = nullptr;
  CWnd wrapper;
  CWorkspaceContainer* container = nullptr;
};

constexpr size_t kBlock = 256;

TEST_F(DataFileCommands, ADataFileAndAFirmwareUpdateReachTheMachineByteForByte) {
  uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  ASSERT_TRUE(container->CanSendDataFile(machine));
  ASSERT_TRUE(container->CanUpdateFirmware(machine)) << "a V4ar of model 55";
  for (const char* f : {"Z650v4ar.bin", "Z618v4ar.bin", "Z46update.exe", "Z46other.exe", "Z46noentry1.exe"})
    Place(f);

  // No password set yet: the command names the setting and opens no dialog.
  struct Unset {
    UINT command;
    const wchar_t* names;
  } unset[] = {{CWorkspaceContainer::kSendDataFileCommand, L"V4ar data password is not set"},
               {CWorkspaceContainer::kUpdateFirmwareCommand, L"firmware password is not set"}};
  for (const Unset& u : unset) {
    wintest::ModalResponder answers;
    answers.Queue(IDOK);
    container->SelectItem(machine);
    container->SendMessage(WM_COMMAND, u.command, 0);
    ASSERT_EQ(answers.seen.size(), 1u) << u.command;
    EXPECT_NE(answers.seen[0].find(u.names), std::wstring::npos)
        << std::string(answers.seen[0].begin(), answers.seen[0].end());
    EXPECT_NE(answers.seen[0].find(L"/SETPASSWORD"), std::wstring::npos);
  }
  const std::vector<std::string> passwords = FixturePasswords();
  ASSERT_EQ(passwords.size(), 3u);
  ASSERT_TRUE(SetMachinePassword(MachinePassword::kV4arData, passwords[1]));
  ASSERT_TRUE(SetMachinePassword(MachinePassword::kFirmware, passwords[2]));

  // Files that do not fit: their message, the node untouched, nothing written.
  struct Refused {
    UINT command;
    const char* file;
    const wchar_t* text;
  } refused[] = {
      {CWorkspaceContainer::kSendDataFileCommand, "Z618v4ar.bin",
       L"Invalid file!"},  // version 618, machine 650
      {CWorkspaceContainer::kUpdateFirmwareCommand, "Z46noentry1.exe", L"Invalid file!"},
      {CWorkspaceContainer::kUpdateFirmwareCommand, "Z46other.exe",
       L"does not take this firmware"},  // code 54
  };
  for (const Refused& r : refused) {
    z4sim::Ask("{\"cmd\": \"clear\"}");
    wintest::ModalResponder answers;
    answers.Queue(IDOK);
    Run(machine, r.command, r.file);
    ASSERT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }, 20000)) << r.file;
    ASSERT_EQ(answers.seen.size(), 1u) << r.file;
    EXPECT_NE(answers.seen[0].find(r.text), std::wstring::npos) << r.file;
    wintest::Pump(300);
    EXPECT_EQ(Machine(true), machine) << r.file << ": the node is the one it was";
    EXPECT_EQ(SimWrites(), 0u) << r.file;
  }

  // The data file: 242 blocks from page 8 slot 4, the marker set at the end.
  Run(machine, CWorkspaceContainer::kSendDataFileCommand, "Z650v4ar.bin");
  EXPECT_EQ(Machine(), kTreeItemNone) << "busy while the file goes";
  ASSERT_TRUE(PumpUntil([&] { return Machine() != kTreeItemNone; }, 240000));
  machine = Machine();
  EXPECT_TRUE(container->Model().Flags(machine) & itemflags::kNotCurrent) << "to be received again";
  const std::vector<uint8_t> file = Fixture("Z650v4ar.expect");
  ASSERT_EQ(file.size(), 0x10000u);
  const std::vector<uint8_t> sent = Dump(8, 4, 242);
  ASSERT_EQ(sent.size(), 242 * kBlock);
  EXPECT_EQ(std::mismatch(sent.begin(), sent.end(), file.begin() + 14 * kBlock).first - sent.begin(),
            std::ptrdiff_t(sent.size()))
      << "the first byte that differs";
  const std::vector<uint8_t> marker = Dump(8, 0, 1);
  ASSERT_EQ(marker.size(), kBlock);
  EXPECT_EQ(marker[3], 0xAA);
  EXPECT_EQ(marker[4], 0x55);

  // The firmware with the weld numbers' image: 504 blocks from page 0x20,
  // the marker (block 3) set last; the image from page 8 slot 4; then the
  // note to switch the machine off and on.
  CFirmwareDialog::SetWeldNumber(true);  // the box as the last dialog left it
  wintest::ModalResponder note;
  note.Queue(IDOK);
  Run(machine, CWorkspaceContainer::kUpdateFirmwareCommand, "Z46update.exe");
  EXPECT_TRUE(CFirmwareDialog::WeldNumber()) << "the box is kept for the next dialog";
  ASSERT_TRUE(PumpUntil([&] { return Machine() != kTreeItemNone && note.Pending() == 0; }, 400000));
  ASSERT_EQ(note.seen.size(), 1u);
  EXPECT_NE(note.seen[0].find(L"To run the new Firmware you must\nturn the V4ar off and then on!"),
            std::wstring::npos);
  std::vector<uint8_t> firmware = Fixture("Z46update.expect");
  ASSERT_EQ(firmware.size(), 0x20000u);
  firmware.resize(504 * kBlock);
  firmware[3 * kBlock + 62] = 0x55;
  firmware[3 * kBlock + 63] = 0xAA;
  EXPECT_TRUE(Dump(0x20, 0, 504) == firmware);
  const std::vector<uint8_t> welded = Fixture("Z46update.welded");
  EXPECT_TRUE(Dump(8, 4, 242) == std::vector<uint8_t>(welded.begin() + 14 * kBlock, welded.end()));
  CFirmwareDialog::SetWeldNumber(false);
}

// An Orbit on the port: the file's name and its image's size are checked
// first; while the image goes the program's window stands aside for the
// wait dialog, and a send the Orbit refuses gives the window back and
// drops the image.
TEST_F(DataFileCommands, AnOrbitSendThatFailsGivesTheWindowBack) {
  ASSERT_TRUE(OpenWindow());
  uint32_t port = kTreeItemNone;
  ASSERT_TRUE(PumpUntil(
      [&] {
        port = container->Model().FindPort(0xFFFFFFFF, 0, com);
        PortRecord r{};
        return port != kTreeItemNone && container->Model().GetPortOfItem(port, &r) != kTreeItemNone &&
               r.portType == 4 && IsWindowEnabled(container->m_hWnd);
      },
      180000));
  ASSERT_TRUE(container->CanSendDataFile(port));
  const std::vector<std::string> passwords = FixturePasswords();
  ASSERT_TRUE(SetMachinePassword(MachinePassword::kOrbitData, passwords[0]));
  for (const char* f : {"ORB0test.bin", "ORBsmall.bin", "misnamed.bin"}) Place(f);
  struct Refused {
    const char* file;
    const wchar_t* text;
  } refused[] = {{"misnamed.bin", L"Invalid file name!"}, {"ORBsmall.bin", L"Invalid file size!"}};
  for (const Refused& r : refused) {
    wintest::ModalResponder answers;
    answers.Queue(IDOK);
    Run(port, CWorkspaceContainer::kSendDataFileCommand, r.file);
    ASSERT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }, 20000)) << r.file;
    ASSERT_EQ(answers.seen.size(), 1u) << r.file;
    EXPECT_NE(answers.seen[0].find(r.text), std::wstring::npos) << r.file;
    EXPECT_TRUE(IsWindowVisible(frame)) << r.file;
    EXPECT_EQ(container->OrbitSendsUnderWay(), 0u) << r.file;
  }
  Run(port, CWorkspaceContainer::kSendDataFileCommand, "ORB0test.bin");
  EXPECT_EQ(container->OrbitSendsUnderWay(), 1u);
  EXPECT_FALSE(IsWindowVisible(frame)) << "the window stands aside";
  // From now on the Orbit refuses every page.
  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"nak\", \"count\": 100000}");
  ASSERT_TRUE(PumpUntil([&] { return container->OrbitSendsUnderWay() == 0; }, 240000));
  EXPECT_TRUE(IsWindowVisible(frame));
  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
}

// The hooks' decisions through the real open dialog: the file named in the
// dialog, the dialog's selection notice sent to the hook, OK and the shown
// texts read back.
struct HookSeen {
  bool ok = false, weldBox = false;
  std::wstring text;
};

struct HookSearch {
  int id;
  HWND found = nullptr;
};

// A window procedure's calling convention: no lambda converts to it in 32 bits.
BOOL CALLBACK FindHookChild(HWND h, LPARAM l) {
  auto* f = reinterpret_cast<HookSearch*>(l);
  if (GetParent(h) == GetAncestor(h, GA_ROOT) && GetDlgItem(h, f->id)) {
    f->found = h;
    return FALSE;
  }
  return TRUE;
}

HWND HookWindow(HWND frame, int id) {
  HookSearch find{id};
  EnumChildWindows(frame, FindHookChild, LPARAM(&find));
  return find.found;
}

HookSeen AskHook(CFileDialog& dialog, const std::wstring& path, int textId, int weldId) {
  HookSeen seen;
  // The name alone is typed, in the dialog's own folder.
  const size_t slash = path.find_last_of(L'\\');
  dialog.SetInitialFolder(path.substr(0, slash).c_str());
  const std::wstring name = path.substr(slash + 1);
  wintest::DialogDriver driver(cmb1, {[&](HWND frame) {
                                 HWND hook = HookWindow(frame, textId);
                                 if (!hook) return false;
                                 for (int id : {cmb13, edt1})
                                   if (GetDlgItem(frame, id)) SetDlgItemTextW(frame, id, name.c_str());
                                 OFNOTIFYW note{};
                                 note.hdr.hwndFrom = frame;
                                 note.hdr.code = CDN_SELCHANGE;
                                 SendMessageW(hook, WM_NOTIFY, 0, LPARAM(&note));
                                 seen.ok = IsWindowEnabled(GetDlgItem(frame, IDOK));
                                 wchar_t text[4096] = {};
                                 GetDlgItemTextW(hook, textId, text, 4096);
                                 seen.text = text;
                                 if (weldId) seen.weldBox = IsWindowEnabled(GetDlgItem(hook, weldId));
                                 PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
                                 return true;
                               }});
  dialog.DoModal();
  return seen;
}

TEST(DataFileHooks, DecideOnTheFileNamedInTheDialog) {
  const std::vector<std::string> pw = FixturePasswords();
  ASSERT_EQ(pw.size(), 3u);
  const std::wstring dir = WinPath(FixtureDir());
  struct Case {
    DataFileTarget::Mode mode;
    uint32_t model;
    uint16_t version;
    int password;
    const char* file;
    bool ok;
    const wchar_t* shows;  // in the description (or the version box); null: empty
  } cases[] = {
      {DataFileTarget::kOrbitSend, 0, 0, 0, "ORB0test.bin", true, L"Orbit Z4 data\r\nRelease 3.1"},
      {DataFileTarget::kOrbitSend, 0, 0, 0, "ORBsmall.bin", false, L"Orbit Z4 data"},
      {DataFileTarget::kOrbitSend, 0, 0, 0, "none.bin", false, nullptr},
      {DataFileTarget::kMachine, 55, 618, 1, "Z617v4ar.bin", false, nullptr},  // 617 for a machine of 618
      {DataFileTarget::kMachine, 55, 618, 1, "Z618v4ar.bin", true, nullptr},
      {DataFileTarget::kMachine, 54, 618, 0, "Z618plain.bin", true, nullptr},  // byte 0x5FF 118
      {DataFileTarget::kMachine, 56, 618, 1, "Z618short56.bin", false, nullptr},
  };
  const std::wstring filter = L"All (*.*)|*.*||";
  for (const Case& c : cases) {
    CDataFileDialog dialog({c.mode, c.model, c.version, pw[size_t(c.password)]},
                           OFN_HIDEREADONLY | OFN_LONGNAMES, filter.c_str(), L"BIN", nullptr);
    if (c.mode == DataFileTarget::kMachine)
      dialog.SetTemplate(IDD_DATAFILE_DESCRIPTION);  // a marker to find it by
    const HookSeen seen = AskHook(dialog, dir + Wide(c.file), IDC_DATAFILE_DESCRIPTION, 0);
    EXPECT_EQ(seen.ok, c.ok) << c.file;
    if (c.mode != DataFileTarget::kMachine) {
      if (c.shows)
        EXPECT_NE(seen.text.find(c.shows), std::wstring::npos) << c.file;
      else
        EXPECT_TRUE(seen.text.empty()) << c.file;
    }
  }
  struct Firmware {
    const char* file;
    bool ok;
    const wchar_t* version;
  } firmware[] = {{"Z46update.exe", true, L"6.18"},
                  {"Z46stub.exe", true, L"6.18"},
                  {"Z46other.exe", false, L"5.07"},
                  {"Z46otherpw.exe", false, L""},
                  {"Z618v4ar.bin", false, L""}};
  for (const Firmware& f : firmware) {
    CFirmwareDialog dialog(pw[2], OFN_HIDEREADONLY | OFN_LONGNAMES, filter.c_str(), L"EXE", nullptr);
    const HookSeen seen = AskHook(dialog, dir + Wide(f.file), IDC_FIRMWARE_VERSION, IDC_FIRMWARE_WELD_NUMBER);
    EXPECT_EQ(seen.ok, f.ok) << f.file;
    EXPECT_EQ(seen.weldBox, f.ok) << f.file;
    EXPECT_EQ(seen.text, f.version) << f.file;
  }
}

// "Z4Tool /SETPASSWORD NAME": the first line of the input becomes the
// setting, an empty one removes it; an unknown name is a usage error.
TEST(SetPassword, TheFirstLineOfTheInputIsStored) {
  auto feed = [](const std::string& input, const wchar_t* name, std::wstring* shown) {
    HANDLE r = nullptr, w = nullptr;
    CreatePipe(&r, &w, nullptr, 0);
    DWORD done = 0;
    WriteFile(w, input.data(), DWORD(input.size()), &done, nullptr);
    CloseHandle(w);
    UINT message = 0;
    const int code = SetPasswordFromInput(name, r, &message, shown);
    CloseHandle(r);
    return std::make_pair(code, message);
  };
  std::wstring shown;
  EXPECT_EQ(feed("a secret\r\nsecond line\n", L"firmware", &shown),
            std::make_pair(0, UINT(IDS_PASSWORD_SET)));
  EXPECT_EQ(shown, L"firmware password");
  EXPECT_EQ(GetMachinePassword(MachinePassword::kFirmware), "a secret");
  EXPECT_EQ(GetDataFilePassword(datafiles::Password::kFirmware), "a secret");
  // Stored protected, not in clear.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZNT\\Z4Tool\\Server", 0, KEY_QUERY_VALUE, &key), 0);
  std::vector<char> blob(4096);
  DWORD type = 0, size = DWORD(blob.size());
  ASSERT_EQ(
      RegQueryValueExW(key, L"FirmwarePassword", nullptr, &type, reinterpret_cast<BYTE*>(blob.data()), &size),
      0);
  RegCloseKey(key);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(std::string(blob.data(), size).find("a secret"), std::string::npos);
  EXPECT_EQ(feed("\n", L"FIRMWARE", &shown), std::make_pair(0, UINT(IDS_PASSWORD_CLEARED)));
  EXPECT_EQ(GetMachinePassword(MachinePassword::kFirmware), "");
  EXPECT_EQ(feed("x\n", L"GASDATA", &shown).first, 2);
  EXPECT_EQ(feed("x\n", nullptr, &shown).first, 2);
  EXPECT_EQ(feed(std::string(300, 'y'), L"ORBITDATA", &shown).first, 2) << "no password of these files";
  EXPECT_EQ(GetMachinePassword(MachinePassword::kOrbitData), "");
}

}  // namespace
