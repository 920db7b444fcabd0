// A part of the simulated machine's port shown in the sheet: under Read Only
// an edit is neither stored nor sent (the simulator's command log shows no
// write), and once Read Only is off the same sheet takes edits, which reach
// the machine. The sheet is read-only while its port measures and while the
// machine stays locked. Under Read Only alarms read from the machine stay
// on it, and a network port's scan and surveillance selections and its
// scan of all nodes are not offered.
#include <atomic>
#include <thread>

#include "devicelink/remote/RemoteComPort.h"
#include "foundation/texts/Texts.h"
#include "resources/ids/frame.h"
#include "tests/workspace/container/ServerPortsFixture.h"

namespace {

// The shared fixture under a suite name of this file's own.
class PortReadOnly : public ServerPorts {
 protected:
  void TearDown() override {
    SetMachineUnlockUi(nullptr);
    SetReadOnlyMode(FALSE);
    ServerPorts::TearDown();
  }
  // The simulator's commands since the last clear.
  static std::string SimLog() { return z4sim::Ask("{\"cmd\": \"log\"}"); }
  static bool SimWrote() { return SimLog().find("\"write\"") != std::string::npos; }
  static void ClearSimLog() { z4sim::Ask("{\"cmd\": \"clear\"}"); }
  PartRecord Stored(uint32_t part) {
    PartRecord r{};
    EXPECT_TRUE(container->Model().GetPartRecord(part, r, nullptr, nullptr, true));
    return r;
  }
  // The sheet shows the item and whether it takes edits.
  bool ShownReadOnly(uint32_t item) {
    CSchweissView* sheet = container->RecordView();
    EXPECT_NE(sheet, nullptr);
    EXPECT_EQ(container->Selection(), item);
    return sheet && sheet->Sheet().ReadOnly();
  }
};

TEST_F(PortReadOnly, SwitchedBothWaysWithAPortPartShownNothingIsStoredOrSentWhileOn) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  unsigned key = 0;
  const uint32_t part = FirstPart(m, machine, &key);
  ASSERT_NE(part, kTreeItemNone);
  const uint32_t alarms = m.FindAlarmList(machine);
  ASSERT_NE(alarms, kTreeItemNone);
  PartRecord record = Stored(part);
  const int block = 0x21 + record.index;
  const std::vector<uint8_t> before = Bytes(record.record.bytes);
  const std::wstring changed = L"0021 - Z4 or Part <";

  ASSERT_TRUE(container->SelectItem(part));
  EXPECT_FALSE(ShownReadOnly(part));
  container->SwitchReadOnly(true);
  ASSERT_TRUE(IsReadOnlyMode());
  EXPECT_TRUE(ShownReadOnly(part)) << "the shown sheet is locked at once";

  // An edit under Read Only: leaving the part stores nothing, and Send
  // sends nothing.
  ClearSimLog();
  Rename(record, "REFUSED EDIT");
  container->RecordView()->SetData(record.record.bytes);
  ASSERT_TRUE(container->SelectItem(alarms));
  EXPECT_TRUE(Idle(part) && Idle(machine));
  EXPECT_EQ(Bytes(Stored(part).record.bytes), before);
  ASSERT_TRUE(container->SelectItem(part));
  EXPECT_TRUE(ShownReadOnly(part));
  container->RecordView()->SetData(record.record.bytes);
  Command(ID_SEND);
  EXPECT_TRUE(Idle(part) && Idle(machine));
  ASSERT_TRUE(container->SelectItem(alarms));
  EXPECT_EQ(Bytes(Stored(part).record.bytes), before);
  EXPECT_TRUE(LogLines(changed).empty());
  EXPECT_FALSE(SimWrote()) << SimLog().substr(0, 2000);
  EXPECT_EQ(SimBlock(int(key), block), before);

  // Switched off with the part shown: the same sheet takes the edit, which
  // is stored when the part is left and sent to the machine.
  ASSERT_TRUE(container->SelectItem(part));
  container->SwitchReadOnly(false);
  ASSERT_FALSE(IsReadOnlyMode());
  EXPECT_FALSE(ShownReadOnly(part)) << "the shown sheet is free again at once";
  Rename(record, "TAKEN EDIT");
  container->RecordView()->SetData(record.record.bytes);
  ASSERT_TRUE(container->SelectItem(alarms));
  EXPECT_EQ(LogLines(changed).size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 60000));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Stored(part).record.bytes + 176), 10), "TAKEN EDIT");
  EXPECT_TRUE(SimWrote());
  EXPECT_EQ(SimBlock(int(key), block), Bytes(Stored(part).record.bytes));
}

