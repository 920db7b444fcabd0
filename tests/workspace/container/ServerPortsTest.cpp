// The workspace window against the real server (the packet switch with its
// server object, in this process) and the simulated machine on a COM port:
// "Ports" shows the ports that opened; a stopped server keeps the port
// through one missed poll and loses it, with its task thread, after three; a
// started server brings it back. The port's scan finds the simulated machine
// and receives it whole: its node carries the simulator's name and memory.
// Closing the window mid-scan leaves no task thread running. The machine is
// read again by Receive and by selecting it when not current, and an edited
// part is sent by leaving it and by Send (the same steps run with the
// machine on another computer in RemotePortsTest.cpp); a part only looked
// at is neither stored nor sent, whatever the sheet corrects in it. A machine's
// alarms and measure values read from the tree reach its lists and the view
// that shows them; the port's surveillance switches with its options. A
// network port without a selection of machines for its scan says so; what
// its surveillance finds on a simulated device network lands in the
// surveillance log; a surveillance that cannot come back at start for want
// of a selection is off.
#include <set>

#include "tests/workspace/container/ServerPortsFixture.h"
#include "workspace/model/PortOptions.h"

namespace {

TEST_F(ServerPorts, PortsFollowTheServerAndOneMissedPollKeepsThem) {
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;  // the program's global client, as the application makes it
  OpenContainer();
  uint32_t computer = ThisComputer();
  ASSERT_NE(computer, kTreeItemNone);
  // The simulator's port is shown, with a task thread for every port node.
  const std::wstring simPort = L"COM" + std::to_wstring(com);
  auto shown = [&] {
    std::vector<std::wstring> t = PortTexts();
    return std::find(t.begin(), t.end(), simPort) != t.end();
  };
  ASSERT_TRUE(PumpUntil(shown, 120000));
  const std::vector<std::wstring> reported = ServerPortTexts();
  EXPECT_NE(std::find(reported.begin(), reported.end(), simPort), reported.end());
  EXPECT_EQ(container->PortThreadCount(), PortTexts().size());

  server.reset();
  // The first miss leaves the port where it was.
  ASSERT_TRUE(PumpUntil([&] { return container->Misses(computer) >= 1; }, 90000));
  EXPECT_TRUE(shown());
  ASSERT_TRUE(PumpUntil([&] { return !HasPorts(); }, 120000));
  EXPECT_GE(container->Misses(computer), CWorkspaceContainer::kMissesBeforeDrop);
  // The port that went took its task thread with it.
  EXPECT_EQ(container->PortThreadCount(), 0u);
  EXPECT_EQ(Z4_COM_Thread::ThreadCount(), 0u);

  ASSERT_TRUE(StartServer());
  EXPECT_TRUE(PumpUntil(shown, 90000));
  EXPECT_EQ(container->PortThreadCount(), PortTexts().size());
}

TEST_F(ServerPorts, TheScanFindsTheSimulatedMachineAndReceivesItWhole) {
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;
  OpenContainer();
  ASSERT_FALSE(HeaderName(SimBlock(0, 0x20)).empty());
  const uint32_t machine = WaitForMachine();
  ASSERT_NE(machine, kTreeItemNone);
  ExpectMachineEqualsSimulator(machine);
}

TEST_F(ServerPorts, ClosingTheWindowMidScanLeavesNoThreadRunning) {
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;
  OpenContainer();
  // The port is made and its opening and scan are under way.
  ASSERT_TRUE(PumpUntil([&] { return container->PortThreadCount() > 0; }, 60000));
  PumpUntil([] { return false; }, 500);
  container->DestroyWindow();  // the object goes with its window
  container = nullptr;
  EXPECT_EQ(Z4_COM_Thread::ThreadCount(), 0u);
}

TEST_F(ServerPorts, AlarmsReadFromTheTreeReachTheListAndItsView) {
  // Three alarms in device seconds, the newest at the machine's clock.
  PutSimAlarms(500000);
  const uint32_t* c = kSimAlarmCodes;

  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const uint32_t list = m.FindAlarmList(machine);
  ASSERT_NE(list, kTreeItemNone);
  ASSERT_TRUE(container->SelectItem(list));
  auto* view = dynamic_cast<CAlarmWnd*>(container->View());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->List().GetItemCount(), 0);

  Command(ID_RECEIVE);
  EXPECT_FALSE(Idle(list)) << "the list is busy while its alarms are read";
  ASSERT_TRUE(PumpUntil([&] { return Idle(list); }, 60000));
  uint32_t size = 0;
  const uint8_t* block = m.Store().Payload(list, &size);
  ASSERT_TRUE(block);
  ASSERT_EQ(size, kAlarmHead + 3 * sizeof(AlarmListEntry));
  const auto* head = reinterpret_cast<const ListHead*>(block);
  EXPECT_EQ(+head->count, 3u);
  const std::vector<uint8_t> header = SimBlock(0, 0x20);
  EXPECT_EQ(std::string(head->name, 30), std::string(header.begin() + 129, header.begin() + 159));
  const auto* entries = reinterpret_cast<const AlarmListEntry*>(block + kAlarmHead);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].partGroup, uint8_t(c[i]));
    EXPECT_EQ(entries[i].alarm, uint16_t(c[i] >> 16));
  }
  auto time = [&](int i) { return uint64_t(entries[i].timeHigh) << 32 | entries[i].timeLow; };
  EXPECT_EQ(int64_t(time(2) - time(0)), 60 * 10000000ll);
  // The list's view, shown again once the read ended, holds its lines.
  view = dynamic_cast<CAlarmWnd*>(container->View());
  ASSERT_NE(view, nullptr);
  const auto lines = measure::AlarmLinesOf(block, size, true, views::ResourceTexts(), views::ToLocalFileTime);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(view->List().GetItemCount(), 3);
  for (int row = 0; row < 3; ++row)
    for (size_t col = 0; col < lines[row].size(); ++col)
      EXPECT_EQ(view->List().GetItemText(row, int(col)), lines[row][col]) << row << "," << col;
  EXPECT_EQ(LogLines(L"0038 - Received 3 alarm message(s) for <").size(), 1u);
  // "Delete alarms" is off: the machine keeps them.
  EXPECT_EQ(SimBlock(0, 24)[193], 0);
  // A second read appends the same three.
  Command(ID_RECEIVE);
  ASSERT_TRUE(PumpUntil([&] { return Idle(list); }, 60000));
  EXPECT_EQ(ListCount(m.Store().Payload(list, &size), size), 6u);
  view = dynamic_cast<CAlarmWnd*>(container->View());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->List().GetItemCount(), 6);
  // "Delete alarms" on and the machine not in the pool: the user is asked
  // first, and No leaves them on the machine.
  Command(CWorkspaceContainer::kDeleteAlarmsCommand);
  ASSERT_TRUE(container->DeleteAlarmsOption());
  const size_t asked = questions.seen.size();
  Command(ID_RECEIVE);
  ASSERT_TRUE(PumpUntil([&] { return Idle(list); }, 60000));
  ASSERT_EQ(questions.seen.size(), asked + 1);
  EXPECT_NE(questions.seen.back().find(
                L"This Z4 is not in the local Z4 Pool.\nDo you really want to delete the alarm messages?"),
            std::wstring::npos);
  EXPECT_EQ(SimBlock(0, 24)[193], 0);
  EXPECT_EQ(ListCount(m.Store().Payload(list, &size), size), 9u);
}

