// The remote computers named in the profile: each becomes a computer of the
// tree when the window opens, in the order of the keys, and the keys are
// written back in that order when it closes; an entry that names no server
// is told in the activity protocol and kept.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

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
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "tests/devicelink/client/FakeSwitch.h"
#include "tests/support/TestPaths.h"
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
      CONNECTCLIENT_BODY b;
      std::memcpy(&b, p.body.data(), sizeof(b));
      b.accepted = 1;
      s.Reply(c, p.header, &b, sizeof(b));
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

}  // namespace
