// A machine that stops answering, in the language the user chose: the
// program's application object loads the German library beside the program
// as the program does, makes its main frame over the real switch and server
// object in this process, and receives the simulated machine. The machine
// falls silent; receiving it again fails, and the port's error reaches the
// main window's status bar and its list of errors in the library's words, as
// the texts of the receive and the send before did: the blocks they read and
// wrote, and their percent in the bar's first pane.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/shell/Z4ToolApp.h"
#include "foundation/profile/DataPaths.h"
#include "resources/ids/frame.h"
#include "server/switch/SwitchServerObject.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/server/InProcessSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/ItemFlags.h"

namespace {

using namespace itemflags;
using wintest::PumpUntil;

// The library's text of the time-out; the English one it replaces.
const std::wstring kGermanTimeOut = L"Zeit\u00FCberschreitung";
const std::wstring kEnglishTimeOut = L"Time Out";

ISwitchServerObject* MakeObject() {
  return new CSwitchServerObject;
}

std::wstring ErrorListText(CZ4LogWnd& list) {
  CStringArray lines;
  if (!list.GetLines(0, list.GetLineCount(), &lines)) return std::wstring();
  std::wstring all;
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) all += std::wstring(static_cast<LPCWSTR>(lines[i])) + L"\n";
  return all;
}

std::string Utf8(const std::wstring& w) {
  std::string s(size_t(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), int(s.size()), nullptr, nullptr);
  s.pop_back();
  return s;
}

// A transfer of the whole machine the user starts, with the library's words
// of its percent and of the blocks it goes through.
struct Transfer {
  const char* name;
  UINT command;
  const wchar_t* progress;  // before the percent
  const wchar_t* block;
};
const Transfer kTransfers[] = {
    {"receive", ID_RECEIVE, L"Empfange... ", L"Lese "},
    {"send", ID_SEND, L"Sende... ", L"Schreibe "},
};

// Every part of the simulated machine a record a machine takes back (the
// simulator's own random bytes hold materials no machine has), each with a
// name of its own.
void MakePartsSendable() {
  std::string valid;
  int named = 0;
  for (int g = 0; g < 4; ++g) {
    const std::string header = z4sim::GetBlock(g, 0x20);
    for (int n = 1; n < 32 && header.size() == 256; ++n) {
      if (!(header[96 + n] & 0x80)) continue;
      if (valid.empty()) {
        valid = z4sim::GetBlock(g, 0x20 + n);
        continue;
      }
      std::string record = valid;
      record[176] = char('A' + ++named % 26);
      ASSERT_TRUE(z4sim::PutBlock(g, 0x20 + n, record));
    }
  }
  ASSERT_FALSE(valid.empty()) << "the machine has parts";
}