TEST_F(ServerPorts, MeasuringStartedFromTheTreeFillsTheMeasurementWindow) {
  // Ten samples of part 3 in the machine's first sample buffer.
  uint8_t samples[256] = {};
  for (int i = 0; i < 10; ++i) {
    samples[i * 8] = uint8_t(i + 1);
    samples[i * 8 + 4] = 3 << 3;
  }
  PutSimBlock(0, 8, samples);
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const uint32_t list = m.FindMeasureList(machine);
  ASSERT_NE(list, kTreeItemNone);
  ASSERT_TRUE(container->SelectItem(list));
  CMeasureWnd* window = container->MeasureWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->HasData());
  window = nullptr;  // a busy list shows the folder view meanwhile
  Z4_COM_Thread* thread = container->PortThread(m.GetPortOfItem(list));
  ASSERT_NE(thread, nullptr);

  Command(CWorkspaceContainer::kContinuousMeasuringCommand);
  EXPECT_TRUE(thread->IsMeasuring());
  EXPECT_FALSE(Idle(list));
  EXPECT_EQ(LogLines(L"0026 - Continuous measurement at <").size(), 1u);
  PumpUntil([] { return false; }, 3000);
  Command(CWorkspaceContainer::kContinuousMeasuringCommand);
  EXPECT_FALSE(thread->IsMeasuring());
  EXPECT_EQ(LogLines(L"0027 - Continuous measurement at <").size(), 1u);
  // Posted once measuring ends: one record of part 3, the task then ends.
  ASSERT_TRUE(PumpUntil([&] { return Idle(list); }, 30000));
  window = container->MeasureWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->HasData());
  uint32_t size = 0;
  const uint8_t* payload = m.Store().Payload(list, &size);
  ASSERT_EQ(ListCount(payload, size), 1u);
  const uint8_t* record = measure::GetRecord(payload, size, 0);
  ASSERT_TRUE(record);
  const auto* head = reinterpret_cast<const MeasureRecordHead*>(record);
  EXPECT_EQ(head->part, 3);
  EXPECT_EQ(head->bank, 0);
  EXPECT_GE(+head->count, 10u);
  EXPECT_EQ(+head->count % 10, 0u);
  const std::vector<uint8_t> part = SimBlock(0, 0x23);
  EXPECT_EQ(std::vector<uint8_t>(head->record, head->record + 256), part);
  const std::vector<uint8_t> header = SimBlock(0, 0x20);
  EXPECT_EQ(std::string(reinterpret_cast<const ListHead*>(payload)->name, 30),
            std::string(header.begin() + 129, header.begin() + 159));
  // The window shows it: one line, group 0 and part 3.
  ASSERT_EQ(window->RecordList().GetCount(), 1);
  const std::wstring line = window->RecordList().GetLBText(0);
  EXPECT_NE(line.find(L"Group:00 Teil:03"), std::wstring::npos) << line;
  EXPECT_EQ(window->ListCopy(), std::vector<uint8_t>(payload, payload + size));
  const auto values = LogLines(L"0039 - Received " + std::to_wstring(head->count) + L" measure values for <");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NE(values[0].find(L"> Group 0 Part 3"), std::wstring::npos) << values[0];
  PutSimBlock(0, 8, std::vector<uint8_t>(256, 0).data());
}

// Surveillance is offered on a device network's port (and a Protocol 2
// logging port): here the machine of node 3 of a simulated network.
TEST_F(ServerPorts, SurveillanceSwitchesWithTheSelectionAndComesBackAfterMeasuring) {
  if (!KnowNetworkPort(0x01)) GTEST_SKIP() << "not run with a simulated device network";
  const std::wstring key = L"COM" + std::to_wstring(com);
  std::wstring node3(512, L'0');
  node3[6] = L'1';  // node 3, channel 0
  profile.WriteString(L"Z4Network", (L"ScanWhat" + key).c_str(), node3.c_str());
  HWND status = MakeStatusTarget();
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  const uint32_t port = m.GetPortOfItem(machine);
  ASSERT_TRUE(container->SelectItem(port));
  auto options = [&] {
    PortRecord rec{};
    m.GetPortOfItem(port, &rec);
    return rec.options;
  };
  ASSERT_TRUE(Enabled(CWorkspaceContainer::kSurveillanceCommand));

  // No machine selected for it: refused with the status text, nothing logged.
  Command(CWorkspaceContainer::kSurveillanceCommand);
  const std::wstring refused =
      L"Please select at least one Z4 in \"Configuration->Z4 Surveillance config...\"";
  PumpUntil(
      [&] { return std::find(g_statusTexts.begin(), g_statusTexts.end(), refused) != g_statusTexts.end(); },
      5000);
  EXPECT_EQ(options() & 1, 0);
  EXPECT_NE(std::find(g_statusTexts.begin(), g_statusTexts.end(), refused), g_statusTexts.end())
      << (g_statusTexts.empty() ? std::string("no status text")
                                : std::string(g_statusTexts.back().begin(), g_statusTexts.back().end()));
  EXPECT_TRUE(LogLines(L"surveillance at").empty());

  profile.WriteString(L"Z4Network", (L"WatchWhat" + key).c_str(), node3.c_str());
  Command(CWorkspaceContainer::kSurveillanceCommand);
  EXPECT_EQ(options() & 1, 1);
  EXPECT_EQ(LogLines(L"0042 - Z4 surveillance at " + key + L" started").size(), 1u);
  // Written with options, surveillance on.
  EXPECT_EQ(profile.GetInt(L"Ports", key.c_str(), 0) & 0x05, 0x05);
  // The watch checks the machine, as its status texts tell.
  EXPECT_TRUE(PumpUntil(
      [] {
        for (const std::wstring& t : g_statusTexts)
          if (t.find(L"Checking ") != std::wstring::npos) return true;
        return false;
      },
      30000));

  // Measuring holds the port alone; stopping it brings the surveillance back.
  const uint32_t list = m.FindMeasureList(machine);
  ASSERT_TRUE(container->SelectItem(list));
  Command(CWorkspaceContainer::kContinuousMeasuringCommand);
  PumpUntil([] { return false; }, 1500);
  Command(CWorkspaceContainer::kContinuousMeasuringCommand);
  EXPECT_EQ(LogLines(L"0042 - Z4 surveillance at " + key + L" started").size(), 2u);
  EXPECT_EQ(options() & 1, 1);

  ASSERT_TRUE(container->SelectItem(port));
  Command(CWorkspaceContainer::kSurveillanceCommand);
  EXPECT_EQ(options() & 1, 0);
  EXPECT_EQ(LogLines(L"0041 - Z4 surveillance at " + key + L" stopped").size(), 1u);
  EXPECT_EQ(profile.GetInt(L"Ports", key.c_str(), 0) & 0x05, 0x01);
  SetStatusTarget(nullptr);
  DestroyWindow(status);
}

