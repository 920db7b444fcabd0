// The application object as the program starts it: its start connects the
// welding sheet, the window placements, the list windows and the dialog kit
// to the user's profile and to itself; the default material list comes from
// "Z4DefMat.Bin" beside the program and reaches the computations.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/DefaultMaterialFile.h"
#include "app/shell/Z4ToolApp.h"
#include "foundation/lists/ListHost.h"
#include "foundation/lists/ListWnd.h"
#include "foundation/lists/LogWnd.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/texts/Texts.h"
#include "foundation/ui/ControlSubclasses.h"
#include "foundation/ui/FileOpDlg.h"
#include "foundation/ui/Placement.h"
#include "protolog/serverlogwindow/ServerLogWindow.h"
#include "resources/ids/access.h"
#include "server/access/AccessRights.h"
#include "server/access/Logon.h"
#include "resources/ids/app.h"
#include "resources/ids/windowkit.h"
#include "resources/ids/lists.h"
#include "resources/ids/tray.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/views/win/MeasureFixtures.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/object/WeldStatus.h"
#include "welddata/texts/WeldTexts.h"
#include "welddata/view/SchweissView.h"
#include "welddata/win/WindowSheetHost.h"
#include "workspace/views/win/MeasureWnd.h"

namespace {

// The program's application object; help topics are recorded instead of
// opening the manual.
class CTestApp : public z4::CZ4ToolApp {
 public:
  void OpenHelpTopic(LPCWSTR topic) override { topics.push_back(topic); }
  std::vector<std::wstring> topics;
};

// The application reads and writes its files (profile, access rights,
// default materials) in the program's folder. That folder holds the other
// test programs too, which start their own application objects in parallel:
// this one gets a folder of its own, so the rights it takes away from
// everybody reach no other test.
CTestApp& TheApp() {
  static CTestApp* app = [] {
    const std::string folder = z4test::ScratchDir() + "\\program";
    CreateDirectoryA(folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(std::wstring(folder.begin(), folder.end()));
    return new CTestApp;
  }();  // lives to the end of the process, as the program's
  return *app;
}

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream(std::string(path.begin(), path.end()), std::ios::binary) << bytes;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The value of a key as it stands in the INI text (first match in the
// section), read without the program's own profile code.
std::string RawIniValue(const std::wstring& path, const std::string& section, const std::string& key) {
  std::string text = ReadBytes(path), current;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
    } else if (current == section && line.compare(0, key.size() + 1, key + "=") == 0) {
      return line.substr(key.size() + 1);
    }
  }
  return {};
}

// Binary values: two letters per byte, 'A' + low nibble first.
std::vector<BYTE> DecodeLetters(const std::string& letters) {
  std::vector<BYTE> out;
  for (size_t i = 0; i + 1 < letters.size(); i += 2)
    out.push_back(BYTE(((letters[i + 1] - 'A') << 4) + (letters[i] - 'A')));
  return out;
}
std::string EncodeLetters(const BYTE* data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += char('A' + (data[i] & 15));
    out += char('A' + (data[i] >> 4));
  }
  return out;
}

std::string Descriptors(std::initializer_list<const char*> names) {
  std::string bytes;
  for (const char* name : names) {
    MaterialDescriptor d{};
    memcpy(d.name, name, strlen(name) < 8 ? strlen(name) : 8);
    d.type = 138;  // a normal material
    d.ignitionCurrent = 12;
    bytes.append(reinterpret_cast<const char*>(&d), sizeof d);
  }
  return bytes;
}

