// Export (Ctrl+E) in the workspace window over the pools of the fixtures:
// the system's save dialog is answered in a folder of the test's own. The
// files written are left for independent readers (check_export.py: Python's
// html.parser and csv on the UTF-16 documents, the pool reader on the
// ".z4b" pool files, struct on the checked data files); here the dialog's
// offer, what the profile keeps, the enabling and a write that cannot land.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "protolog/surveillance/win/WatchFiles.h"
#include "protolog/surveillance/win/WatchWnd.h"
#include "tests/workspace/container/FileDialogAnswer.h"
#include "tests/workspace/container/PoolWindowTest.h"
#include "welddata/view/SchweissView.h"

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
  // The surveillance log's window, as the program shows it.
  void Configure(WorkspaceSetup& setup) override {
    setup.watchView = [](CWnd* parent, UINT id, const RECT& r) -> std::unique_ptr<CWnd> {
      auto w = std::make_unique<CWatchWnd>(true);
      if (!w->CreateList(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, r, parent, id)) return nullptr;
      return w;
    };
  }
  void SetUp() override {
    PoolWindowTest::SetUp();
    m_files = m_folder + L"exports";
    CreateDirectoryW(m_files.c_str(), nullptr);
    m_profile.WriteString(L"Setup", L"LastExportPath", m_files.c_str());
    // The record view's own export keeps its folder and file type in the
    // same profile, as the program connects it.
    CSchweissView::SetExportProfile(&m_profile);
  }
  void TearDown() override {
    CSchweissView::SetExportProfile(nullptr);
    PoolWindowTest::TearDown();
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

  // Export onto a file that another program holds open without sharing:
  // the new file cannot take its place, which the user is told; the old
  // file stays as it was.
  void ExportOverHeldFile(uint32_t item, const std::wstring& name) {
    const std::wstring path = m_files + L"\\" + name;
    const char old[] = "earlier export";
    HANDLE f =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(f, old, sizeof old - 1, &n, nullptr);
    wintest::ModalResponder answers;
    answers.Queue(IDYES);  // replace the file
    answers.Queue(IDOK);   // the failure's message
    Export(item, name);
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

  std::wstring m_files;
};

const wchar_t kEscaped[] = L"A<b & \"c\", d";

void PutText(char* field, const char* text) {
  std::memset(field, ' ', 30);
  std::memcpy(field, text, std::strlen(text));
}

// The ASCII texts of these cases, as they are and as a JSON string.
std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) out += char(c < 0x80 ? c : '?');
  return out;
}
std::string Json(const std::wstring& w) {
  std::string out = "\"";
  for (char c : Utf8(w)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST_F(ExportCommand, EachItemIsWrittenAsItsFileTypeWhereTheDialogWasAnswered) {
  struct Case {
    Path item;
    int type;  // the machine's file type asked for (1 pool file, 2 HTML, 3 text, 4 CSV); 0 another item
    const wchar_t* offered;  // of the type shown first
    const wchar_t* file;
    // A part: selected, the record view shows it, and the view's own export
    // asks (its file type 1, the part file), offering the part's name.
    bool shownPart = false;
  } cases[] = {
      {{L"Z4 pool", L"Cell 1"}, 1, L"Cell 1.Z4B", L"cell1.z4b"},
      {{L"Z4 pool", L"Cell 1"}, 2, L"Cell 1.htm", L"cell1.htm"},
      {{L"Z4 pool", L"Cell 1"}, 3, L"Cell 1.txt", L"cell1.txt"},
      {{L"Z4 pool", L"Cell 1"}, 4, L"Cell 1.csv", L"cell1.csv"},
      {{L"Z4 pool", L"Hall 7"}, 0, L"Hall 7.Z4B", L"hall7.z4b"},
      {{L"Part-Pool", L"Steel"}, 0, L"Steel.Z4B", L"steel.z4b"},
      {{L"Part-Pool", L"Root pass"}, 1, L"Root pass", L"rootpass.z4b", true},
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
    if (c.shownPart) EXPECT_NE(m_container->RecordView(), nullptr) << label;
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
    // The name offered is a valid file name, of the type shown.
    EXPECT_EQ(seen.name, L"A_b & _c_, d" + std::wstring(file).substr(7));
    Leave(file);
  }
}

TEST_F(ExportCommand, AWriteThatCannotLandSaysSoAndLeavesTheOldFile) {
  m_profile.WriteInt(L"Setup", L"StdFilterIndex", 2);
  ExportOverHeldFile(Item({L"Z4 pool", L"Cell 1"}), L"locked.htm");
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

namespace {

// Reports of an alarm list, a measure list and the surveillance log, each
// as HTML, text and CSV, for the readers of check_export.py, which are told
// what each must show (reports.json): the machine's block, whose name and
// factory need escaping, for the lists of a machine with a fourth display
// line; none for the surveillance log, titled by the program's window and
// the log's name; the measure list's diagram as a picture in the report's
// "_DATA" folder.
TEST_F(ExportCommand, ListsAreWrittenAsReportsOfTheirWindows) {
  CWorkspaceModel& model = m_container->Model();
  const uint32_t machine = Item({L"Z4 pool", L"Cell 1"});
  ASSERT_TRUE(m_container->RenameItem(machine, kEscaped));
  DeviceRecord record{};
  ASSERT_TRUE(model.GetDeviceRecord(machine, record));
  PutText(record.settings.factory, "Plant \"North\", <2>");
  PutText(record.settings.machineId, "M-7");
  std::memset(record.lines[3], ' ', 20);
  std::memcpy(record.lines[3], "Line 4", 6);
  ASSERT_TRUE(m_container->StoreDeviceRecord(machine, record, model.Flags(machine)));
  // A measure list of two seams of part 5, 4 and 3 samples each.
  const uint32_t measures = model.FindMeasureList(machine);
  std::vector<uint8_t> list(34, ' ');
  const uint32_t two = 2;
  std::memcpy(list.data() + 30, &two, 4);
  for (uint32_t n : {4u, 3u}) {
    std::vector<uint8_t> r(270 + 8 * n, 0);
    r[10 + 160] = 5;
    std::memcpy(r.data() + 266, &n, 4);
    for (uint32_t i = 0; i < n; ++i) {
      r[270 + 8 * i] = uint8_t(10 + i);
      r[270 + 8 * i + 4] = 1;
    }
    list.insert(list.end(), r.begin(), r.end());
  }
  ASSERT_TRUE(model.AppendMeasures(measures, list.data(), list.size()));
  // One alarm in the surveillance log, of a machine whose name needs escaping.
  WATCHREC watch{};
  std::memset(watch.name, ' ', sizeof watch.name);
  std::memcpy(watch.name, "A<b & \"c\", d", 12);
  watch.flags = watchrec::kAlarmCertain;
  watch.time = 0x01DA000000000001ull;
  watch.message = 61508;
  watch.group = 1;
  watch.part = 4;
  watch.code = 2;
  ASSERT_TRUE(AppendWatchRecord(watch, nullptr, 0, nullptr));
  const uint32_t watchLog = model.FindRoot(itemflags::kSurveillanceLog);
  ASSERT_NE(watchLog, kTreeItemNone);

  const struct {
    uint32_t item;
    const char* kind;
    const wchar_t* stem;
  } lists[] = {{model.FindAlarmList(machine), "alarms", L"report_alarms"},
               {measures, "measures", L"report_measures"},
               {watchLog, "watch", L"report_watch"}};
  const wchar_t* const extensions[] = {L".htm", L".txt", L".csv"};
  CreateDirectoryW(LeftFolder().c_str(), nullptr);
  std::ofstream expected(Utf8(LeftFolder() + L"reports.json"));
  expected << "[";
  bool first = true;
  for (const auto& l : lists) {
    ASSERT_TRUE(Enabled(l.item)) << l.kind;
    const std::wstring label = model.Label(l.item);
    for (int type = 1; type <= 3; ++type) {
      const std::wstring file = std::wstring(l.stem) + extensions[type - 1];
      const std::string what = Utf8(file);
      m_profile.WriteInt(L"Setup", L"TextFilterIndex", type);
      const wintest::FileDialogSeen seen = Export(l.item, file);
      EXPECT_EQ(seen.filterIndex, type) << what;
      EXPECT_EQ(seen.name.rfind(label, 0), 0u) << what << ": offered " << Utf8(seen.name);
      EXPECT_EQ(m_profile.GetInt(L"Setup", L"TextFilterIndex", 0), type) << what;
      ASSERT_TRUE(Exists(m_files + L"\\" + file)) << what;
      Leave(file);
    }
    const bool device = std::string(l.kind) != "watch";
    const std::wstring title =
        device ? std::wstring(L"frame - ") + kEscaped + L" - " + label : L"frame - " + label;
    expected << (first ? "" : ",") << "{\"stem\": " << Json(l.stem) << ", \"kind\": \"" << l.kind
             << "\", \"device\": " << (device ? "true" : "false") << ", \"title\": " << Json(title) << "}";
    first = false;
  }
  expected << "]";
  expected.close();
  // The measure list's HTML report keeps its diagram beside it.
  const std::wstring picture = m_files + L"\\report_measures_DATA\\diagram.bmp";
  ASSERT_TRUE(Exists(picture));
  CreateDirectoryW((LeftFolder() + L"report_measures_DATA").c_str(), nullptr);
  EXPECT_TRUE(
      CopyFileW(picture.c_str(), (LeftFolder() + L"report_measures_DATA\\diagram.bmp").c_str(), FALSE));
}

// The save dialog of a list keeps name and type in step: it offers the
// extension of the type it shows, a change of type changes the extension
// offered, and a name typed with another type's extension is written as
// that type.
TEST_F(ExportCommand, TheNameOfferedFollowsTheTypeAndTheTypeTheNameTyped) {
  const uint32_t alarms = m_container->Model().FindAlarmList(Item({L"Z4 pool", L"Cell 1"}));
  m_profile.WriteInt(L"Setup", L"TextFilterIndex", 3);  // the last export was CSV
  std::wstring offered, afterChange;
  int ticks = 0;
  auto selectType = [](HWND dlg, int index) {
    HWND types = GetDlgItem(dlg, cmb1);
    SendMessageW(types, CB_SETCURSEL, index - 1, 0);
    // Wine's dialog takes the choice at CBN_SELENDOK, Windows' at CBN_SELCHANGE.
    for (WORD code : {WORD(CBN_SELENDOK), WORD(CBN_SELCHANGE)})
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(cmb1, code), (LPARAM)types);
  };
  wintest::DialogDriver driver(cmb1, {[&](HWND dlg) {
                                        offered = wintest::DialogText(dlg, CDM_GETSPEC);
                                        selectType(dlg, 1);  // HTML
                                        return true;
                                      },
                                      [&](HWND dlg) {
                                        afterChange = wintest::DialogText(dlg, CDM_GETSPEC);
                                        for (int id : {cmb13, edt1})
                                          if (GetDlgItem(dlg, id)) SetDlgItemTextW(dlg, id, L"typed.csv");
                                        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                                     (LPARAM)GetDlgItem(dlg, IDOK));
                                        return true;
                                      },
                                      [&](HWND dlg) {
                                        if (++ticks < 250) return false;
                                        PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
                                        return true;
                                      }});
  ASSERT_TRUE(m_container->SelectItem(alarms));
  SetFocus(Tree());
  m_container->SendMessage(WM_COMMAND, CWorkspaceContainer::kExportCommand, 0);
  std::wstring label;
  if (!m_container->Model().GetItemName(alarms, label)) label = m_container->Model().Label(alarms);
  EXPECT_EQ(offered, label + L".csv") << Utf8(offered);
  EXPECT_EQ(afterChange, label + L".htm") << Utf8(afterChange);
  // Written as CSV, the type of the name typed, which the next export offers.
  std::vector<uint8_t> bytes;
  FileErrorInfo e;
  ASSERT_TRUE(ReadWholeFile(m_files + L"\\typed.csv", bytes, false, e));
  const std::string narrow = [&] {
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += char(bytes[i]);
    return out;
  }();
  EXPECT_EQ(narrow.find('<'), std::string::npos) << narrow;
  EXPECT_NE(narrow.find(','), std::string::npos) << narrow;
  EXPECT_EQ(m_profile.GetInt(L"Setup", L"TextFilterIndex", 0), 3);
  EXPECT_FALSE(Exists(m_files + L"\\typed.csv.htm"));
}

// What the status bar is sent while a machine is exported, and whether the
// wait cursor stood meanwhile: a window of this thread in the status bar's
// place takes each text as it is sent.
struct StatusSeen {
  std::vector<std::wstring> texts;
  std::vector<bool> waiting;
  static StatusSeen* s_self;
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if ((m == StatusErrorMessage() || m == StatusInfoMessage()) && s_self) {
      wchar_t* text = TakeStatusText(l);
      if (text && m == StatusErrorMessage() && (w & kStatusSteady)) {
        s_self->texts.push_back(text);
        s_self->waiting.push_back(::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT));
      }
      free(text);
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  }
};
StatusSeen* StatusSeen::s_self = nullptr;

TEST_F(ExportCommand, AMachineExportShowsTheWaitCursorAndItsPercentInTheStatusBar) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = StatusSeen::Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ExportStatusSeen";
  RegisterClassW(&wc);
  HWND target = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                wc.hInstance, nullptr);
  ASSERT_NE(target, nullptr);
  StatusSeen seen;
  StatusSeen::s_self = &seen;
  HWND before = GetStatusTarget();
  SetStatusTarget(target);
  m_profile.WriteInt(L"Setup", L"StdFilterIndex", 2);  // HTML
  Export(Item({L"Z4 pool", L"Cell 1"}), L"busy.htm");
  SetStatusTarget(before);
  StatusSeen::s_self = nullptr;
  DestroyWindow(target);
  ASSERT_TRUE(Exists(m_files + L"\\busy.htm"));
  ASSERT_GE(seen.texts.size(), 3u);
  // From none to all done, each percent once and rising, under the wait
  // cursor; then "Ready".
  EXPECT_EQ(seen.texts.front(), L"Exporting... 0% done");
  EXPECT_EQ(seen.texts.back(), L"Ready");
  int last = -1;
  for (size_t i = 0; i + 1 < seen.texts.size(); ++i) {
    int percent = -1;
    ASSERT_EQ(swscanf(seen.texts[i].c_str(), L"Exporting... %d%% done", &percent), 1) << Utf8(seen.texts[i]);
    EXPECT_GT(percent, last) << Utf8(seen.texts[i]);
    last = percent;
    EXPECT_TRUE(seen.waiting[i]) << Utf8(seen.texts[i]);
  }
}

TEST_F(ExportCommand, AReportThatCannotLandSaysSoAndLeavesTheOldFile) {
  m_profile.WriteInt(L"Setup", L"TextFilterIndex", 3);
  ExportOverHeldFile(m_container->Model().FindAlarmList(Item({L"Z4 pool", L"Cell 1"})), L"alarms.csv");
}

}  // namespace
