// The remote computers named in the profile: each becomes a computer of the
// tree when the window opens, in the order of the keys, and the keys are
// written back in that order when it closes; an entry that names no server
// is told in the activity protocol and kept.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "devicelink/protocol/RemoteCommands.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "resources/ids/frame.h"
#include "resources/ids/treemenus.h"
#include "tests/devicelink/client/FakeSwitch.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"
#include "tests/workspace/container/QuietPrompt.h"
#include "tests/workspace/container/TreeReading.h"
#include "workspace/container/WorkspaceContainer.h"

using namespace itemflags;

namespace {

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

class ProfileComputers : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = Wide(z4test::ScratchDir()) + L"\\" +
               Wide(testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    CreateDirectoryW(m_folder.c_str(), nullptr);
    z4::SetProgramFolderOverride(m_folder);
    m_profile.SetPath(m_folder + L"user.INI");
    WritePrivateProfileStringW(L"Ports", nullptr, nullptr, (m_folder + L"user.INI").c_str());
    DeleteFileW((m_folder + L"activity.log").c_str());
    ASSERT_TRUE(m_log.Open((m_folder + L"activity.log").c_str()));
    // Unless a test answers, the servers never do: the computers keep the
    // labels they are made with.
    m_switch = std::make_unique<FakeSwitch>([this](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
      std::lock_guard<std::mutex> hold(m_answerLock);
      if (m_answer) m_answer(s, c, p);
    });
    SetServerPipeName(m_switch->PipeName().c_str());
    new CZ4ToolClient;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"ProfileComputersFrame";
    wc.hInstance = GetModuleHandleW(nullptr);
    RegisterClassW(&wc);
    m_frameWnd = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900,
                                 600, nullptr, nullptr, wc.hInstance, nullptr);
    m_frame.Attach(m_frameWnd);
  }
  void TearDown() override {
    Close();
    m_frame.Detach();
    DestroyWindow(m_frameWnd);
    CZ4ToolClient::DestroyGlobal();
    m_switch.reset();
    SetServerPipeName(nullptr);
    z4::SetProgramFolderOverride(L"");
  }
  void Open() {
    WorkspaceSetup setup;
    setup.log = &m_log;
    setup.profile = &m_profile;
    setup.prompt = &m_prompt;
    setup.client = [] { return CZ4ToolClient::Global(); };
    m_container = CreateWorkspaceContainer(&m_frame, 59648, setup);
    ASSERT_NE(m_container, nullptr);
  }
  // Another computer whose server has COM3 and COM5, both marked closed in
  // the profile: opened, linked and checked, with no port shown.
  void OpenWithTwoClosedPorts(uint32_t* computer) {
    auto released = std::make_shared<std::vector<uint32_t>>();
    std::vector<uint8_t> flags(100, 0);
    flags[3] = flags[5] = kComFlagExists | kComFlagRs232;
    AnswerAsServers(released, flags);
    m_profile.WriteInt(L"Ports", L"local", 0);
    m_profile.WriteString(L"Ports", L"HOST0", L"127.0.0.9:28602");
    m_profile.WriteInt(L"Ports", L"COM3@127.0.0.9:28602", 40);
    m_profile.WriteInt(L"Ports", L"COM5@127.0.0.9:28602", 40);
    ASSERT_NO_FATAL_FAILURE(Open());
    CWorkspaceModel& m = m_container->Model();
    *computer = m.FindComputerItem(0x0900007F, 28602);
    ASSERT_TRUE(PumpUntil([&] { return Computer(0x0900007F, 28602)->connected != 0; }, 20000));
    ASSERT_TRUE(PumpUntil([&] { return Computer(0x0900007F, 28602)->thread == 0; }, 20000));
    EXPECT_TRUE(m.Children(*computer).empty());
  }
  void Close() {
    if (m_container) m_container->DestroyWindow();
    m_container = nullptr;
  }
  // The computers' labels in the workplace's order, and in the tree control's.
  std::wstring StoreLabels() {
    std::wstring labels;
    CWorkspaceModel& m = m_container->Model();
    for (uint32_t c : m.Children(m.Workplace()))
      if (m.Flags(c) == kComputerItem) labels += m.Label(c) + L";";
    return labels;
  }
  std::wstring TreeLabels() {
    std::wstring labels;
    HWND tree = m_container->Tree();
    HTREEITEM root = TreeView_GetRoot(tree);
    for (HTREEITEM t = TreeView_GetChild(tree, root); t; t = TreeView_GetNextSibling(tree, t)) {
      const uint32_t item = m_container->StoreItemOf(t);
      if (m_container->Model().Flags(item) == kComputerItem) labels += treetest::Text(tree, t) + L";";
    }
    return labels;
  }
  std::wstring Key(const wchar_t* key) { return m_profile.GetString(L"Ports", key, L"<none>"); }
  bool PumpUntil(const std::function<bool()>& done, DWORD ms) { return wintest::PumpUntil(done, ms); }
  const ComputerRecord* Computer(uint32_t ipv4, uint16_t port) {
    CWorkspaceModel& m = m_container->Model();
    return reinterpret_cast<const ComputerRecord*>(m.Store().Payload(m.FindComputerItem(ipv4, port)));
  }
  bool Enabled(UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    EXPECT_TRUE(m_container->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
    return ui.m_bEnabled;
  }
  // Servers that register us and name themselves "srv-<last byte>"; their
  // ports are the flags given (none: no port); unregistering is counted by
  // address.
  void AnswerAsServers(std::shared_ptr<std::vector<uint32_t>> released, std::vector<uint8_t> flags = {}) {
    m_comFlags = std::make_shared<std::vector<uint8_t>>(std::move(flags));
    Answer([released, comFlags = m_comFlags, held = m_heldComs](FakeSwitch& s, FakeSwitch::Client& c,
                                                                Z4Packet& p) {
      if (p.header.id == PACKET_ID_CONNECTCLIENT) {
        s.AcceptConnectClient(c, p);
      } else if (p.header.id == PACKET_ID_DISCONNECTCLIENT) {
        released->push_back(p.header.dst.ipv4);
      } else if (p.header.id == PACKET_ID_GETINFO) {
        SERVER_INFO info{};
        std::strcpy(info.version, "3.1.0");
        snprintf(info.computerName, sizeof info.computerName, "srv-%u", unsigned(p.header.dst.ipv4 >> 24));
        s.Reply(c, p.header, &info, sizeof(info));
      } else if (p.body.size() == sizeof(RMTE_GET_COMS)) {
        RMTE_GET_COMS coms;
        std::memcpy(&coms, p.body.data(), sizeof coms);
        if (coms.code != RMTE_CMD_GET_COMS) return;  // port tasks stay unanswered
        std::memset(coms.flags, 0, sizeof coms.flags);
        std::memcpy(coms.flags, comFlags->data(), std::min(comFlags->size(), sizeof coms.flags));
        if (held->hold) {
          held->asked.push_back({&c, p.header, coms});
          return;
        }
        s.Reply(c, p.header, &coms, sizeof(coms));
      }
    });
  }
  std::string LogText() {
    std::string text;
    if (FILE* f = _wfopen((m_folder + L"activity.log").c_str(), L"rb")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      fclose(f);
    }
    return text;
  }
  std::wstring m_folder;
  z4::CProfile m_profile;
  CLogFile m_log;
  CQuietPrompt m_prompt;
  // How the servers answer; it owns what it uses, for the switch's
  // threads call it until the switch goes.
  void Answer(std::function<void(FakeSwitch&, FakeSwitch::Client&, Z4Packet&)> answer) {
    std::lock_guard<std::mutex> hold(m_answerLock);
    m_answer = std::move(answer);
  }
  std::mutex m_answerLock;
  // While hold is set, the servers keep their answers to the COM flags
  // back until ReleaseComs (changed under m_answerLock).
  struct HeldComs {
    struct Asked {
      FakeSwitch::Client* client;
      PACKET_HEADER header;
      RMTE_GET_COMS answer;
    };
    bool hold = false;
    std::vector<Asked> asked;
  };
  std::shared_ptr<HeldComs> m_heldComs = std::make_shared<HeldComs>();
  void HoldComs() {
    std::lock_guard<std::mutex> hold(m_answerLock);
    m_heldComs->hold = true;
  }
  size_t ComsAsked() {
    std::lock_guard<std::mutex> hold(m_answerLock);
    return m_heldComs->asked.size();
  }
  void ReleaseComs() {
    std::lock_guard<std::mutex> hold(m_answerLock);
    m_heldComs->hold = false;
    for (const HeldComs::Asked& a : m_heldComs->asked)
      m_switch->Reply(*a.client, a.header, &a.answer, sizeof a.answer);
    m_heldComs->asked.clear();
  }
  // The COM flags the servers report (changed under m_answerLock).
  std::shared_ptr<std::vector<uint8_t>> m_comFlags;
  std::function<void(FakeSwitch&, FakeSwitch::Client&, Z4Packet&)> m_answer;
  std::unique_ptr<FakeSwitch> m_switch;
  HWND m_frameWnd = nullptr;
  CWnd m_frame;
  CWorkspaceContainer* m_container = nullptr;
};