class ProgramWiring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool started = false;  // once per process, as the program starts
    if (started) return;
    started = true;
    CTestApp& app = TheApp();
    const std::wstring folder = z4::ProgramFolder();
    DeleteFileW((folder + L"Z4DefMat.Bin").c_str());
    DeleteFileW(app.Profile().Path().c_str());
    app.Profile().WriteInt(L"Setup", L"Z4UseMetricMeasures", 0);
    app.Profile().WriteInt(L"Setup", L"Z4UseGroups", 0);
    app.Profile().WriteInt(L"MAIN_WINDOW", L"FONT_SIZE", 150);
    // The program's start, with a switch that ends at once (its usage text
    // goes to the message log instead of a box).
    const std::wstring messages = Wide(z4test::ScratchDir()) + L"\\messages.txt";
    SetEnvironmentVariableW(L"Z4TOOL_MESSAGE_LOG", messages.c_str());
    std::vector<std::wstring> args = {L"Z4Tool.exe", L"/BACKUP"};
    std::vector<wchar_t*> argv = {&args[0][0], &args[1][0]};
    EXPECT_FALSE(app.InitInstance(int(argv.size()), argv.data()));
    EXPECT_NE(ReadBytes(messages).find("64304"), std::string::npos);
    SetEnvironmentVariableW(L"Z4TOOL_MESSAGE_LOG", nullptr);
  }
};

// "Security..." through the application's command map: without "Edit
// security" the logon dialog asks; cancelled, the editor opens read-only and
// nothing is written or announced.
TEST_F(ProgramWiring, TheSecurityCommandAsksThenShowsTheRightsReadOnly) {
  CSecureObject& rights = TheApp().Security();
  ASSERT_TRUE(rights.SetDacl({}));  // nobody holds anything
  ASSERT_TRUE(rights.Save());
  const std::string stored = ReadBytes(std::wstring(rights.StoragePath()));
  int logons = 0;
  rights.SetLogon([&](LPCWSTR, LPCWSTR, LPCWSTR) -> HANDLE {
    ++logons;
    return nullptr;
  });
  wintest::ModalResponder answer;
  answer.Queue(IDCANCEL);  // the logon prompt
  answer.Queue(IDCANCEL);  // the editor
  EXPECT_TRUE(TheApp().OnCmdMsg(ID_APP_SECURITY, CN_COMMAND, nullptr, nullptr));
  // The prompt first, then the editor, which under load may come up as more
  // than one modal window.
  ASSERT_GE(answer.seen.size(), 2u);
  EXPECT_NE(answer.seen[0].find(L"Authorisation required for: \"Edit security\""), std::wstring::npos)
      << answer.seen[0];
  EXPECT_EQ(logons, 0);
  EXPECT_FALSE(rights.IsChanged());
  EXPECT_EQ(ReadBytes(std::wstring(rights.StoragePath())), stored);
  rights.SetLogon(LogonNetworkUser);
  ASSERT_TRUE(rights.SetDacl(rights::DefaultDacl()));
  ASSERT_TRUE(rights.Save());
}

// "&Automatic backup" (the main window's and the tray's menus send it to the
// application) opens the automatic backup's settings; Cancel writes nothing.
TEST_F(ProgramWiring, TheAutomaticBackupCommandOpensItsSettings) {
  const std::wstring ini = z4::ProgramFolder() + L"SYSTEM.INI";
  DeleteFileW(ini.c_str());
  wintest::ModalResponder answer;
  answer.Queue(IDCANCEL);
  EXPECT_TRUE(TheApp().OnCmdMsg(ID_AUTO_BACKUP, CN_COMMAND, nullptr, nullptr));
  ASSERT_GE(answer.seen.size(), 1u);
  EXPECT_EQ(answer.seen[0].rfind(L"Automatic Backup", 0), 0u) << answer.seen[0];
  EXPECT_NE(answer.seen[0].find(L"Sub folder and file name format specification:"), std::wstring::npos);
  EXPECT_FALSE(Exists(ini));
}