// The machine's password as the unlock asks for it: the answers in order,
// "" declines.
std::vector<std::wstring> g_passwords;
int g_prompts = 0;
INT_PTR AnswerPassword(const wchar_t*, wchar_t* entry, int size) {
  ++g_prompts;
  if (g_passwords.empty()) return IDCANCEL;
  std::wstring answer = g_passwords.front();
  g_passwords.erase(g_passwords.begin());
  if (answer.empty()) return IDCANCEL;
  wcsncpy(entry, answer.c_str(), size - 1);
  return IDOK;
}
int AnswerNo(const wchar_t*) {
  return IDNO;
}
void Told(const wchar_t*) {}

TEST_F(PortReadOnly, APortPartIsShownReadOnlyWhileItsPortMeasuresOrItsMachineStaysLocked) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  unsigned key = 0;
  const uint32_t part = FirstPart(m, machine, &key);
  const uint32_t list = m.FindMeasureList(machine);
  ASSERT_TRUE(part != kTreeItemNone && list != kTreeItemNone);
  Z4_COM_Thread* thread = container->PortThread(m.GetPortOfItem(part));
  ASSERT_NE(thread, nullptr);

  // Measuring: the port reads the part it welds.
  ASSERT_TRUE(container->SelectItem(list));
  Command(CWorkspaceContainer::kContinuousMeasuringCommand);
  ASSERT_TRUE(thread->IsMeasuring());
  ASSERT_TRUE(container->SelectItem(part));
  EXPECT_TRUE(ShownReadOnly(part));
  ASSERT_TRUE(container->SelectItem(list));
  Command(CWorkspaceContainer::kContinuousMeasuringCommand);
  EXPECT_FALSE(thread->IsMeasuring());
  ASSERT_TRUE(PumpUntil([&] { return Idle(list); }, 60000));
  ASSERT_TRUE(container->SelectItem(part));
  EXPECT_FALSE(ShownReadOnly(part));

  // Locked with a password: declined, the sheet stays locked; given, it is free.
  MachineUnlockUi ui;
  ui.askPassword = AnswerPassword;
  ui.askYesNo = AnswerNo;
  ui.tell = Told;
  SetMachineUnlockUi(&ui);
  const std::vector<uint8_t> identBefore = SimBlock(0, 24);
  // The machine locked with its password. (Every unlock writes the block
  // back without the password, as the machine takes it: locked anew each time.)
  auto lock = [&] {
    std::vector<uint8_t> ident = identBefore;
    ident[150] |= 0x04;
    PutSimBlock(0, 24, ident.data());
    std::vector<uint8_t> cfg = SimBlock(0, 1);
    cfg[252] = 0x04 | 0x10;
    std::memset(&cfg[150], 0, 64);
    std::memcpy(&cfg[150], "Secret7", 7);
    PutSimBlock(0, 1, cfg.data());
  };
  lock();
  ASSERT_TRUE(container->SelectItem(list));
  // The port keeps the machine's identification for a few seconds after
  // each transfer: the lock shows once that has gone stale.
  PumpUntil([] { return false; }, 5500);
  g_passwords = {L""};
  g_prompts = 0;
  ASSERT_TRUE(container->SelectItem(part));
  EXPECT_EQ(g_prompts, 1);
  EXPECT_TRUE(ShownReadOnly(part));
  ASSERT_TRUE(container->SelectItem(list));
  lock();
  g_passwords = {L"secret7"};
  g_prompts = 0;
  ASSERT_TRUE(container->SelectItem(part));
  EXPECT_EQ(g_prompts, 1);
  EXPECT_FALSE(ShownReadOnly(part));
  ASSERT_TRUE(container->SelectItem(list));
  PutSimBlock(0, 24, identBefore.data());
}

// A part shown while the machine does not answer and the port's knowledge
// of it has gone stale: the port's task thread asks the machine about its
// lock, and the window meanwhile paints and takes what other threads send
// it; the part is shown read-only until the machine answers again.
TEST_F(PortReadOnly, AShownPartWaitsForTheLockQuestionWithoutHoldingTheWindow) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  unsigned key = 0;
  const uint32_t part = FirstPart(m, machine, &key);
  const uint32_t list = m.FindAlarmList(machine);
  ASSERT_TRUE(part != kTreeItemNone && list != kTreeItemNone);
  ASSERT_TRUE(container->SelectItem(list));
  // What the port read of the machine answers for 5 seconds.
  PumpUntil([] { return false; }, 5500);
  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"silence\", \"ms\": 8000}");
  std::atomic<bool> selecting{true};
  std::atomic<DWORD> slowest{0};
  std::atomic<int> unanswered{0}, answered{0};
  const HWND window = container->m_hWnd;
  std::thread other([&] {
    while (selecting) {
      const DWORD start = GetTickCount();
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result))
        ++unanswered;
      else
        ++answered;
      const DWORD took = GetTickCount() - start;
      if (took > slowest) slowest = took;
      Sleep(50);
    }
  });
  const DWORD start = GetTickCount();
  ASSERT_TRUE(container->SelectItem(part));
  const DWORD took = GetTickCount() - start;
  selecting = false;
  std::atomic<bool> joined{false};
  std::thread joiner([&] {
    other.join();
    joined = true;
  });
  PumpUntil([&] { return joined.load(); }, 10000);  // the other thread's last message is taken
  joiner.join();
  EXPECT_GE(took, 2000u) << "the machine was not asked";
  EXPECT_TRUE(ShownReadOnly(part));
  EXPECT_EQ(unanswered.load(), 0) << "slowest " << slowest.load() << " ms";
  EXPECT_GT(answered.load(), 0);
  // The machine answers again: the part takes edits.
  z4sim::Ask("{\"cmd\": \"fault\", \"kind\": \"clear\"}");
  ASSERT_TRUE(container->SelectItem(list));
  ASSERT_TRUE(container->SelectItem(part));
  EXPECT_FALSE(ShownReadOnly(part));
}