TEST_F(ProfileComputers, TheKeysGiveTheComputersInOrderAndAreWrittenBackSo) {
  m_profile.WriteInt(L"Ports", L"local", 0);
  struct Entry {
    const wchar_t* key;
    const wchar_t* value;
  };
  // Empty and missing keys are skipped; "localhost" is this computer; the
  // entries without a usable port are kept for the next start.
  const Entry entries[] = {
      {L"HOST0", L""},           {L"HOST1", L"127.0.0.9:28602"},   {L"HOST2", L"localhost:5551"},
      {L"HOST3", L"no-colon"},   {L"HOST5", L"127.0.0.8:28601"},   {L"HOST6", L"127.0.0.7:99999"},
      {L"HOST7", L"127.0.0.6:"}, {L"HOST199", L"127.0.0.5:28605"},
  };
  for (const Entry& e : entries) m_profile.WriteString(L"Ports", e.key, e.value);
  Open();
  EXPECT_EQ(StoreLabels(), L"127.0.0.9:28602;Ports;127.0.0.8:28601;127.0.0.5:28605;");
  // The tree control shows every one of them.
  EXPECT_EQ(TreeLabels().size(), StoreLabels().size());
  const std::string log = LogText();
  for (const char* unread : {"\"no-colon\"", "\"127.0.0.7:99999\"", "\"127.0.0.6:\""})
    EXPECT_NE(log.find(unread), std::string::npos) << unread << " in " << log;

  Close();
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"local", -1), 1);
  const Entry saved[] = {
      {L"HOST0", L"127.0.0.9:28602"}, {L"HOST1", L"127.0.0.8:28601"}, {L"HOST2", L"127.0.0.5:28605"},
      {L"HOST3", L"no-colon"},        {L"HOST4", L"127.0.0.7:99999"}, {L"HOST5", L"127.0.0.6:"},
      {L"HOST6", L"<none>"},          {L"HOST199", L"<none>"},
  };
  for (const Entry& e : saved) EXPECT_EQ(Key(e.key), e.value) << e.key;

  // The next start reads the same remote computers in the same order; this
  // computer ("local") comes first, and the unread entries stay kept.
  Open();
  EXPECT_EQ(StoreLabels(), L"Ports;127.0.0.9:28602;127.0.0.8:28601;127.0.0.5:28605;");
  Close();
  EXPECT_EQ(Key(L"HOST3"), L"no-colon");
  EXPECT_EQ(Key(L"HOST5"), L"127.0.0.6:");
  EXPECT_EQ(Key(L"HOST6"), L"<none>");
}