// "Log window" (the tray's menu sends it to the application) opens the live
// server log window on a thread of its own; the command again closes it.
TEST_F(ProgramWiring, TheLogWindowCommandOpensAndClosesTheLiveServerLogWindow) {
  EXPECT_TRUE(TheApp().OnCmdMsg(ID_LOG_WINDOW, CN_COMMAND, nullptr, nullptr));
  HWND window = ServerLogWindowHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsServerLogWindowVisible());
  wchar_t caption[64] = {};
  GetWindowTextW(window, caption, 64);
  EXPECT_STREQ(caption, L"Z4Tool Server log window");
  EXPECT_TRUE(TheApp().OnCmdMsg(ID_LOG_WINDOW, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(ServerLogWindowHandle(), nullptr);
}

// The data sheet's service password is asked with the password dialog.
TEST_F(ProgramWiring, TheSheetsServicePasswordIsAskedWithThePasswordDialog) {
  CWindowSheetHost host;
  wintest::ModalResponder answer;
  answer.Queue(IDCANCEL);
  std::wstring entered;
  EXPECT_FALSE(host.AskServicePassword(entered));
  ASSERT_EQ(answer.seen.size(), 1u);
  EXPECT_EQ(answer.seen[0].rfind(L"Please enter the password", 0), 0u) << answer.seen[0];
}

TEST_F(ProgramWiring, TheWeldingSheetReadsTheUsersProfile) {
  const IWeldSettings& settings = WeldSettings();
  EXPECT_FALSE(settings.MetricUnits());
  EXPECT_FALSE(settings.UseGroups());
  SetReadOnlyMode(TRUE);
  EXPECT_TRUE(settings.ReadOnlyMode());
  SetReadOnlyMode(FALSE);
  EXPECT_FALSE(settings.ReadOnlyMode());
}

TEST_F(ProgramWiring, TheWeldingViewRemembersItsExportInTheUsersProfile) {
  CWnd parent;
  parent.Attach(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr));
  {
    CSchweissView view;
    ASSERT_TRUE(view.CreateView(&parent, RECT{0, 0, 300, 200}, 100));
    uint8_t record[256] = {};  // an empty part of process 0
    view.SetData(record);
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    view.SetSaveChooser([&](HWND, std::wstring& path, int& index) {
      path = std::wstring(folder) + L"\\wiring_export.csv";
      index = 4;
      return true;
    });
    ASSERT_TRUE(view.SaveToFile());
    EXPECT_EQ(TheApp().Profile().GetString(L"Setup", L"LastExportPath", L""), folder);
    EXPECT_EQ(TheApp().Profile().GetInt(L"Setup", L"StdFilterIndex", 0), 4);
    view.DestroyWindow();
  }
  ::DestroyWindow(parent.Detach());
}