// Address indexes (2 x node + channel) of the simulated network's machines.
constexpr int kNode3 = 6, kNode9 = 18;

// A surveillance log record as the file holds it: 48 bytes, little-endian.
struct LogRecord {
  std::string name;  // trailing blanks and NULs cut
  uint8_t flags, group, part;
  uint64_t time;
  uint32_t message;
  uint16_t code;
};
std::vector<LogRecord> ReadSurveillanceLog(const std::wstring& path) {
  std::vector<LogRecord> out;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return out;
  uint8_t b[48];
  while (fread(b, 1, 48, f) == 48) {
    LogRecord r;
    r.name.assign(reinterpret_cast<const char*>(b), 31);
    while (!r.name.empty() && (r.name.back() == ' ' || r.name.back() == '\0')) r.name.pop_back();
    r.flags = b[31];
    std::memcpy(&r.time, b + 32, 8);
    std::memcpy(&r.message, b + 40, 4);
    r.group = b[44];
    r.part = b[45];
    std::memcpy(&r.code, b + 46, 2);
    out.push_back(r);
  }
  fclose(f);
  return out;
}
std::string NodeArgs(int node) {
  return "\"node\": " + std::to_string(node) + ", \"channel\": 0";
}
std::vector<uint8_t> NodeBlock(int node, int block) {
  const std::string hex = z4sim::Field(
      z4sim::Ask("{\"cmd\": \"get\", " + NodeArgs(node) + ", \"block\": " + std::to_string(block) + "}"),
      "data");
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}
void PutNodeBlock(int node, int block, const uint8_t* data) {
  const std::string hex = Hex256(data);
  z4sim::Ask("{\"cmd\": \"put\", " + NodeArgs(node) + ", \"block\": " + std::to_string(block) +
             ", \"data\": \"" + hex + "\"}");
}

TEST_F(ServerPorts, TheNetworkPortAsksForAScanSelectionAndItsSurveillanceFillsTheLog) {
  // Known, and with values read on alarm; the port of its modem lines stays
  // hidden, as every other port.
  if (!KnowNetworkPort(0x11)) GTEST_SKIP() << "not run with a simulated device network";
  const std::wstring key = L"COM" + std::to_wstring(com);
  HWND status = MakeStatusTarget();
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;
  OpenContainer();

  // No machine selected for the scan: the status bar asks for one.
  const std::wstring ask = L"Please select at least one Z4 in \"Configuration->Z4 Net  config...\"";
  auto asked = [&] {
    return std::find(g_statusTexts.begin(), g_statusTexts.end(), ask) != g_statusTexts.end();
  };
  EXPECT_TRUE(PumpUntil(asked, 120000))
      << (g_statusTexts.empty() ? std::string("no status text")
                                : std::string(g_statusTexts.back().begin(), g_statusTexts.back().end()));
  CWorkspaceModel& m = container->Model();
  const uint32_t port = m.FindPort(0xFFFFFFFF, 0, com);
  ASSERT_NE(port, kTreeItemNone);
  PortRecord rec{};
  m.GetPortOfItem(port, &rec);
  ASSERT_EQ(rec.portType, 3u);

  EXPECT_EQ(std::find(g_statusTexts.begin(), g_statusTexts.end(), L"Clean Stickout"), g_statusTexts.end());
  EXPECT_TRUE(m.Children(port).empty()) << "no machine is looked for";

  // Surveillance of nodes 3 and 9: each is identified by the name in its
  // group header and then polled by that name.
  std::wstring mask(512, L'0');
  mask[kNode3] = mask[kNode9] = L'1';
  profile.WriteString(L"Z4Network", (L"WatchWhat" + key).c_str(), mask.c_str());
  ASSERT_TRUE(container->SelectItem(port));
  Command(CWorkspaceContainer::kSurveillanceCommand);
  EXPECT_EQ(LogLines(L"0042 - Z4 surveillance at " + key + L" started").size(), 1u);
  // The port's status texts carry its name in front.
  auto shown = [&](const std::wstring& text) {
    for (const std::wstring& t : g_statusTexts)
      if (t.find(text) != std::wstring::npos) return true;
    return false;
  };
  EXPECT_TRUE(PumpUntil([&] { return shown(L"Checking Node 3.0") && shown(L"Checking Node 9.0"); }, 90000));

  // What it finds lands in the surveillance log, read here from its file.
  const std::wstring logFile = folder + L"Z4Watch.Bin";
  auto records = [&](uint32_t message) {
    std::vector<LogRecord> out;
    for (const LogRecord& r : ReadSurveillanceLog(logFile))
      if (r.message == message) out.push_back(r);
    return out;
  };
  ASSERT_TRUE(PumpUntil([&] { return records(64106).size() >= 2; }, 60000));
  std::vector<LogRecord> found = records(64106);
  ASSERT_EQ(found.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const int node = i == 0 ? 3 : 9;
    EXPECT_EQ(found[i].flags, 0x08);
    EXPECT_EQ(found[i].group, node);
    EXPECT_EQ(found[i].part, 0);
    EXPECT_EQ(found[i].code, 0);
    EXPECT_EQ(found[i].name, "Node " + std::to_string(node) + ".0");
    EXPECT_NE(found[i].time, 0u);
  }
  // Events of node 3: a seam start (program 2 of group 1, part 5) and a new
  // part (group 2, part 3).
  z4sim::Ask("{\"cmd\": \"states\", " + NodeArgs(3) + ", \"codes\": [[197, 41], [131, 2]]}");
  ASSERT_TRUE(PumpUntil([&] { return !records(61604).empty() && !records(61507).empty(); }, 30000));
  const LogRecord seam = records(61604)[0], part = records(61507)[0];
  EXPECT_EQ(seam.flags, 0x02);
  EXPECT_EQ(seam.group, 1);
  EXPECT_EQ(seam.part, 5);
  EXPECT_EQ(seam.code, 2);
  EXPECT_EQ(part.flags, 0x01);
  EXPECT_EQ(part.group, 2);
  EXPECT_EQ(part.part, 3);
  EXPECT_EQ(part.code, 0x0200);
  // Two alarms of node 3, 30 and 10 device seconds before its clock: a
  // record each, with its own time, place and alarm bits; the last one's
  // values (bit 0 of its alarm bits) come with it.
  std::vector<uint8_t> ident = NodeBlock(3, 24);
  ASSERT_EQ(ident.size(), 256u);
  const uint32_t clock = 800000;
  std::memcpy(&ident[184], &clock, 4);
  PutNodeBlock(3, 24, ident.data());
  uint8_t codes[256] = {}, times[256] = {};
  const uint32_t c[2] = {0x00400022, 0x00030101}, t[2] = {clock - 30, clock - 10};
  std::memcpy(codes, c, sizeof c);
  std::memcpy(times, t, sizeof t);
  PutNodeBlock(3, 25, codes);
  PutNodeBlock(3, 26, times);
  uint8_t samples[256] = {};
  for (int i = 0; i < 10; ++i) samples[i * 8] = uint8_t(i + 1);
  PutNodeBlock(3, 8, samples);
  z4sim::Ask("{\"cmd\": \"states\", " + NodeArgs(3) + ", \"codes\": [[24, 0]]}");
  ASSERT_TRUE(PumpUntil([&] { return records(61508).size() >= 2; }, 30000));
  std::vector<LogRecord> alarms = records(61508);
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].code, 0x0040);
  EXPECT_EQ(alarms[0].flags, 0x01);
  EXPECT_EQ(alarms[0].group, 1);
  EXPECT_EQ(alarms[0].part, 2);
  EXPECT_EQ(alarms[1].code, 0x0003);
  EXPECT_EQ(alarms[1].flags, 0x15) << "with its values in a counted extension entry";
  EXPECT_EQ(alarms[1].group, 0);
  EXPECT_EQ(alarms[1].part, 1);
  EXPECT_EQ(int64_t(alarms[1].time - alarms[0].time), 20 * 10000000ll);
  EXPECT_EQ(alarms[0].name, "Node 3.0");
  // The extension entry: the record, the part record, 10 samples.
  {
    FILE* f = _wfopen((folder + L"Z4WatchExt.Bin").c_str(), L"rb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> ext(4096);
    ext.resize(fread(ext.data(), 1, ext.size(), f));
    fclose(f);
    ASSERT_EQ(ext.size(), 48u + 256 + 4 + 10 * 8);
    uint32_t n;
    std::memcpy(&n, ext.data() + 304, 4);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(ext[308 + 9 * 8], 10);
    EXPECT_EQ(ext[31], 0x15);
    EXPECT_EQ(std::vector<uint8_t>(ext.begin() + 48, ext.begin() + 304), NodeBlock(3, 0x21))
        << "its part record";
  }
  // Node 9 stops answering: one record of communication trouble with the
  // time-out; the end of the surveillance then names node 3 alone.
  z4sim::Ask("{\"cmd\": \"vanish\", " + NodeArgs(9) + "}");
  ASSERT_TRUE(PumpUntil([&] { return !records(64105).empty(); }, 60000));

  ASSERT_TRUE(container->SelectItem(port));
  Command(CWorkspaceContainer::kSurveillanceCommand);
  EXPECT_EQ(LogLines(L"0041 - Z4 surveillance at " + key + L" stopped").size(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return shown(L"Ending Node 3.0"); }, 60000));
  ASSERT_TRUE(PumpUntil([&] { return !records(64107).empty(); }, 30000));
  PumpUntil([] { return false; }, 3000);
  std::vector<LogRecord> lost = records(64105), ended = records(64107);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].group, 9);
  EXPECT_EQ(lost[0].code, 1);
  EXPECT_EQ(lost[0].flags, 0x08);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].group, 3);
  z4sim::Ask("{\"cmd\": \"return\", " + NodeArgs(9) + "}");
  SetStatusTarget(nullptr);
  DestroyWindow(status);
}