// A server that registers us and tells its name is labelled with it; one
// whose information fails is let go again and keeps its plain label.
TEST_F(ProfileComputers, ARegisteredServerIsLabelledWithItsName) {
  struct Server {
    const wchar_t* host;
    std::string address;
    uint32_t ipv4;
    uint16_t port;
    std::string name;  // empty: the information request fails
    const wchar_t* label;
  };
  const std::string longName(sizeof(SERVER_INFO::computerName), 'n');  // unterminated on the wire
  const std::vector<Server> servers = {
      {L"127.0.0.9:28602", "127.0.0.9", 0x0900007F, 28602, "weld-cell-7", L"weld-cell-7 (127.0.0.9:28602)"},
      {L"127.0.0.8:28601", "127.0.0.8", 0x0800007F, 28601, "", L"127.0.0.8:28601"},
      {L"127.0.0.7:5551", "127.0.0.7", 0x0700007F, 5551, longName, nullptr},
  };
  const std::wstring longLabel = std::wstring(sizeof(SERVER_INFO::computerName) - 1, L'n') + L" (127.0.0.7)";
  auto released = std::make_shared<std::atomic<int>>(0);  // unregistered from 127.0.0.8
  Answer([servers, released](FakeSwitch& s, FakeSwitch::Client& c, Z4Packet& p) {
    if (p.header.id == PACKET_ID_CONNECTCLIENT) {
      s.AcceptConnectClient(c, p);
    } else if (p.header.id == PACKET_ID_DISCONNECTCLIENT) {
      if (p.header.dst.ipv4 == 0x0800007F) ++*released;
    } else if (p.header.id == PACKET_ID_GETINFO) {
      SERVER_INFO info;
      std::memcpy(&info, p.body.data(), sizeof(info));
      const std::string asked(info.computerName, strnlen(info.computerName, sizeof(info.computerName)));
      const uint16_t askedPort = info.port;
      std::memset(&info, 0, sizeof(info));
      for (const Server& server : servers) {
        if (asked != server.address || askedPort != server.port || server.name.empty()) continue;
        std::strcpy(info.version, "3.1.0");
        std::memcpy(info.computerName, server.name.data(),
                    std::min(server.name.size(), sizeof(info.computerName)));
      }
      s.Reply(c, p.header, &info, sizeof(info));
    } else if (!p.body.empty()) {
      s.Reply(c, p.header, p.body.data(), uint32_t(p.body.size()));  // no ports
    }
  });
  m_profile.WriteInt(L"Ports", L"local", 0);
  for (int i = 0; i < 3; ++i)
    m_profile.WriteString(L"Ports", (L"HOST" + std::to_wstring(i)).c_str(), servers[i].host);
  Open();
  CWorkspaceModel& m = m_container->Model();
  auto labelOf = [&](const Server& server) { return m.Label(m.FindComputerItem(server.ipv4, server.port)); };
  for (int round = 0; round < 500 && (labelOf(servers[0]) != servers[0].label ||
                                      labelOf(servers[2]) != longLabel || released->load() == 0);
       ++round) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(20);
  }
  EXPECT_EQ(labelOf(servers[0]), servers[0].label);
  EXPECT_EQ(labelOf(servers[1]), servers[1].label);
  EXPECT_EQ(labelOf(servers[2]), longLabel);
  EXPECT_GE(released->load(), 1);
  for (const Server& server : servers) {
    auto* rec = reinterpret_cast<const ComputerRecord*>(
        m.Store().Payload(m.FindComputerItem(server.ipv4, server.port)));
    ASSERT_NE(rec, nullptr);
    const std::string kept =
        server.name.empty() ? "" : server.name.substr(0, sizeof(SERVER_INFO::computerName) - 1);
    EXPECT_EQ(rec->serverName, kept) << server.name;
    EXPECT_EQ(rec->connected, server.name.empty() ? 0u : 1u) << server.name;
  }
  // The tree control shows the new labels, sorted.
  EXPECT_EQ(TreeLabels(), L"127.0.0.8:28601;" + longLabel + L";weld-cell-7 (127.0.0.9:28602);");
}