// The program's sheet speaks the string table (or the language library),
// puts its messages into the status bar and keeps device texts in the ANSI
// code page both ways: a text typed into a text line comes back from the
// record and from the text export as typed. The units follow the
// application's command once its settings message arrives (the main frame
// hands it to every window below it), and the profile keeps them.
TEST_F(ProgramWiring, TheSheetUsesTheProgramsTextsCodePageStatusAndUnits) {
  EXPECT_NE(&WeldTexts(), &BuiltinWeldTexts());
  EXPECT_EQ(WeldText(64038), std::wstring(LoadResString(64038).GetString()));
  EXPECT_NE(WeldStatus(), nullptr);

  CWnd parent;
  parent.Attach(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 500, nullptr,
                                nullptr, nullptr, nullptr));
  {
    CSchweissView view;
    ASSERT_TRUE(view.CreateView(&parent, RECT{0, 0, 680, 480}, 100));
    uint8_t record[256] = {};  // an empty part of process 0
    std::memset(record + 176, ' ', 80);
    view.SetData(record);
    int line2 = -1, wire = -1;
    const auto& cells = view.Sheet().Cells();
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].kind == 15 && cells[i].offset == 196) line2 = int(i);
      if (cells[i].kind == 33 && wire < 0 && (cells[i].state & State::Visible)) wire = int(i);
    }
    ASSERT_GE(line2, 0);
    ASSERT_TRUE(view.BeginEdit(line2, false));
    const std::wstring typed = L"Zoll \x20AC\x00FC 5";  // the euro sign lies outside Latin-1
    for (wchar_t ch : typed) SendMessageW(GetFocus(), WM_CHAR, ch, 0);
    SendMessageW(GetFocus(), WM_CHAR, VK_RETURN, 0);
    char narrow[32] = {};
    const int n =
        WideCharToMultiByte(CP_ACP, 0, typed.c_str(), int(typed.size()), narrow, 31, nullptr, nullptr);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Sheet().Record()) + 196, size_t(n)),
              std::string(narrow, size_t(n)));
    wchar_t back[32] = {};
    MultiByteToWideChar(CP_ACP, 0, narrow, n, back, 31);
    EXPECT_EQ(view.Sheet().GetCellText(line2), std::wstring(back));
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring file = std::wstring(folder) + L"\\wiring_text.txt";
    view.SetSaveChooser([&](HWND, std::wstring& path, int& index) {
      path = file;
      index = 3;  // the text table, UTF-16
      return true;
    });
    ASSERT_TRUE(view.SaveToFile());
    const std::string bytes = ReadBytes(file);
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_NE(text.find(back), std::wstring::npos);

    // Units: the sheet's wire speed and the unit captions of wire speed and
    // gas flow in English units, then metric, then English again.
    ASSERT_GE(wire, 0);
    int wireUnit = -1, gasUnit = -1;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (!(cells[i].state & State::Visible) || cells[i].kind != kCaption) continue;
      if ((cells[i].style & Sty::InchMin) && wireUnit < 0) wireUnit = int(i);
      if ((cells[i].style & Sty::Cfh) && gasUnit < 0) gasUnit = int(i);
    }
    ASSERT_GE(wireUnit, 0);
    ASSERT_GE(gasUnit, 0);
    const UINT settingsMessage = RegisterWindowMessageW(L"WM_Z4TOOLSETINGCHANGE");
    const auto command = [&](UINT id) {
      EXPECT_TRUE(TheApp().OnCmdMsg(id, CN_COMMAND, nullptr, nullptr));
      view.SendMessage(settingsMessage, 0, 0);  // as the main frame passes it on
    };
    command(ID_UNITS_ENGLISH);
    const std::wstring english = view.Sheet().GetCellText(wire);
    EXPECT_EQ(view.Sheet().GetCellText(wireUnit), L"inch/min");
    EXPECT_EQ(view.Sheet().GetCellText(gasUnit), L"cfh");
    command(ID_UNITS_METRIC);
    EXPECT_EQ(RawIniValue(TheApp().Profile().Path(), "Setup", "Z4UseMetricMeasures"), "1");
    const std::wstring metric = view.Sheet().GetCellText(wire);
    EXPECT_NE(metric, english);
    EXPECT_NE(metric.find(L'.'), std::wstring::npos) << metric;  // m/min with one decimal
    EXPECT_EQ(view.Sheet().GetCellText(wireUnit), L"m/min");
    EXPECT_EQ(view.Sheet().GetCellText(gasUnit), L"l/min");
    command(ID_UNITS_ENGLISH);
    EXPECT_EQ(RawIniValue(TheApp().Profile().Path(), "Setup", "Z4UseMetricMeasures"), "0");
    EXPECT_EQ(view.Sheet().GetCellText(wire), english);
    EXPECT_EQ(view.Sheet().GetCellText(wireUnit), L"inch/min");
    view.DestroyWindow();
  }
  ::DestroyWindow(parent.Detach());
}

// The pixels of a window's client area as it last painted them.
std::vector<uint32_t> ClientPixels(HWND window) {
  RECT c{};
  GetClientRect(window, &c);
  std::vector<uint32_t> pixels(size_t(c.right) * size_t(c.bottom));
  if (pixels.empty()) return pixels;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), c.right, -c.bottom, 1, 32, BI_RGB};
  HDC dc = GetDC(window);
  HDC memory = CreateCompatibleDC(dc);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
  GdiFlush();
  std::memcpy(pixels.data(), bits, pixels.size() * 4);
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(window, dc);
  return pixels;
}

