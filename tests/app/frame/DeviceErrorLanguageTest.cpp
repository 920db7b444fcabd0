// A machine that stops answering, in the language the user chose: the
// program's application object loads the German library beside the program
// as the program does, makes its main frame over the real switch and server
// object in this process, and receives the simulated machine. The machine
// falls silent; receiving it again fails, and the port's error reaches the
// main window's status bar and its list of errors in the library's words, as
// the texts of the receive before did.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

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

TEST(DeviceErrorLanguage, ASilentMachineIsReportedInTheChosenLanguage) {
  const unsigned com = z4sim::ComNumber();
  if (!com) GTEST_SKIP() << "not run with the simulator";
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
  const uint32_t found = machine();
  // The block texts of the receive, listed in the library's words with the
  // names they format.
  const std::wstring info = ErrorListText(bar.InfoList());
  EXPECT_NE(info.find(prefix + L"Lese "), std::wstring::npos) << std::string(info.begin(), info.end());
  EXPECT_EQ(info.find(L"Reading "), std::wstring::npos);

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