// A network port whose surveillance ran when the program last closed, with
// no machine selected for it any more: at start the surveillance cannot
// come back, and then it is off everywhere: in the port's options, in the
// menu's check and in the profile, with the status bar telling why.
TEST_F(ServerPorts, TheNetworkPortsSurveillanceWithoutASelectionIsOffAfterTheStart) {
  // Written with options, surveillance on.
  if (!KnowNetworkPort(0x05)) GTEST_SKIP() << "not run with a simulated device network";
  const std::wstring key = L"COM" + std::to_wstring(com);
  profile.WriteString(L"Z4Network", (L"WatchWhat" + key).c_str(), std::wstring(512, L'0').c_str());
  HWND status = MakeStatusTarget();
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;
  OpenContainer();
  const std::wstring refused =
      L"Please select at least one Z4 in \"Configuration->Z4 Surveillance config...\"";
  EXPECT_TRUE(PumpUntil(
      [&] { return std::find(g_statusTexts.begin(), g_statusTexts.end(), refused) != g_statusTexts.end(); },
      120000));
  CWorkspaceModel& m = container->Model();
  const uint32_t port = m.FindPort(0xFFFFFFFF, 0, com);
  ASSERT_NE(port, kTreeItemNone);
  PortRecord rec{};
  m.GetPortOfItem(port, &rec);
  ASSERT_EQ(rec.portType, 3u);
  EXPECT_EQ(rec.options & portoptions::kWatching, 0);
  ASSERT_TRUE(container->SelectItem(port));
  CTestCmdUI ui;
  ui.m_nID = CWorkspaceContainer::kSurveillanceCommand;
  container->OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  EXPECT_TRUE(ui.m_bEnabled);
  EXPECT_EQ(ui.m_nCheck, 0);
  EXPECT_EQ(profile.GetInt(L"Ports", key.c_str(), 0), 0x01) << "written with options, surveillance off";
  EXPECT_TRUE(LogLines(L"0042 - Z4 surveillance at").empty());
  EXPECT_EQ(LogLines(L"0041 - Z4 surveillance at " + key + L" stopped").size(), 1u);

  // Started again by the user once a machine is chosen, it runs.
  std::wstring mask(512, L'0');
  mask[6] = L'1';  // node 3, channel 0
  profile.WriteString(L"Z4Network", (L"WatchWhat" + key).c_str(), mask.c_str());
  Command(CWorkspaceContainer::kSurveillanceCommand);
  m.GetPortOfItem(port, &rec);
  EXPECT_EQ(rec.options & portoptions::kWatching, 1);
  EXPECT_EQ(profile.GetInt(L"Ports", key.c_str(), 0) & 0x05, 0x05);
  Command(CWorkspaceContainer::kSurveillanceCommand);
  SetStatusTarget(nullptr);
  DestroyWindow(status);
}