// A stand-alone measurement window is a top-level window of its own: its
// part's sheet follows the application's units at once and is drawn again
// with them.
TEST_F(ProgramWiring, AStandAloneMeasurementWindowsSheetFollowsTheUnits) {
  EXPECT_TRUE(TheApp().OnCmdMsg(ID_UNITS_METRIC, CN_COMMAND, nullptr, nullptr));
  wintest::Pump(20);
  std::vector<uint8_t> seam = SeamRecord();
  seam[10 + 14] = 0;  // a part of process 0, with its wire speed
  const std::vector<uint8_t> list = MeasureListOf({seam});
  auto* wnd = new CMeasureWnd;  // deletes itself with its window
  ASSERT_TRUE(wnd->CreateStandAlone(L"Units"));
  wnd->ShowWindow(SW_SHOW);
  ASSERT_TRUE(wnd->SetData(list.data(), list.size()));
  wnd->SelectTab(1);
  HWND sheet = wnd->Sheet().m_hWnd;
  ASSERT_TRUE(IsWindowVisible(sheet));
  int wireUnit = -1;
  const auto& cells = wnd->Sheet().Sheet().Cells();
  for (size_t i = 0; i < cells.size() && wireUnit < 0; ++i)
    if ((cells[i].state & State::Visible) && cells[i].kind == kCaption && (cells[i].style & Sty::InchMin))
      wireUnit = int(i);
  ASSERT_GE(wireUnit, 0);
  auto shown = [&] {
    wintest::Pump(20);  // the application's message to every top-level window
    UpdateWindow(sheet);
    return ClientPixels(sheet);
  };
  const std::vector<uint32_t> metric = shown();
  EXPECT_EQ(wnd->Sheet().Sheet().GetCellText(wireUnit), L"m/min");

  EXPECT_TRUE(TheApp().OnCmdMsg(ID_UNITS_ENGLISH, CN_COMMAND, nullptr, nullptr));
  const std::vector<uint32_t> english = shown();
  EXPECT_EQ(wnd->Sheet().Sheet().GetCellText(wireUnit), L"inch/min");
  EXPECT_TRUE(english != metric) << "the sheet is drawn again in English units";
  EXPECT_TRUE(TheApp().OnCmdMsg(ID_UNITS_METRIC, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(shown() != english) << "and in metric units again";
  wnd->DestroyWindow();
}

TEST_F(ProgramWiring, StartMakesTheImageListsGdiPlusAndTheFontSize) {
  const int sizes[5] = {16, 22, 32, 48, 64};
  int colourImages = -1;
  for (int i = 0; i < z4::CProgramImageLists::kCount; ++i) {
    HIMAGELIST list = TheApp().ImageLists().Get(i);
    ASSERT_TRUE(list) << i;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    EXPECT_EQ(cx, sizes[i % 5]) << i;
    EXPECT_EQ(cy, sizes[i % 5]) << i;
    if (colourImages < 0) colourImages = ImageList_GetImageCount(list);
    EXPECT_GT(ImageList_GetImageCount(list), 1) << i;
    EXPECT_EQ(ImageList_GetImageCount(list), colourImages) << "every strip holds the same images: " << i;
  }
  EXPECT_EQ(TheApp().ImageLists().Get(32, true), TheApp().ImageLists().Get(7));
  EXPECT_TRUE(TheApp().GdiPlusStarted());
  EXPECT_EQ(KitFontSize(), 150);
  EXPECT_EQ(lists::FontSize(), 150);
  EXPECT_EQ(lists::ActivityProtocol(), &TheApp().ActivityLog());
}

TEST_F(ProgramWiring, WindowPlacementIsKeptInTheProgramsProfile) {
  CWnd window;
  ASSERT_TRUE(
      window.CreateEx(0, L"STATIC", L"placed", WS_OVERLAPPEDWINDOW, 40, 50, 300, 200, nullptr, nullptr));
  ASSERT_TRUE(SaveWindowPlacement(&window, L"Setup", L"WiringTestPos"));
  // What the program wrote, decoded as the profile's letters by hand.
  std::vector<BYTE> stored = DecodeLetters(RawIniValue(TheApp().Profile().Path(), "Setup", "WiringTestPos"));
  ASSERT_EQ(stored.size(), 44u);
  WINDOWPLACEMENT wp;
  memcpy(&wp, stored.data(), 44);
  EXPECT_EQ(wp.length, 44u);
  EXPECT_EQ(wp.rcNormalPosition.left, 40);
  EXPECT_EQ(wp.rcNormalPosition.top, 50);
  EXPECT_EQ(wp.rcNormalPosition.right - wp.rcNormalPosition.left, 300);

  // A placement written in that form comes back onto the window.
  wp.rcNormalPosition = RECT{120, 90, 520, 390};
  ASSERT_TRUE(TheApp().WriteProfileString(L"Setup", L"WiringTestPos",
                                          Wide(EncodeLetters(reinterpret_cast<BYTE*>(&wp), 44)).c_str()));
  ASSERT_TRUE(RestoreWindowPlacement(&window, L"Setup", L"WiringTestPos"));
  RECT r{};
  GetWindowRect(window.m_hWnd, &r);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 90);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_FALSE(RestoreWindowPlacement(&window, L"Setup", L"NoSuchWindowPos"));
  window.DestroyWindow();
}

// The main window and the device workspace inside it, as the frame makes
// them; the workspace records the commands it gets.
struct Frame {
  using Command = std::pair<HWND, UINT>;
  static std::vector<Command>* s_commands;
  static LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND && s_commands) s_commands->push_back({h, LOWORD(wp)});
    return DefWindowProcW(h, msg, wp, lp);
  }
  std::vector<Command> commands;
  CWnd main, workspace, other;
  Frame() {
    s_commands = &commands;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"WiringTestFrame";
    RegisterClassW(&wc);
    main.CreateEx(0, wc.lpszClassName, L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                  nullptr);
    workspace.CreateEx(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 250, 400, main.m_hWnd,
                       reinterpret_cast<HMENU>(IDW_DEVICE_WORKSPACE));
    other.CreateEx(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 250, 0, 250, 400, main.m_hWnd,
                   reinterpret_cast<HMENU>(1234));
    TheApp().m_pMainWnd = &main;
  }
  ~Frame() {
    TheApp().m_pMainWnd = nullptr;
    other.DestroyWindow();
    workspace.DestroyWindow();
    main.DestroyWindow();
    s_commands = nullptr;
  }
};
std::vector<Frame::Command>* Frame::s_commands = nullptr;