TEST(DeviceErrorLanguage, ASilentMachineIsReportedInTheChosenLanguage) {
  const unsigned com = z4sim::ComNumber();
  if (!com) GTEST_SKIP() << "not run with the simulator";
  ASSERT_NO_FATAL_FAILURE(MakePartsSendable());
  const std::string folder = z4test::ScratchDir() + "\\program";
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(z4test::BinaryPath("tests/app/lng/Deutsch.lng").c_str(),
                        (folder + "\\Deutsch.lng").c_str(), FALSE));
  z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
  auto* app = new z4::CZ4ToolApp;  // lives to the end of the process, as the program's
  DeleteFileW(app->Profile().Path().c_str());
  app->Profile().WriteString(L"MAIN_WINDOW", L"language", L"Deutsch");
  // The simulator's port is shown; every other port is known and closed,
  // so the window opens no line of another suite.
  for (unsigned n = 1; n < 100; ++n)
    app->Profile().WriteInt(L"Ports", (L"COM" + std::to_wstring(n)).c_str(), n == com ? 41 : 40);
  // What the program's start does before it makes its main window.
  app->LoadLanguage();
  ASSERT_EQ(app->Language().Current(), L"Deutsch");

  switchtest::CInProcessSwitch server(L"ErrLang");
  ASSERT_TRUE(server.Start(MakeObject));
  app->SetMainWindowFactory(&z4::CreateMainFrame);
  ASSERT_TRUE(app->CreateMainWindow());
  auto* frame = static_cast<z4::CMainFrame*>(app->m_pMainWnd);
  auto* container = dynamic_cast<CWorkspaceContainer*>(frame->Workspace());
  ASSERT_NE(container, nullptr);
  CWorkspaceModel& model = container->Model();

  // The simulator's machine once it is received: neither busy nor still to be read.
  auto machine = [&]() -> uint32_t {
    for (uint32_t computer : model.Children(model.Workplace())) {
      if (model.Flags(computer) != kComputerItem) continue;
      const uint32_t port = model.FindPortItem(computer, com);
      if (port == kTreeItemNone) continue;
      for (uint32_t c : model.Children(port)) {
        const uint32_t f = model.Flags(c);
        if (KindOf(f) == kDevice && !(f & (kBusy | kNotCurrent))) return c;
      }
    }
    return kTreeItemNone;
  };
  // The port's scan gives up after two lost answers, which a loaded
  // computer can cause: the user scans the port again until it answers.
  auto portItem = [&]() -> uint32_t {
    for (uint32_t computer : model.Children(model.Workplace()))
      if (model.Flags(computer) == kComputerItem) return model.FindPortItem(computer, com);
    return kTreeItemNone;
  };
  CStatBar& bar = frame->StatusBar();
  const std::wstring prefix = L"COM" + std::to_wstring(com) + L": ";
  bool received = false;
  for (int round = 0; round < 4 && !received; ++round) {
    if (round > 0 && portItem() != kTreeItemNone && container->SelectItem(portItem())) {
      ::SetFocus(container->Tree());
      frame->SendMessage(WM_COMMAND, ID_RESCAN_PORTS, 0);
    }
    received = PumpUntil([&] { return machine() != kTreeItemNone; }, 90000);
  }
  ASSERT_TRUE(received) << "the machine is received";
  // The block texts of the receive, listed in the library's words with the
  // names they format.
  const std::wstring info = ErrorListText(bar.InfoList());
  EXPECT_NE(info.find(prefix + L"Lese "), std::wstring::npos) << std::string(info.begin(), info.end());
  EXPECT_EQ(info.find(L"Reading "), std::wstring::npos);

  // The user receives and sends the machine: while it is busy the first pane
  // stands at the transfer's percent, rising, then at "Bereit"; the blocks
  // are listed in the library's words. The line runs at the machine's own
  // rate, so that the transfer lasts while the bar is looked at (unpaced, it
  // is over between two looks).
  ASSERT_NE(z4sim::Field(z4sim::Ask("{\"cmd\": \"pace\", \"speed\": 1}"), "speed"), "");
  for (const Transfer& t : kTransfers) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(container->SelectItem(machine()));
    ::SetFocus(container->Tree());
    frame->SendMessage(WM_COMMAND, t.command, 0);
    ASSERT_EQ(machine(), kTreeItemNone) << "the machine is busy";
    std::vector<std::wstring> shown;
    ASSERT_TRUE(PumpUntil(
        [&] {
          const std::wstring pane(static_cast<LPCWSTR>(bar.GetPaneText(0)));
          if (shown.empty() || shown.back() != pane) shown.push_back(pane);
          return machine() != kTreeItemNone && pane == L"Bereit";
        },
        120000))
        << "first pane: " << (shown.empty() ? std::string() : Utf8(shown.back()))
        << "; error: " << Utf8(bar.FlashText());
    const std::wstring format = prefix + t.progress + L"%d%% fertig";
    int last = -1;
    for (const std::wstring& text : shown) {
      int percent = -1;
      if (swscanf(text.c_str(), format.c_str(), &percent) != 1) continue;
      EXPECT_GT(percent, last) << Utf8(text);
      EXPECT_LE(percent, 100) << Utf8(text);
      last = percent;
    }
    EXPECT_GE(last, 0) << "no percent shown; the first pane stood at:\n"
                       << [&] {
                            std::string all;
                            for (const std::wstring& text : shown) all += Utf8(text) + "\n";
                            return all;
                          }();
    const std::wstring listed = ErrorListText(bar.InfoList());
    EXPECT_NE(listed.find(prefix + t.block), std::wstring::npos) << Utf8(listed);
  }
  EXPECT_EQ(ErrorListText(bar.InfoList()).find(L"Writing "), std::wstring::npos);
  z4sim::Ask("{\"cmd\": \"pace\", \"speed\": 0}");
  const uint32_t found = machine();

  // The machine falls silent; the user receives it again.
  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"silence\", \"ms\": 120000}");
  ASSERT_TRUE(container->SelectItem(found));
  ::SetFocus(container->Tree());
  frame->SendMessage(WM_COMMAND, ID_RECEIVE, 0);

  const std::wstring expected = L"COM" + std::to_wstring(com) + L": " + kGermanTimeOut;
  std::wstring flashed;
  ASSERT_TRUE(PumpUntil(
      [&] {
        flashed = bar.FlashText();
        return flashed.find(expected) != std::wstring::npos;
      },
      120000))
      << "last error shown: " << std::string(flashed.begin(), flashed.end());
  EXPECT_EQ(flashed, expected);
  // The list the user opens from the pane keeps it, and no English text.
  const std::wstring listed = ErrorListText(bar.ErrorList());
  EXPECT_NE(listed.find(expected), std::wstring::npos);
  EXPECT_EQ(listed.find(kEnglishTimeOut), std::wstring::npos);

  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
  frame->DestroyWindow();
}

}  // namespace