// Disconnect removes the computer the focused item belongs to, lets its
// server go and takes it out of the profile at once; the other computers
// stay, this computer cannot be disconnected, and without the right to
// connect and disconnect nothing happens.
TEST_F(ProfileComputers, DisconnectRemovesTheComputerAndItsProfileEntry) {
  auto released = std::make_shared<std::vector<uint32_t>>();
  AnswerAsServers(released);
  m_profile.WriteString(L"Ports", L"HOST0", L"127.0.0.9:28602");
  m_profile.WriteString(L"Ports", L"HOST1", L"127.0.0.8:28601");
  Open();
  CWorkspaceModel& m = m_container->Model();
  ASSERT_TRUE(PumpUntil(
      [&] {
        const ComputerRecord* a = Computer(0x0900007F, 28602);
        const ComputerRecord* b = Computer(0x0800007F, 28601);
        return a && b && a->connected && b->connected;
      },
      20000));
  // This computer's node offers no Disconnect.
  const uint32_t local = m.FindComputerItem(0xFFFFFFFF, 0);
  ASSERT_NE(local, kTreeItemNone);
  ASSERT_TRUE(m_container->SelectItem(local));
  EXPECT_FALSE(Enabled(ID_DISCONNECT_SERVER));

  const uint32_t computer = m.FindComputerItem(0x0900007F, 28602);
  ASSERT_TRUE(m_container->SelectItem(computer));
  EXPECT_TRUE(Enabled(ID_DISCONNECT_SERVER));
  // Without the right nothing goes.
  Z4ClientHooks hooks;
  hooks.checkRight = [](DWORD right, HANDLE*) {
    return right == CWorkspaceContainer::kConnectRight ? FALSE : TRUE;
  };
  SetZ4ClientHooks(hooks);
  m_container->SendMessage(WM_COMMAND, ID_DISCONNECT_SERVER, 0);
  EXPECT_EQ(m.FindComputerItem(0x0900007F, 28602), computer);
  SetZ4ClientHooks(Z4ClientHooks());

  m_container->SendMessage(WM_COMMAND, ID_DISCONNECT_SERVER, 0);
  EXPECT_EQ(m.FindComputerItem(0x0900007F, 28602), kTreeItemNone);
  EXPECT_NE(m.FindComputerItem(0x0800007F, 28601), kTreeItemNone);
  EXPECT_EQ(TreeLabels().find(L"127.0.0.9"), std::wstring::npos) << TreeLabels();
  EXPECT_NE(TreeLabels().find(L"(127.0.0.8:28601)"), std::wstring::npos) << TreeLabels();
  EXPECT_EQ(Key(L"HOST0"), L"127.0.0.8:28601");
  EXPECT_EQ(Key(L"HOST1"), L"<none>");
  EXPECT_TRUE(PumpUntil(
      [&] {
        std::lock_guard<std::mutex> hold(m_answerLock);
        return std::count(released->begin(), released->end(), 0x0900007Fu) > 0;
      },
      5000));
  // The next start knows only the computer kept.
  Close();
  Open();
  EXPECT_EQ(StoreLabels(), L"Ports;127.0.0.8:28601;");
}