void PressKey(HWND target, UINT key, bool ctrl) {
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_CONTROL] = ctrl ? 0x80 : 0;
  SetKeyboardState(state);
  SendMessageW(target, WM_KEYDOWN, key, 1);
  state[VK_CONTROL] = 0;
  SetKeyboardState(state);
}

// A top-level window that counts the display-settings broadcasts.
struct SettingsSpy {
  static int s_count;
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == SettingsChangeMessage()) ++s_count;
    return DefWindowProcW(h, msg, wp, lp);
  }
  HWND wnd = nullptr;
  SettingsSpy() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"WiringTestSettingsSpy";
    RegisterClassW(&wc);
    wnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance,
                          nullptr);
    s_count = 0;
  }
  ~SettingsSpy() { DestroyWindow(wnd); }
};
int SettingsSpy::s_count = 0;

class CLineList : public CListWnd {
 public:
  int GetLineCount() override { return m_lines; }
  BOOL GetLines(int first, int count, CStringArray* lines) override {
    for (int i = first; i < first + count && i < m_lines; ++i) lines->Add(L"line");
    return TRUE;
  }
  BOOL Reset() override {
    m_lines = 0;
    ++resets;
    return CListWnd::Reset();
  }
  int m_lines = 5;
  int resets = 0;
};