// The addresses the machine network hears from: only those the port's scan
// selection names, node 3 with channel 0 (a machine) and node 7 with
// channel 1 (nobody), each shown by its address until the scan finds it.
TEST_F(ServerPorts, TheNetworkPortScansExactlyItsSelectedAddresses) {
  if (!KnowNetworkPort(0x01)) GTEST_SKIP() << "not run with a simulated device network";
  const std::wstring key = L"COM" + std::to_wstring(com);
  std::wstring mask(512, L'0');
  mask[3 * 2 + 0] = mask[7 * 2 + 1] = L'1';
  profile.WriteString(L"Z4Network", (L"ScanWhat" + key).c_str(), mask.c_str());
  z4sim::Ask("{\"cmd\": \"clear\"}");
  ASSERT_TRUE(StartServer());
  new CZ4ToolClient;
  OpenContainer();

  // The addresses of the bus commands the simulator received, in order,
  // channel bit 0 only; the opening's own probe of address 0 comes first and
  // is left out, so that what remains is what the scan asked.
  auto scanned = [] {
    std::vector<std::pair<int, int>> order;
    const std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
    auto number = [](const std::string& obj, const char* name) {
      const std::string key = std::string("\"") + name + "\": ";
      const size_t at = obj.find(key);
      return at == std::string::npos ? -1 : atoi(obj.c_str() + at + key.size());
    };
    for (size_t p = log.find('['); p != std::string::npos && (p = log.find('{', p)) != std::string::npos;) {
      const size_t end = log.find('}', p);
      if (end == std::string::npos) break;
      const std::string obj = log.substr(p, end - p + 1);
      if (obj.find("\"what\": \"command\"") != std::string::npos)
        order.push_back({number(obj, "node"), number(obj, "channel") & 1});
      p = end;
    }
    size_t first = 0;
    while (first < order.size() && order[first] == std::make_pair(0, 0)) ++first;
    return std::set<std::pair<int, int>>(order.begin() + first, order.end());
  };
  auto text = [](const std::set<std::pair<int, int>>& pairs) {
    std::string out;
    for (const auto& p : pairs) out += std::to_string(p.first) + "." + std::to_string(p.second) + " ";
    return out;
  };
  const std::set<std::pair<int, int>> selected{{3, 0}, {7, 1}};
  ASSERT_TRUE(PumpUntil([&] { return scanned() == selected; }, 120000))
      << "scanned: " << text(scanned()) << "\n" << z4sim::Ask("{\"cmd\": \"log\"}").substr(0, 1500);
  CWorkspaceModel& m = container->Model();
  const uint32_t port = m.FindPort(0xFFFFFFFF, 0, com);
  ASSERT_NE(port, kTreeItemNone);
  // The machine at node 3 is found and read; the empty address stays as it was shown.
  auto labels = [&] {
    std::vector<std::wstring> out;
    for (uint32_t c : m.Children(port)) out.push_back(m.Label(c));
    return out;
  };
  EXPECT_TRUE(PumpUntil(
      [&] {
        std::vector<std::wstring> now = labels();
        return now.size() == 2 && std::count(now.begin(), now.end(), L"[003,0]") == 0;
      },
      120000));
  const std::vector<std::wstring> shown = labels();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), L"[007,1]"), 1) << "the absent address keeps its node";
  PumpUntil([] { return false; }, 3000);
  EXPECT_EQ(scanned(), selected) << "no other address is asked: " << text(scanned());
}

}  // namespace

// ---- transfers to the machine ----



TEST_F(ServerPorts, TransfersSendAnEditedPartByCommandAndByLeavingIt) {
  uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  machine = ReceiveByCommandAndBySelection(machine);
  ASSERT_NE(machine, kTreeItemNone);
  SendAnEditedPartByLeavingAndByCommand(machine);
  if (HasFatalFailure()) return;
  CWorkspaceModel& m = container->Model();
  unsigned key = 0;
  const uint32_t part = FirstPart(m, machine, &key);
  auto stored = [&] {
    PartRecord r{};
    EXPECT_TRUE(m.GetPartRecord(part, r, nullptr, nullptr, true));
    return r;
  };
  auto name = [&] { return std::string(reinterpret_cast<const char*>(stored().record.bytes + 176), 15); };
  const int block = 0x21 + stored().index;
  const std::wstring sentPart = L"0035 - Transmitted group " + std::to_wstring(key) + L", part " +
                                std::to_wstring(stored().index + 1) + L" [";
  auto logged = [&](const std::wstring& text) { return LogLines(text).size(); };

  // Send again: the machine's block, overwritten meanwhile, is the part's record again.
  PutSimBlock(int(key), block, std::vector<uint8_t>(256, 0x11).data());
  ASSERT_TRUE(container->SelectItem(part));
  Command(ID_SEND);
  ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 60000));
  const std::vector<uint8_t> sentBefore = Bytes(stored().record.bytes);
  EXPECT_EQ(SimBlock(int(key), block), sentBefore);
  EXPECT_EQ(logged(sentPart), 3u);
  // Received again, the part reads back as sent.
  ASSERT_TRUE(container->SelectItem(part));
  Command(ID_RECEIVE);
  ASSERT_TRUE(PumpUntil([&] { return Idle(part); }, 60000));
  EXPECT_EQ(LogLines(L"0034 - Received group ").size(), 1u);
  EXPECT_EQ(name(), "SENT BY COMMAND");
  std::vector<uint8_t> read = SimBlock(int(key), block);
  SyncRecordType(read.data());
  EXPECT_EQ(Bytes(stored().record.bytes), read);
}

// A part and settings the machine holds with values the sheet would
// correct: shown, the sheet displays the corrections; left untouched,
// nothing is stored, logged or sent. A read of the part queued on the same port after leaving it
// comes after any write that leaving would have queued.
TEST_F(ServerPorts, ShowingAnUncorrectedPartWritesNothingToTheMachine) {
  // The first used directory entry of the simulator's machine, made out of range.
  const unsigned groups = std::min(4u, SimBlock(0, 24)[118] + 1u);
  int key = -1, index = -1;
  for (unsigned g = 0; g < groups && key < 0; ++g) {
    const std::vector<uint8_t> header = SimBlock(int(g), 0x20);
    for (int i = 0; i < 31 && key < 0; ++i)
      if (header[97 + i] & 0x80) {
        key = int(g);
        index = i;
      }
  }
  ASSERT_GE(key, 0);
  std::vector<uint8_t> original = SimBlock(key, 0x21 + index);
  original[31] = 0;       // always 127 in a sheet
  original[175] |= 0x80;  // of the current layout: no conversion hides the rest
  original[79] = 0;       // a gas quantity of 0: 5.0 l/min (but for cold wire)
  PutSimBlock(key, 0x21 + index, original.data());
  // The machine's settings: a bit of byte 6 that the sheet clears.
  std::vector<uint8_t> header = SimBlock(0, 0x20);
  header[128] |= 0x08;
  PutSimBlock(0, 0x20, header.data());

  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  uint32_t part = kTreeItemNone;
  for (uint32_t g : m.Children(machine)) {
    uint32_t size = 0;
    const uint8_t* keyBytes = m.Store().Payload(g, &size);
    if (itemflags::KindOf(m.Flags(g)) != itemflags::kGroup || size < 4 || keyBytes[0] != key) continue;
    for (uint32_t p : m.Children(g)) {
      PartRecord r{};
      if (m.GetPartRecord(p, r, nullptr, nullptr, true) && r.index == index) part = p;
    }
  }
  ASSERT_NE(part, kTreeItemNone);
  auto stored = [&] {
    PartRecord r{};
    EXPECT_TRUE(m.GetPartRecord(part, r, nullptr, nullptr, true));
    return Bytes(r.record.bytes);
  };
  std::vector<uint8_t> received = original;
  SyncRecordType(received.data());
  ASSERT_EQ(stored(), received) << "received as the machine holds it";
  const std::wstring changed = L"0021 - Z4 or Part <";
  const size_t changedBefore = LogLines(changed).size();
  z4sim::Ask("{\"cmd\": \"clear\"}");

  ASSERT_TRUE(container->SelectItem(part));
  CSchweissView* view = container->RecordView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Sheet().Record()[31], 127) << "the sheet shows the corrected record";
  ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
  EXPECT_TRUE(Idle(part)) << "nothing to send";
  EXPECT_EQ(LogLines(changed).size(), changedBefore);
  EXPECT_EQ(stored(), received);
  EXPECT_FALSE(m.Flags(part) & itemflags::kNotCurrent);
  // The machine's settings sheet, shown and left the same way.
  DeviceRecord settingsBefore{};
  ASSERT_TRUE(m.GetDeviceRecord(machine, settingsBefore, nullptr, nullptr, true));
  ASSERT_TRUE(settingsBefore.settings.byte6 & 0x08);
  ASSERT_TRUE(container->SelectItem(machine));
  view = container->RecordView();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->Sheet().Record()[6] & 0x08) << "the sheet shows the corrected settings";
  ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
  EXPECT_TRUE(Idle(machine));
  DeviceRecord settingsAfter{};
  ASSERT_TRUE(m.GetDeviceRecord(machine, settingsAfter, nullptr, nullptr, true));
  EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&settingsAfter.settings)),
            Bytes(reinterpret_cast<const uint8_t*>(&settingsBefore.settings)));
  EXPECT_EQ(LogLines(changed).size(), changedBefore);

  ASSERT_TRUE(container->SelectItem(part));
  Command(ID_RECEIVE);
  ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 60000));
  // The blocks the machine was told to write: the reading itself writes
  // only its page choice (block 24), never a directory or a part.
  const std::string commands = z4sim::Ask("{\"cmd\": \"log\"}");
  std::vector<int> written;
  for (size_t at = commands.find("\"what\": \"write\""); at != std::string::npos;
       at = commands.find("\"what\": \"write\"", at + 1)) {
    const size_t entry = commands.rfind('{', at);
    written.push_back(std::atoi(z4sim::Field(commands.substr(entry, at - entry), "block").c_str()));
  }
  EXPECT_NE(commands.find("\"read\""), std::string::npos) << commands.substr(0, 1500);
  for (int block : written) EXPECT_LT(block, 0x20) << commands.substr(0, 1500);
  EXPECT_EQ(SimBlock(key, 0x21 + index), original);
  EXPECT_EQ(SimBlock(0, 0x20), header);
  EXPECT_EQ(stored(), received);
  EXPECT_EQ(LogLines(changed).size(), changedBefore);
}