// Every poll's server check thread is joined: over 50 polls the window
// holds no more than the one running, and the process's threads stay flat.
TEST_F(ProfileComputers, FiftyPollsLeaveNoThreadBehind) {
  auto released = std::make_shared<std::vector<uint32_t>>();
  AnswerAsServers(released);
  m_profile.WriteInt(L"Ports", L"local", 0);
  m_profile.WriteString(L"Ports", L"HOST0", L"127.0.0.9:28602");
  Open();
  CWorkspaceModel& m = m_container->Model();
  const uint32_t computer = m.FindComputerItem(0x0900007F, 28602);
  auto idle = [&] { return Computer(0x0900007F, 28602)->thread == 0; };
  ASSERT_TRUE(PumpUntil([&] { return idle() && Computer(0x0900007F, 28602)->connected; }, 20000));
  auto threads = [] {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snap);
    return count;
  };
  const size_t before = threads();
  for (int poll = 0; poll < 50; ++poll) {
    m_container->StartServerCheck(computer);
    ASSERT_TRUE(PumpUntil(idle, 10000)) << poll;
    EXPECT_LE(m_container->ServerCheckThreads(), 1u) << poll;
  }
  EXPECT_LE(threads(), before + 1);
}

// A port of another computer keeps its options under its own key
// ("COM3@127.0.0.9:28602") over a restart; the key of this computer's COM3,
// closed, neither hides it nor is written.
TEST_F(ProfileComputers, ARemotePortKeepsItsOwnOptionsOverARestart) {
  auto released = std::make_shared<std::vector<uint32_t>>();
  std::vector<uint8_t> flags(100, 0);
  flags[3] = kComFlagExists | kComFlagRs232;
  AnswerAsServers(released, flags);
  m_profile.WriteInt(L"Ports", L"local", 0);
  m_profile.WriteString(L"Ports", L"HOST0", L"127.0.0.9:28602");
  // Shown, surveillance on, detailed logging, read on alarm.
  const int own = 1 | 0x04 | 0x08 | 0x10;
  m_profile.WriteInt(L"Ports", L"COM3@127.0.0.9:28602", own);
  m_profile.WriteInt(L"Ports", L"COM3", 40);
  for (int start = 0; start < 2; ++start) {
    Open();
    CWorkspaceModel& m = m_container->Model();
    uint32_t port = kTreeItemNone;
    ASSERT_TRUE(PumpUntil(
        [&] {
          port = m.FindPort(0x0900007F, 28602, 3);
          return port != kTreeItemNone;
        },
        20000))
        << start;
    auto* rec = reinterpret_cast<const PortRecord*>(m.Store().Payload(port));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->options, 0x01 | 0x02 | 0x08) << start;
    Close();
    EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM3@127.0.0.9:28602", -1), own) << start;
    EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM3", -1), 40) << start;
  }
}