TEST_F(ProgramWiring, ListWindowKeysReachTheApplicationAndTheWorkspace) {
  Frame frame;
  CLineList inWorkspace, elsewhere;
  RECT r{0, 0, 200, 200};
  ASSERT_TRUE(inWorkspace.CreateList(0, r, &frame.workspace, 1));
  ASSERT_TRUE(elsewhere.CreateList(0, r, &frame.other, 1));

  // The program names no device workspace class yet: Delete empties the
  // list wherever it stands, and no command reaches the frame.
  PressKey(inWorkspace.m_hWnd, VK_DELETE, false);
  EXPECT_TRUE(frame.commands.empty());
  EXPECT_EQ(inWorkspace.resets, 1);
  PressKey(elsewhere.m_hWnd, VK_DELETE, false);
  EXPECT_TRUE(frame.commands.empty());
  EXPECT_EQ(elsewhere.resets, 1);

  // Ctrl+numeric plus and minus step the application's font size, and every
  // window hears of it.
  SettingsSpy spy;
  Sleep(320);  // past the rate limit of the start
  const int before = TheApp().GetFontSize();
  PressKey(inWorkspace.m_hWnd, VK_ADD, true);
  EXPECT_EQ(TheApp().GetFontSize(), before + 10);
  EXPECT_EQ(TheApp().Profile().GetInt(L"MAIN_WINDOW", L"FONT_SIZE", 0), before + 10);
  PressKey(inWorkspace.m_hWnd, VK_SUBTRACT, true);  // within 301 ms: ignored
  EXPECT_EQ(TheApp().GetFontSize(), before + 10);
  Sleep(320);
  PressKey(elsewhere.m_hWnd, VK_SUBTRACT, true);
  EXPECT_EQ(TheApp().GetFontSize(), before);
  EXPECT_EQ(KitFontSize(), before);
  for (int i = 0; i < 50 && SettingsSpy::s_count < 2; ++i) wintest::Pump(20);
  EXPECT_EQ(SettingsSpy::s_count, 2);

  inWorkspace.DestroyWindow();
  elsewhere.DestroyWindow();
}

TEST_F(ProgramWiring, HelpOfTheActivityProtocolAndDeleteOfTheKitReachTheApplication) {
  Frame frame;
  CLogWnd log;
  RECT r{0, 0, 200, 200};
  ASSERT_TRUE(log.CreateList(0, r, &frame.other, 1));
  TheApp().topics.clear();
  log.SendMessage(WM_COMMAND, ID_LIST_HELP, 0);
  EXPECT_EQ(TheApp().topics, std::vector<std::wstring>{L"3.6"});
  log.DestroyWindow();

  // The kit's controls send Delete to the main window, whatever they hold.
  frame.commands.clear();
  EXPECT_TRUE(HandleEscapeOrDelete(&frame.other, VK_DELETE));
  ASSERT_EQ(frame.commands.size(), 1u);
  EXPECT_EQ(frame.commands[0], Frame::Command(frame.main.m_hWnd, kDeleteCommandId));
}

class DefaultMaterials : public ProgramWiring {
 protected:
  void SetUp() override {
    dir = Wide(z4test::ScratchDir()) + L"\\materials";
    CreateDirectoryW(dir.c_str(), nullptr);
    file = dir + L"\\Z4DefMat.Bin";
    backup = dir + L"\\Z4DefMat.bak";
    DeleteFileW(file.c_str());
    DeleteFileW(backup.c_str());
    RemoveDirectoryW(file.c_str());
  }
  std::wstring dir, file, backup;
};