TEST_F(ServerPorts, TransfersOfAPoolMachineKeepTheTargetsNetworkIdentity) {
  HWND status = MakeStatusTarget();
  uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  DeviceRecord target{};
  ASSERT_TRUE(m.GetDeviceRecord(machine, target, nullptr, nullptr, true));
  // Bank 0, group 2's header bytes 3-14: MAC, IPv4 address, UDP port (big-endian).
  std::vector<uint8_t> network = Bytes(target.settings.mac, 6);
  network.insert(network.end(), target.settings.ipv4, target.settings.ipv4 + 4);
  network.push_back(uint8_t(target.settings.udpPort >> 8));
  network.push_back(uint8_t(target.settings.udpPort));

  // A pool machine made from the port's machine, with another identity and an edited part.
  std::vector<uint8_t> image(machineimage::kSize);
  ASSERT_TRUE(BuildDeviceImage(m, machine, image.data()));
  const uint32_t poolTop = m.FindRoot(itemflags::kDevicePool);
  const uint32_t pool = UpdateDeviceFromImage(m, image.data(), poolTop, itemflags::kDevicePool,
                                              0x38000000, 0x38000000, 0x38000000, 0x38000000, kTreeInsertLast);
  ASSERT_NE(pool, kTreeItemNone);
  container->ShowSubtree(poolTop);
  DeviceRecord poolRecord{};
  uint32_t poolFlags = 0;
  ASSERT_TRUE(m.GetDeviceRecord(pool, poolRecord, &poolFlags, nullptr, true));
  std::memset(poolRecord.settings.mac, 0xEE, 6);
  std::memset(poolRecord.settings.ipv4, 0x0A, 4);
  poolRecord.settings.udpPort = 4321;
  ASSERT_EQ(m.Store().SetItemData(pool, poolFlags, sizeof poolRecord, &poolRecord), 1);
  unsigned key = 0;
  const uint32_t poolPart = FirstPart(m, pool, &key);
  ASSERT_NE(poolPart, kTreeItemNone);
  PartRecord part{};
  uint32_t partFlags = 0;
  ASSERT_TRUE(m.GetPartRecord(poolPart, part, &partFlags, nullptr, true));
  Rename(part, "FROM THE POOL");
  ASSERT_EQ(m.Store().SetItemData(poolPart, partFlags, sizeof part, &part), 1);

  // Logging on the port: refused with the message, nothing is sent.
  ComputerRecord* computer = reinterpret_cast<ComputerRecord*>(m.Store().Payload(ThisComputer()));
  ASSERT_NE(computer, nullptr);
  computer->ports[com] |= 0x04;
  EXPECT_FALSE(container->CopyOntoItem(machine, pool, true, false, false));
  PumpUntil([] { return false; }, 300);
  const std::wstring refusal = L"You must first turn OFF logging on COM" + std::to_wstring(com);
  EXPECT_NE(std::find_if(g_statusTexts.begin(), g_statusTexts.end(),
                         [&](const std::wstring& t) { return t.find(refusal) != std::wstring::npos; }),
            g_statusTexts.end());
  EXPECT_TRUE(Idle(machine));
  EXPECT_EQ(m.Children(m.GetPortOfItem(machine)).size(), 1u);
  computer->ports[com] &= ~0x04;

  // The simulated machine refuses a part of its own random data ("no
  // material data"): the port's node is left to be read again, nothing
  // busy, and the refused part is shown in the pool machine.
  const uint32_t portItem = m.GetPortOfItem(machine);
  ASSERT_TRUE(container->CopyOntoItem(machine, pool, true, false, false));
  ASSERT_TRUE(PumpUntil(
      [&] {
        std::vector<uint32_t> nodes = m.Children(portItem);
        return nodes.size() == 1 && !(m.Flags(nodes[0]) & itemflags::kBusy);
      },
      120000));
  machine = m.Children(portItem)[0];
  EXPECT_TRUE(m.Flags(machine) & itemflags::kNotCurrent);
  EXPECT_EQ(m.Look(machine)->overlay, 2);
  const uint32_t refused = container->StoreItemOf(TreeView_GetSelection(container->Tree()));
  EXPECT_EQ(itemflags::KindOf(m.Flags(refused)), itemflags::kPart);
  EXPECT_EQ(m.GetDeviceOfItem(refused), pool);
  EXPECT_TRUE(Idle(pool));
  EXPECT_EQ(LogLines(L"0040 - Transmitted Z4 <").size(), 0u);
  // Every pool part made one the machine takes.
  for (uint32_t g : m.Children(pool)) {
    for (uint32_t p : m.Children(g)) {
      PartRecord r{};
      uint32_t f = 0;
      if (itemflags::KindOf(m.Flags(p)) != itemflags::kPart || !m.GetPartRecord(p, r, &f, nullptr, true)) continue;
      r.record = part.record;
      ASSERT_EQ(m.Store().SetItemData(p, f, sizeof r, &r), 1);
    }
  }
  m.ChangeFlags(machine, 0, itemflags::kNotCurrent, true);

  // Copied onto the port's machine: the machine holds the pool's data and keeps its identity.
  ASSERT_TRUE(container->CopyOntoItem(machine, pool, true, false, false));
  uint32_t sent = kTreeItemNone;
  ASSERT_TRUE(PumpUntil([&] { sent = ReceivedMachine(); return sent != kTreeItemNone; }, 120000));
  EXPECT_EQ(LogLines(L"0040 - Transmitted Z4 <").size(), 1u);
  unsigned key2 = 0;
  PartRecord onMachine{};
  ASSERT_TRUE(m.GetPartRecord(FirstPart(m, sent, &key2), onMachine, nullptr, nullptr, true));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(onMachine.record.bytes + 176), 13), "FROM THE POOL");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SimBlock(int(key), 0x21 + part.index).data()) + 176, 13),
            "FROM THE POOL");
  const std::vector<uint8_t> after = SimBlock(2, 0x20);
  EXPECT_EQ(Bytes(after.data() + 3, 12), network) << "MAC, IPv4 address and UDP port kept";
  DeviceRecord sentRecord{};
  ASSERT_TRUE(m.GetDeviceRecord(sent, sentRecord, nullptr, nullptr, true));
  EXPECT_EQ(Bytes(sentRecord.settings.mac, 6), Bytes(target.settings.mac, 6));
  EXPECT_EQ(Bytes(sentRecord.settings.address, 3), Bytes(target.settings.address, 3));

  // Pasted onto the port's machine, a copied pool machine is sent at once.
  Rename(part, "PASTED");
  ASSERT_EQ(m.Store().SetItemData(poolPart, partFlags, sizeof part, &part), 1);
  ASSERT_TRUE(container->SelectItem(pool));
  ASSERT_TRUE(container->OnEditCopy());
  ASSERT_TRUE(container->SelectItem(sent));
  ASSERT_TRUE(container->OnEditPaste());
  uint32_t pasted = kTreeItemNone;
  ASSERT_TRUE(PumpUntil([&] { pasted = ReceivedMachine(); return pasted != kTreeItemNone && pasted != sent; },
                        120000));
  EXPECT_EQ(LogLines(L"0040 - Transmitted Z4 <").size(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SimBlock(int(key), 0x21 + part.index).data()) + 176, 6),
            "PASTED");
  EXPECT_EQ(Bytes(SimBlock(2, 0x20).data() + 3, 12), network);
  DestroyWindow(status);
}

