// Watch reports posted to the workspace window as the task thread posts
// them (message 1827 with a heap copy) end up in the surveillance log; the
// log's window in the workspace's pane follows them, and the workspace's
// Delete clears the log after asking.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/protocol/PortTask.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "protolog/surveillance/win/WatchFiles.h"
#include "protolog/surveillance/win/WatchReports.h"
#include "protolog/surveillance/win/WatchWnd.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/TreeReading.h"
#include "tests/workspace/container/QuietPrompt.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace watchrec;

namespace {

// Posted messages are handled only while this thread pumps, so a Pump stands between each group of
// posts and the checks on its result.
void Pump() {
  wintest::Pump(100);
}

// A report in a heap block, as the task thread posts it.
uint8_t* HeapReport(uint8_t kind, uint8_t byte1, uint16_t index, const std::vector<AlarmEntry>& alarms,
                    uint32_t samples) {
  // The block holds the task header, the watch area and then 8 bytes for each sample. It comes
  // from calloc, so fields not set below are zero, and nothing in this test frees it after the
  // post.
  const size_t size = porttask::kHeaderSize + sizeof(WatchArea) + samples * 8;
  auto* bytes = static_cast<uint8_t*>(calloc(1, size));
  auto* a = reinterpret_cast<WatchArea*>(bytes + porttask::kHeaderSize);
  a->state = {kind, byte1, 0, 0x01D9BBBB00000001ull};
  a->index = index;
  // The name goes into the slot of the reporting index, so the log shows the right name only if it
  // looks up the same slot. The index has to lie within the names array.
  std::snprintf(a->names[index], 31, "Robot %u", index);
  a->alarmCount = uint32_t(alarms.size());
  for (size_t i = 0; i < alarms.size(); ++i) a->alarms[i] = alarms[i];
  for (int i = 0; i < 256; ++i) a->part[i] = uint8_t(i);
  a->sampleCount = samples;
  // Setting the lowest bit keeps each byte from being zero, so no sample counts as empty and the
  // full number reaches the log.
  for (uint32_t i = 0; i < samples * 8; ++i)
    bytes[porttask::kHeaderSize + sizeof(WatchArea) + i] = uint8_t(i | 1);
  return bytes;
}

}  // namespace