// Find all shows every port the server has, the ones the profile marks
// closed too, and opens each one as new.
TEST_F(ProfileComputers, FindAllShowsEveryPortOfTheServer) {
  uint32_t computer = kTreeItemNone;
  ASSERT_NO_FATAL_FAILURE(OpenWithTwoClosedPorts(&computer));
  CWorkspaceModel& m = m_container->Model();
  ASSERT_TRUE(m_container->SelectItem(computer));
  EXPECT_TRUE(Enabled(ID_FIND_ALL_DEVICES));
  EXPECT_TRUE(Enabled(ID_COM_PORT_BASE + 3));
  EXPECT_FALSE(Enabled(ID_COM_PORT_BASE + 4));
  m_container->SendMessage(WM_COMMAND, ID_FIND_ALL_DEVICES, 0);
  EXPECT_TRUE(PumpUntil(
      [&] {
        return m.FindPort(0x0900007F, 28602, 3) != kTreeItemNone &&
               m.FindPort(0x0900007F, 28602, 5) != kTreeItemNone;
      },
      20000));
  // Shown now, with the options a new port gets.
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM3@127.0.0.9:28602", -1) & 1, 1);
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM5@127.0.0.9:28602", -1) & 1, 1);
}

// Find all asked for while a poll of the server runs follows that poll: the
// ports the profile marks closed are shown and opened as new all the same.
TEST_F(ProfileComputers, FindAllAskedForDuringAPollFollowsIt) {
  uint32_t computer = kTreeItemNone;
  ASSERT_NO_FATAL_FAILURE(OpenWithTwoClosedPorts(&computer));
  CWorkspaceModel& m = m_container->Model();

  // A poll waits for the server's answer...
  HoldComs();
  m_container->StartServerCheck(computer);
  ASSERT_TRUE(PumpUntil([&] { return ComsAsked() > 0; }, 20000));
  EXPECT_NE(Computer(0x0900007F, 28602)->thread, 0u);
  // ...when the user asks for Find all.
  ASSERT_TRUE(m_container->SelectItem(computer));
  ASSERT_TRUE(Enabled(ID_FIND_ALL_DEVICES));
  m_container->SendMessage(WM_COMMAND, ID_FIND_ALL_DEVICES, 0);
  ReleaseComs();
  EXPECT_TRUE(PumpUntil(
      [&] {
        return m.FindPort(0x0900007F, 28602, 3) != kTreeItemNone &&
               m.FindPort(0x0900007F, 28602, 5) != kTreeItemNone;
      },
      20000));
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM3@127.0.0.9:28602", -1) & 1, 1);
  EXPECT_EQ(m_profile.GetInt(L"Ports", L"COM5@127.0.0.9:28602", -1) & 1, 1);
}