namespace {
// A finished task as the port's task thread hands it back.
struct FedTask {
  uint16_t code;
  uint8_t success, error;
};
void FeedResult(HWND window, const FedTask& fed, uint32_t item, uint32_t param2, const uint8_t* block,
                const uint8_t position[3]) {
  const size_t size = porttask::kHeaderSize + porttask::kDeviceImageSize;
  auto* copy = static_cast<uint8_t*>(calloc(1, size));
  auto* task = reinterpret_cast<Z4_COM_TASK*>(copy);
  task->id = 1;
  task->code = fed.code;
  task->success = fed.success;
  task->error = fed.error;
  task->done = 1;
  task->param1 = item;
  task->param2 = param2;
  if (block) std::memcpy(task->block, block, 256);
  if (position) std::memcpy(copy + porttask::kHeaderSize, position, 3);
  PostMessageW(window, porttask::kMsgDeviceData, 0, (LPARAM)copy);
}
}  // namespace

TEST_F(ServerPorts, TransferResultsShowTheFailureAndLeaveNothingBusy) {
  const uint32_t machine = OpenWithMachine();
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  unsigned key = 0;
  const uint32_t first = FirstPart(m, machine, &key);
  ASSERT_NE(first, kTreeItemNone);
  const std::vector<uint32_t> parts = m.Children(m.Store().GetParentItem(first));
  ASSERT_GE(parts.size(), 3u) << "the simulated machine's first group holds three parts";
  auto feed = [&](const FedTask& fed, uint32_t item, uint32_t param2 = 0, const uint8_t* block = nullptr) {
    PartRecord r{};
    uint8_t position[3] = {uint8_t(key / 4), uint8_t(key % 4), 0};
    if (m.GetPartRecord(item, r, nullptr, nullptr, true)) position[2] = uint8_t(r.index + 1);
    m.ChangeFlags(item, itemflags::kBusy, 0, true);
    m.SetImage(item, 0);
    m.SetOverlay(item, 0);
    FeedResult(container->m_hWnd, fed, item, param2, block, position);
    // Every result ends the busy mark (or the item).
    EXPECT_TRUE(PumpUntil([&] { return !(m.Flags(item) & itemflags::kBusy); }, 20000))
        << std::hex << fed.code << " " << std::dec << int(fed.error);
    PumpUntil([] { return false; }, 100);
  };
  auto caret = [&] { return container->StoreItemOf(TreeView_GetSelection(container->Tree())); };
  auto image = [&](uint32_t item) { return m.Look(item) ? m.Look(item)->image : -1; };
  auto overlay = [&](uint32_t item) { return m.Look(item) ? m.Look(item)->overlay : -1; };

  // Away from any sheet: leaving a shown sheet stores it, and the sheet
  // brings the simulator's random bytes into range, which sends them. The
  // part the table selects is stored that way once, before.
  const uint32_t away = m.FindAlarmList(machine);
  ASSERT_TRUE(container->SelectItem(parts[0]));
  ASSERT_TRUE(container->SelectItem(away));
  ASSERT_TRUE(PumpUntil([&] { return Idle(parts[0]) && Idle(machine); }, 60000));
  // A part the machine refuses to take is selected.
  for (uint8_t error : {17, 22, 11}) {
    ASSERT_TRUE(container->SelectItem(away));
    feed({porttask::kSendPart, 0, error}, parts[0]);
    EXPECT_EQ(caret(), parts[0]) << int(error);
    EXPECT_TRUE(Idle(parts[0])) << int(error);
    EXPECT_EQ(overlay(parts[0]), 2) << int(error);
  }
  // A receive that fails otherwise marks the part only.
  ASSERT_TRUE(container->SelectItem(away));
  PumpUntil([&] { return Idle(parts[0]) && Idle(machine); }, 60000);
  feed({porttask::kReceivePart, 0, 11}, parts[1]);
  EXPECT_EQ(caret(), away);
  EXPECT_EQ(image(parts[1]), 11);
  EXPECT_EQ(overlay(parts[1]), 2);
  EXPECT_TRUE(Idle(parts[1]));
  EXPECT_TRUE(m.Flags(parts[1]) & itemflags::kNotCurrent);
  // Errors of the machine itself give it the error image; others its model's.
  for (uint8_t error : {8, 15, 16, 12, 3}) {
    feed({porttask::kSendDirectory, 0, error}, machine);
    EXPECT_EQ(image(machine) == 63, error != 3) << int(error);
    EXPECT_EQ(overlay(machine), error == 3 ? 2 : 0) << int(error);
    EXPECT_TRUE(Idle(machine)) << int(error);
  }
  // A whole machine refused for one part points at that part in the machine sent.
  std::vector<uint8_t> image2(machineimage::kSize);
  m.ChangeFlags(machine, 0, itemflags::kNotCurrent, true);
  for (uint32_t p : parts) m.ChangeFlags(p, 0, itemflags::kNotCurrent, true);
  ASSERT_TRUE(BuildDeviceImage(m, machine, image2.data()));
  const uint32_t poolTop = m.FindRoot(itemflags::kDevicePool);
  const uint32_t pool = UpdateDeviceFromImage(m, image2.data(), poolTop, itemflags::kDevicePool, 0x38000000,
                                              0x38000000, 0x38000000, 0x38000000, kTreeInsertLast);
  ASSERT_NE(pool, kTreeItemNone);
  container->ShowSubtree(poolTop);
  unsigned poolKey = 0;
  const uint32_t poolPart = FirstPart(m, pool, &poolKey, 1);
  PartRecord poolRecord{};
  ASSERT_TRUE(m.GetPartRecord(poolPart, poolRecord, nullptr, nullptr, true));
  uint8_t failing[256] = {uint8_t(poolRecord.index + 1), uint8_t(poolKey % 4), uint8_t(poolKey / 4)};
  feed({porttask::kSendDevice, 0, 17}, machine, pool, failing);
  EXPECT_EQ(caret(), poolPart);
  EXPECT_TRUE(Idle(machine));

  // A part received equal to its record is relabelled and logged.
  PartRecord same{};
  ASSERT_TRUE(m.GetPartRecord(parts[1], same, nullptr, nullptr, true));
  m.SetLabel(parts[1], L"stale label");
  feed({porttask::kReceivePart, 1, 0}, parts[1], 0, same.record.bytes);
  EXPECT_NE(m.Label(parts[1]), L"stale label");
  EXPECT_EQ(m.Label(parts[1]).substr(0, 4), L"0" + std::to_wstring(same.index + 1) + L": ");
  EXPECT_EQ(image(parts[1]), 11);
  EXPECT_TRUE(Idle(parts[1]));
  EXPECT_FALSE(m.Flags(parts[1]) & itemflags::kNotCurrent);
  EXPECT_EQ(LogLines(L"0034 - Received group ").size(), 1u);
  PartRecord after{};
  ASSERT_TRUE(m.GetPartRecord(parts[1], after, nullptr, nullptr, true));
  EXPECT_EQ(Bytes(after.record.bytes), Bytes(same.record.bytes));

  // "The Part just loaded is not valid": it and the parts after it go.
  const size_t before = parts.size();
  feed({porttask::kReceivePart, 0, 14}, parts[1]);
  EXPECT_NE(m.Flags(parts[0]), 0u);
  for (size_t i = 1; i < before; ++i) EXPECT_EQ(m.Flags(parts[i]), 0u) << i;
}