TEST(WatchReports, ReportsPostedToTheWorkspaceReachTheLog) {
  const std::string dir = z4test::ScratchDir();
  const std::wstring folder(dir.begin(), dir.end());
  z4::SetProgramFolderOverride(folder);
  // The setup holds pointers to the log, the profile and the prompt, so these locals have to
  // outlive the container.
  CLogFile log;
  ASSERT_TRUE(log.Open((folder + L"\\activity.log").c_str()));
  z4::CProfile profile;
  profile.SetPath(folder + L"\\user.INI");
  CQuietPrompt prompt;

  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"WatchReportsFrame";
  wc.hInstance = GetModuleHandleW(nullptr);
  RegisterClassW(&wc);
  HWND frameWnd = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                  nullptr, wc.hInstance, nullptr);
  CWnd frame;
  frame.Attach(frameWnd);
  WorkspaceSetup setup;
  setup.log = &log;
  setup.profile = &profile;
  setup.prompt = &prompt;
  setup.client = [] { return static_cast<CZ4ToolClient*>(nullptr); };
  // The link under test: the container hands the bytes of each posted report to this callback,
  // which writes them to the surveillance files.
  setup.watchReport = [](const uint8_t* report, size_t size) { AppendWatchReport(report, size); };
  // Returns null if the list cannot be created; otherwise the caller takes over the window object.
  setup.watchView = [](CWnd* parent, UINT id, const RECT& r) -> std::unique_ptr<CWnd> {
    auto v = std::make_unique<CWatchWnd>(true);
    if (!v->CreateList(WS_CHILD | WS_VISIBLE, r, parent, id)) return nullptr;
    return v;
  };
  CWorkspaceContainer* container = CreateWorkspaceContainer(&frame, 59648, setup);
  ASSERT_NE(container, nullptr);
  Pump();

  const HWND w = container->m_hWnd;
  // Surveillance started at [021.1]; three alarms, one of which asks for
  // values; recorded values of group 3 part 2; a state the log does not keep.
  PostMessageW(w, porttask::kMsgWatchData, 0, LPARAM(HeapReport(1, 0, 43, {}, 0)));
  // The low half of an alarm's second value is group * 32 + part and the high half is the code: 36
  // = 1 * 32 + 4, 73 = 2 * 32 + 9 and 127 = 3 * 32 + 31. Only the alarm with code 0x0080 gets the
  // 4 samples.
  PostMessageW(w, porttask::kMsgWatchData, 0,
               LPARAM(HeapReport(24, 0, 6,
                                 {{1000ull << 32 | 1, 0x0002u << 16 | 36},
                                  {1001ull << 32 | 1, 0x0080u << 16 | 73},
                                  {1002ull << 32 | 1, 0x4000u << 16 | 127}},
                                 4)));
  // Here the byte holds part * 4 + group, so 2 * 4 + 3 stands for group 3 part 2.
  PostMessageW(w, porttask::kMsgWatchData, 0, LPARAM(HeapReport(26, 2 * 4 + 3, 6, {}, 6)));
  PostMessageW(w, porttask::kMsgWatchData, 0, LPARAM(HeapReport(27, 0, 6, {}, 0)));
  Pump();

  std::vector<WATCHREC> r;
  // One record for the start, three for the alarms and one for the values; the report of kind 27
  // adds none. The start's index 43 = 21 * 2 + 1 gives group 21 part 1.
  ASSERT_EQ(CountWatchRecords(), 5u);
  ASSERT_TRUE(ReadWatchRecords(0, 5, r));
  const struct {
    uint32_t message;
    uint8_t flags, group, part;
    uint16_t code;
    const char* name;
  } expected[] = {
      {64106, kText, 21, 1, 0, "Robot 43"},
      {61508, kAlarmCertain, 1, 4, 0x0002, "Robot 6"},
      {61508, kAlarmCertain | kHasData | kCounted, 2, 9, 0x0080, "Robot 6"},
      {61508, kAlarmCertain, 3, 31, 0x4000, "Robot 6"},
      {64111, kText | kHasData | kCounted, 3, 2, 0, "Robot 6"},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r[i].message, expected[i].message);
    EXPECT_EQ(r[i].flags, expected[i].flags);
    EXPECT_EQ(r[i].group, expected[i].group);
    EXPECT_EQ(r[i].part, expected[i].part);
    EXPECT_EQ(r[i].code, expected[i].code);
    EXPECT_STREQ(r[i].name, expected[i].name);
  }
  WatchEntry e;
  ASSERT_TRUE(FindWatchEntry(2, e));
  EXPECT_EQ(e.count, 4u);
  // The last byte of the part block shows that all 256 bytes were kept.
  EXPECT_EQ(e.part[255], 255);
  ASSERT_TRUE(FindWatchEntry(4, e));
  EXPECT_EQ(e.count, 6u);

  // The log's item shows the window; a further report reaches it.
  const HWND tree = container->Tree();
  HTREEITEM top = treetest::Find(tree, {L"Surveillance LOG"});
  ASSERT_NE(top, nullptr);
  // Selecting the item makes the container create the view through setup.watchView, so View() is
  // read only after this.
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(top));
  Pump();
  auto* view = static_cast<CWatchWnd*>(container->View());
  // The cast above is unchecked, so the class is confirmed here before the view is used as a
  // CWatchWnd.
  ASSERT_TRUE(view && view->IsKindOf(RUNTIME_CLASS(CWatchWnd)));
  EXPECT_EQ(view->GetLineCount(), 5);
  PostMessageW(w, porttask::kMsgWatchData, 0, LPARAM(HeapReport(2, 0, 43, {}, 0)));
  Pump();
  EXPECT_EQ(view->GetLineCount(), 6);

  // Delete asks, then clears the log down to the line naming who did it.
  {
    wintest::ModalResponder answers;
    // The answer has to be queued first: the question is modal and runs inside the SendMessageW
    // below, which would not return without it.
    answers.Queue(IDYES);
    SetFocus(tree);
    SendMessageW(w, WM_COMMAND, CWorkspaceContainer::kDeleteCommand, 0);
    Pump();
    // An empty queue proves that the question was really asked.
    EXPECT_EQ(answers.Pending(), 0u);
  }
  EXPECT_EQ(CountWatchRecords(), 1u);
  EXPECT_EQ(view->GetLineCount(), 1);
  // The activity log is closed before it is read back, so that its text is complete on disk.
  log.Close();
  std::string narrow;
  {
    FILE* f = _wfopen((folder + L"\\activity.log").c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    int ch;
    // Skipping the zero bytes turns wide ASCII text into narrow text that can be searched. The 6
    // items are the five records and the further report.
    while ((ch = fgetc(f)) != EOF)
      if (ch) narrow += char(ch);
    fclose(f);
  }
  EXPECT_NE(narrow.find("0046 - Deleted 6 Items from <\"Surveillance LOG\">"), std::string::npos) << narrow;

  // The container goes while the objects it points to still exist. The wrapper then lets go of the
  // frame's handle before the frame is destroyed.
  container->DestroyWindow();
  frame.Detach();
  DestroyWindow(frameWnd);
  z4::SetProgramFolderOverride(L"");
}