// A port's machine shows protocol logging while the server reports it
// (image 56 for model 57), and looks as before once logging ends; a machine
// with difference marks also shows the difference overlay.
TEST_F(ProfileComputers, APortMachineShowsProtocolLoggingWhileItRuns) {
  auto released = std::make_shared<std::vector<uint32_t>>();
  std::vector<uint8_t> flags(100, 0);
  flags[3] = kComFlagExists | kComFlagRs232;
  AnswerAsServers(released, flags);
  m_profile.WriteInt(L"Ports", L"local", 0);
  m_profile.WriteString(L"Ports", L"HOST0", L"127.0.0.9:28602");
  m_profile.WriteInt(L"Ports", L"COM3@127.0.0.9:28602", 41);
  Open();
  CWorkspaceModel& m = m_container->Model();
  const uint32_t computer = m.FindComputerItem(0x0900007F, 28602);
  uint32_t port = kTreeItemNone;
  ASSERT_TRUE(PumpUntil(
      [&] {
        port = m.FindPort(0x0900007F, 28602, 3);
        return port != kTreeItemNone && Computer(0x0900007F, 28602)->thread == 0;
      },
      20000));
  // A machine read from the port: model 57, one difference mark.
  DeviceRecord record{};
  std::memcpy(record.settings.name, "LOGGED", 6);
  record.settings.model = 57;
  record.marks[0] = 1u << 4;
  const uint32_t machine = m_container->AddDevicePlaceholder(port, kTreeItemNone, 54, 0, &record);
  ASSERT_NE(machine, kTreeItemNone);
  m.ChangeFlags(machine, 0, kBusy | kNotCurrent, true);
  auto poll = [&] {
    m_container->StartServerCheck(computer);
    return PumpUntil([&] { return Computer(0x0900007F, 28602)->thread == 0; }, 10000);
  };
  ASSERT_TRUE(poll());
  EXPECT_EQ(m.Look(machine)->image, 54);
  {
    std::lock_guard<std::mutex> hold(m_answerLock);
    (*m_comFlags)[3] |= kComFlagLogging;
  }
  ASSERT_TRUE(poll());
  EXPECT_EQ(m.Look(machine)->image, 56);
  EXPECT_EQ(m.Look(machine)->overlay, 3);
  EXPECT_EQ(Computer(0x0900007F, 28602)->ports[3] & 0x04, 0x04);
  ASSERT_TRUE(poll());
  EXPECT_EQ(m.Look(machine)->image, 56);
  {
    std::lock_guard<std::mutex> hold(m_answerLock);
    (*m_comFlags)[3] &= uint8_t(~kComFlagLogging);
  }
  ASSERT_TRUE(poll());
  EXPECT_EQ(m.Look(machine)->image, 54);
}

}  // namespace