// ---- a machine of 16 banks ----

namespace {
// The simulator's 16-bank machine received from its port: its banks are
// "Block %02d" nodes between the machine and its groups, each group under
// its bank with the parts the store keeps. A part edited in bank 3 is sent
// to that bank's block (the simulator's memory says so), and so is the
// directory entry that names it.
TEST_F(ServerPorts, SixteenBanksShowAsBlockNodesAndAnEditReachesItsBank) {
  // Sixteen banks are 2048 blocks to read: a loaded machine takes minutes.
  const uint32_t machine = OpenWithMachine(600000);
  ASSERT_NE(machine, kTreeItemNone);
  CWorkspaceModel& m = container->Model();
  HWND tree = container->Tree();
  auto childTexts = [&](HTREEITEM parent) {
    std::vector<std::wstring> out;
    for (HTREEITEM c = TreeView_GetChild(tree, parent); c; c = TreeView_GetNextSibling(tree, c))
      out.push_back(TreeText(c));
    return out;
  };
  std::vector<uint32_t> groups;
  for (uint32_t c : m.Children(machine))
    if (itemflags::KindOf(m.Flags(c)) == itemflags::kGroup) groups.push_back(c);
  ASSERT_EQ(groups.size(), 64u);
  const HTREEITEM node = container->TreeItemOf(machine);
  std::vector<std::wstring> expected;
  for (unsigned b = 0; b < 16; ++b) expected.push_back(m.BankLabel(b));
  expected.push_back(m.Text(64116));
  expected.push_back(m.Text(64117));
  EXPECT_EQ(childTexts(node), expected);
  EXPECT_EQ(expected[3], L"Block 03");
  HTREEITEM bank = TreeView_GetChild(tree, node);
  for (unsigned b = 0; b < 16 && bank; ++b, bank = TreeView_GetNextSibling(tree, bank)) {
    std::vector<std::wstring> labels;
    for (unsigned g = 0; g < 4; ++g) {
      const uint32_t group = groups[4 * b + g];
      labels.push_back(m.Label(group));
      const HTREEITEM groupNode = container->TreeItemOf(group);
      EXPECT_EQ(TreeView_GetParent(tree, groupNode), bank) << b << " " << g;
      std::vector<std::wstring> partLabels;
      for (uint32_t p : m.Children(group)) partLabels.push_back(m.Label(p));
      EXPECT_FALSE(partLabels.empty());
      EXPECT_EQ(childTexts(groupNode), partLabels) << b << " " << g;
    }
    EXPECT_EQ(childTexts(bank), labels) << b;
  }

  // A part of bank 3, group 2, edited and left.
  const unsigned key = 4 * 3 + 2;
  std::vector<uint32_t> parts = m.Children(groups[key]);
  ASSERT_GT(parts.size(), 4u);
  const uint32_t part = parts[4];
  PartRecord record{};
  ASSERT_TRUE(m.GetPartRecord(part, record, nullptr, nullptr, true));
  const int block = 0x21 + record.index;
  const std::vector<uint8_t> bank0Before = SimBlock(2, block);
  ASSERT_TRUE(container->SelectItem(part));
  HTREEITEM bank3 = TreeView_GetChild(tree, node);
  for (int i = 0; i < 3 && bank3; ++i) bank3 = TreeView_GetNextSibling(tree, bank3);
  EXPECT_EQ(TreeView_GetParent(tree, TreeView_GetParent(tree, TreeView_GetSelection(tree))), bank3);
  auto* view = container->RecordView();
  ASSERT_NE(view, nullptr);
  Rename(record, "BANK 3 GROUP 2");
  view->SetData(record.record.bytes);
  ASSERT_TRUE(container->SelectItem(m.FindAlarmList(machine)));
  ASSERT_TRUE(PumpUntil([&] { return Idle(part) && Idle(machine); }, 120000));
  PartRecord stored{};
  ASSERT_TRUE(m.GetPartRecord(part, stored, nullptr, nullptr, true));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.record.bytes + 176), 14), "BANK 3 GROUP 2");
  // The simulator's bank 3, page 2 holds it; bank 0's same slot is as it was.
  EXPECT_EQ(SimBlock(64 + int(key), block), Bytes(stored.record.bytes));
  EXPECT_EQ(SimBlock(2, block), bank0Before);
  EXPECT_TRUE(SimBlock(64 + int(key), 0x20)[97 + record.index] & 0x80);
  EXPECT_EQ(LogLines(L"0035 - Transmitted group " + std::to_wstring(key) + L", part " +
                     std::to_wstring(record.index + 1) + L" [")
                .size(),
            1u);
}
}  // namespace