TEST_F(DefaultMaterials, TheProgramsListIsReadOnceAndReachesTheComputations) {
  // No file beside the program: it is created empty and the list is empty.
  const std::wstring programFile = z4::ProgramFolder() + L"Z4DefMat.Bin";
  std::shared_ptr<const DefaultMaterialList> first = TheApp().GetDefaultMaterials();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->empty());
  EXPECT_TRUE(Exists(programFile));
  EXPECT_EQ(ReadBytes(programFile).size(), 0u);
  // Later calls return the list held, without reading the file again.
  WriteBytes(programFile, Descriptors({"FE-SG2"}));
  EXPECT_EQ(TheApp().GetDefaultMaterials(), first);

  // A list handed over is what normalization and cell editing look up.
  DefaultMaterialList list;
  ASSERT_TRUE(z4::ReadDefaultMaterialFile(programFile.c_str(), false).size() == 1);
  list = z4::ReadDefaultMaterialFile(programFile.c_str(), false);
  TheApp().SetDefaultMaterials(std::make_shared<const DefaultMaterialList>(list));
  MaterialDescriptor wanted = list[0];
  int index = -1;
  EXPECT_TRUE(FindDefaultMaterial(0, wanted, index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(::GetDefaultMaterials()->size(), 1u);
}

TEST_F(DefaultMaterials, RecordsAreReadInFileOrder) {
  WriteBytes(file, Descriptors({"AL-MG5", "CR-NI"}));
  wintest::ModalResponder answer;
  auto list = z4::LoadDefaultMaterialFile(file.c_str(), nullptr);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(std::string((*list)[1].name, 5), "CR-NI");
  EXPECT_EQ((*list)[0].ignitionCurrent, 12);
  EXPECT_TRUE(answer.seen.empty());
}

TEST_F(DefaultMaterials, ABadSizeAsksTheUserAndRetryOrBackupReadAgain) {
  WriteBytes(file, std::string(100, 'x'));
  {
    wintest::ModalResponder answer;
    answer.Queue(IDCANCEL);  // Ignore: no list
    EXPECT_FALSE(z4::LoadDefaultMaterialFile(file.c_str(), nullptr));
    ASSERT_EQ(answer.seen.size(), 1u);
    EXPECT_NE(answer.seen[0].find(L"Invalid file size!"), std::wstring::npos) << answer.seen[0];
    EXPECT_NE(answer.seen[0].find(file), std::wstring::npos) << answer.seen[0];
  }
  {
    wintest::ModalResponder answer;
    WriteBytes(backup, Descriptors({"BACKUP"}));
    answer.Queue(IDC_FILEOPDLG_BACKUP);
    auto list = z4::LoadDefaultMaterialFile(file.c_str(), nullptr);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(std::string(list->front().name, 6), "BACKUP");
  }
  {
    wintest::ModalResponder answer;
    DeleteFileW(backup.c_str());
    answer.Queue(IDOK);  // Retry: still 100 bytes, so asked again
    answer.Queue(IDCANCEL);
    EXPECT_FALSE(z4::LoadDefaultMaterialFile(file.c_str(), nullptr));
    EXPECT_EQ(answer.seen.size(), 2u);
  }
}

TEST_F(DefaultMaterials, ABackupThatIsNotThereIsReportedAndNeverCreated) {
  // The data file cannot be opened (a folder stands in its place) and no
  // backup exists: asking for the backup reports the missing backup instead
  // of making an empty one and calling it the list.
  ASSERT_TRUE(CreateDirectoryW(file.c_str(), nullptr));
  wintest::ModalResponder answer;
  answer.Queue(IDC_FILEOPDLG_BACKUP);
  answer.Queue(IDCANCEL);
  EXPECT_FALSE(z4::LoadDefaultMaterialFile(file.c_str(), nullptr));
  ASSERT_EQ(answer.seen.size(), 2u);
  EXPECT_NE(answer.seen[1].find(L"Z4DefMat.bak"), std::wstring::npos) << answer.seen[1];
  EXPECT_FALSE(Exists(backup));
  RemoveDirectoryW(file.c_str());
}

TEST_F(DefaultMaterials, ASizeThatIsNoMultipleOf32IsAGenericErrorNamingTheFile) {
  WriteBytes(file, Descriptors({"A"}) + std::string(31, 'y'));
  try {
    z4::ReadDefaultMaterialFile(file.c_str(), false);
    ADD_FAILURE() << "no error for 63 bytes";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::genericException);
    EXPECT_EQ(e->m_lOsError, IDS_INVALID_FILE_SIZE);
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(e->m_strFileName)), file);
    e->Delete();
  }
}

}  // namespace