TEST_F(PortReadOnly, AlarmsReceivedInReadOnlyModeStayOnTheMachine) {
  PutSimAlarms(500000);
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const uint32_t list = m.FindAlarmList(machine);
  ASSERT_NE(list, kTreeItemNone);
  ASSERT_TRUE(container->SelectItem(list));
  // "Delete alarms" on, then Read Only: the alarms are read, the machine
  // is neither asked about nor written to.
  Command(CWorkspaceContainer::kDeleteAlarmsCommand);
  ASSERT_TRUE(container->DeleteAlarmsOption());
  container->SwitchReadOnly(true);
  ASSERT_TRUE(IsReadOnlyMode());
  const size_t asked = questions.seen.size();
  ClearSimLog();
  Command(ID_RECEIVE);
  ASSERT_TRUE(PumpUntil([&] { return Idle(list); }, 60000));
  uint32_t size = 0;
  const uint8_t* read = m.Store().Payload(list, &size);
  EXPECT_EQ(ListCount(read, size), 3u) << "the alarms are read";
  EXPECT_EQ(questions.seen.size(), asked) << "nothing is asked";
  EXPECT_FALSE(SimWrote()) << SimLog().substr(0, 2000);
  EXPECT_EQ(SimBlock(0, 24)[193], 0) << "the machine keeps its alarms";
  // Read Only off, the deletion agreed to: the machine is told to delete them.
  container->SwitchReadOnly(false);
  ASSERT_TRUE(container->SelectItem(list));
  {
    wintest::ModalResponder agree;  // replaces the fixture's No for this question
    agree.Queue(IDYES);
    Command(ID_RECEIVE);
    ASSERT_TRUE(PumpUntil([&] { return Idle(list); }, 60000));
    EXPECT_EQ(agree.seen.size(), 1u);
  }
  EXPECT_TRUE(SimWrote());
  EXPECT_EQ(SimBlock(0, 24)[193], 1) << "the machine was told to delete its alarms";
}

TEST_F(PortReadOnly, TheNetworkPortsSelectionsAndScanOfAllNodesAreNotOfferedInReadOnlyMode) {
  if (!KnowNetworkPort(0x01)) GTEST_SKIP() << "not run with a simulated device network";
  const std::wstring key = L"COM" + std::to_wstring(com);
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;
  OpenContainer();
  CWorkspaceModel& m = container->Model();
  // The port opened as a network, its initialisation over.
  uint32_t port = kTreeItemNone;
  PortRecord rec{};
  ASSERT_TRUE(PumpUntil(
      [&] {
        port = m.FindPort(0xFFFFFFFF, 0, com);
        return port != kTreeItemNone && m.GetPortOfItem(port, &rec) != kTreeItemNone && rec.portType == 3 &&
               container->PortThread(port) && !LogLines(key + L" successfully initialized").empty() &&
               IsWindowEnabled(container->m_hWnd);
      },
      120000));
  ASSERT_TRUE(container->SelectItem(port));
  SetFocus(container->Tree());
  auto enabled = [&](UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    container->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    return ui.m_bEnabled != FALSE;
  };
  constexpr UINT kScanAllNodes = 34062;
  const UINT commands[] = {CWorkspaceContainer::kNetConfigCommand, CWorkspaceContainer::kWatchConfigCommand,
                           kScanAllNodes};
  for (UINT id : commands) EXPECT_TRUE(enabled(id)) << id;
  PortRecord before{};
  m.GetPortOfItem(port, &before);
  container->SwitchReadOnly(true);
  for (UINT id : commands) EXPECT_FALSE(enabled(id)) << id;
  // Chosen anyway (a key, a menu left open): nothing opens, nothing changes.
  const size_t asked = questions.seen.size();
  for (UINT id : commands) Command(id);
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(questions.seen.size(), asked);
  PortRecord after{};
  m.GetPortOfItem(port, &after);
  EXPECT_EQ(after.options, before.options);
  container->SwitchReadOnly(false);
  for (UINT id : commands) EXPECT_TRUE(enabled(id)) << id;
}

}  // namespace
