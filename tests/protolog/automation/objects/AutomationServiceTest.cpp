// The automation server as clients on this computer reach it: the service
// started with "/START", its classes, ProgIDs and type library in the
// registry, Wine's cscript running JScript and VBScript against a folder of
// log files, and all of it gone after "/STOP". The independent reader
// (check_automation.py) compares the scripts' output with the files.
#include <windows.h>
#include <sddl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/app/RoleRunner.h"
#include "tests/devicelink/serial/SimControl.h"
#include "tests/protolog/automation/objects/LogFiles.h"
#include "tests/support/TestPaths.h"

using namespace roles;

namespace {

std::string PeerDir() {
  return z4test::BinaryPath("test-results/peer/automation");
}

bool KeyExists(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

const wchar_t kZ4LogsClsid[] = L"CLSID\\{5D221EC3-C711-4BCF-91B2-16138FC79404}";
const wchar_t kTypeLibKey[] = L"TypeLib\\{A90679D5-381F-4F51-AB2D-7C52038250D9}";
const wchar_t* const kInterfaces[] = {L"Interface\\{2C2B1C76-2546-43CC-A5BB-9F00172CC620}",
                                      L"Interface\\{92E1B477-0A1D-4F0B-8B8B-730120770DB9}",
                                      L"Interface\\{D2D49499-F249-4A9D-94E4-541299E9C143}",
                                      L"Interface\\{1B91EF28-5525-4442-8791-F924B2851C50}",
                                      L"Interface\\{5DFAC2DE-FCC0-4131-8EAB-43FC2C05FFF1}",
                                      L"Interface\\{E8D6D29E-1B4A-4511-9F7A-6BF7A02BB520}"};

Result Script(const char* name, const std::string& args) {
  const std::string script = z4test::SourcePath(std::string("tests/automation/") + name);
  return RunCommand(Wide("cscript.exe //nologo \"" + script + "\" " + args), 120000);
}

void SaveText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class AutomationService : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override { RemoveService(); }
};

}  // namespace

TEST_F(AutomationService, ScriptsReadLogFilesWhileTheServiceRuns) {
  const std::string folder = PeerDir() + "\\logs";
  const std::string plcFile = automationtest::WriteLogFolder(folder);

  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitFor([] { return KeyExists(kTypeLibKey); }, 10000));

  Result reg = RunCommand(std::wstring(L"reg.exe query \"HKCR\\") + kZ4LogsClsid + L"\" /s");
  EXPECT_NE(reg.out.find("Z4Tool.Z4Logs.1"), std::string::npos) << reg.out;
  EXPECT_NE(reg.out.find("Z4Tool.Z4Logs"), std::string::npos);
  EXPECT_NE(reg.out.find("{343B077F-B6BB-40BD-A082-20F565D27383}"), std::string::npos);
  EXPECT_NE(reg.out.find("{A90679D5-381F-4F51-AB2D-7C52038250D9}"), std::string::npos);
  EXPECT_TRUE(KeyExists(L"Z4Tool.Z4LogMsg.1\\CLSID"));
  // Callers of this computer only: network logons are denied every right.
  BYTE sd[512];
  DWORD sdSize = sizeof sd;
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"AppID\\{343B077F-B6BB-40BD-A082-20F565D27383}",
                         L"AccessPermission", RRF_RT_REG_BINARY, nullptr, sd, &sdSize),
            ERROR_SUCCESS);
  ASSERT_TRUE(IsValidSecurityDescriptor(sd));
  // The first entry denies execution, local and remote, to network logons.
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* denied = static_cast<ACCESS_DENIED_ACE*>(ace);
  EXPECT_EQ(denied->Header.AceType, ACCESS_DENIED_ACE_TYPE);
  EXPECT_EQ(denied->Mask, 7u);
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID network = nullptr;
  AllocateAndInitializeSid(&nt, 1, SECURITY_NETWORK_RID, 0, 0, 0, 0, 0, 0, 0, &network);
  EXPECT_TRUE(EqualSid(&denied->SidStart, network));
  FreeSid(network);
  EXPECT_TRUE(KeyExists(std::wstring(kTypeLibKey) + L"\\1.0"));
  for (const wchar_t* itf : kInterfaces)
    EXPECT_TRUE(KeyExists(std::wstring(itf) + L"\\ProxyStubClsid32")) << Wide("") << itf;

  Result js = Script("dump_logs.js", "\"" + folder + "\"");
  EXPECT_EQ(js.code, 0u) << js.out;
  SaveText(PeerDir() + "\\dump_logs.out", js.out);
  Result vbs = Script("errors.vbs", "\"" + folder + "\" \"" + plcFile + "\"");
  EXPECT_EQ(vbs.code, 0u) << vbs.out;
  SaveText(PeerDir() + "\\errors.out", vbs.out);
  // VBScript turns E_INVALIDARG into its own error 5 ("Invalid procedure
  // call or argument").
  for (const char* line :
       {"Log(-1)=5", "Log(Count)=5", "unloaded.Count=80004005", "open=0", "LogMsg(Count)=5", "missing.open=0",
        "missing.Count=80004005", "value.CoolingWaterOk=0", "value.Err=0"})
    EXPECT_NE(vbs.out.find(line), std::string::npos) << line << "\n" << vbs.out;

  // The server list's failure carries its text and its source; with them
  // VBScript gives the error's own number.
  for (const char* line : {"SvrInfo(0)=80070057", "SvrInfo(0).Description=Value nSvr is to great",
                           "SvrInfo(0).Source=Z4Tool.Z4SvrList"})
    EXPECT_NE(vbs.out.find(line), std::string::npos) << line << "\n" << vbs.out;

  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
  EXPECT_FALSE(KeyExists(kZ4LogsClsid));
  EXPECT_FALSE(KeyExists(L"Z4Tool.Z4Logs.1"));
  EXPECT_FALSE(KeyExists(kTypeLibKey));
  for (const wchar_t* itf : kInterfaces) EXPECT_FALSE(KeyExists(itf));
  EXPECT_TRUE(KeyExists(L"CLSID"));
  EXPECT_TRUE(KeyExists(L"TypeLib"));
  EXPECT_TRUE(KeyExists(L"Interface"));
}

// The coclasses of the registered type library, read by the system's own
// reader: name and CLSID.
std::vector<std::pair<std::wstring, CLSID>> RegisteredCoclasses() {
  std::vector<std::pair<std::wstring, CLSID>> classes;
  const GUID libId = {0xA90679D5, 0x381F, 0x4F51, {0xAB, 0x2D, 0x7C, 0x52, 0x03, 0x82, 0x50, 0xD9}};
  ITypeLib* lib = nullptr;
  if (FAILED(LoadRegTypeLib(libId, 1, 0, 0x409, &lib))) return classes;
  for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
    TYPEKIND kind{};
    if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) continue;
    ITypeInfo* info = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &info))) continue;
    TYPEATTR* attr = nullptr;
    BSTR name = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr)) &&
        SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
      classes.emplace_back(name, attr->guid);
    if (attr) info->ReleaseTypeAttr(attr);
    SysFreeString(name);
    info->Release();
  }
  lib->Release();
  return classes;
}

// Every class of the type library is made for a script by its ProgID, in
// both forms, and answers a property; each ProgID names the CLSID that the
// type library gives its class, so that a client bound to the library early
// reaches the same class object.
TEST_F(AutomationService, ScriptsCreateEveryClassByItsProgId) {
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitFor([] { return KeyExists(kTypeLibKey); }, 10000));
  const auto coclasses = RegisteredCoclasses();
  EXPECT_EQ(coclasses.size(), 8u);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  for (const auto& [name, clsid] : coclasses)
    for (const std::wstring progId : {L"Z4Tool." + name, L"Z4Tool." + name + L".1"}) {
      const std::string shown(progId.begin(), progId.end());
      CLSID registered{};
      EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &registered), S_OK) << shown;
      EXPECT_TRUE(IsEqualCLSID(registered, clsid)) << shown;
    }
  if (SUCCEEDED(com)) CoUninitialize();
  Result vbs = Script("create_all.vbs", "");
  EXPECT_EQ(vbs.code, 0u) << vbs.out;
  Result js = Script("create_all.js", "");
  EXPECT_EQ(js.code, 0u) << js.out;
  EXPECT_EQ(vbs.out.find("create err"), std::string::npos) << vbs.out;
  EXPECT_EQ(js.out.find("create err"), std::string::npos) << js.out;
  // VBScript: every class by both ProgIDs; the unloaded log file fails its
  // property, the others answer.
  for (const char* line : {"Z4Tool.Z4LogValue property=0 err=0", "Z4Tool.Z4LogValue.1 property=0 err=0",
                           "Z4Tool.Z4LogValues property=0 err=0", "Z4Tool.Z4LogMsg property=0 err=0",
                           "Z4Tool.Z4Log property= err=80004005", "Z4Tool.Z4Logs property=0 err=0",
                           "Z4Tool.Z4Logs.1 property=0 err=0", "Z4Tool.Z4SvrInfo property=0 err=0",
                           "Z4Tool.Z4SvrInfo.1 property=0 err=0", "Z4Tool.Z4SvrList property=0 err=0",
                           "Z4Tool.Z4SvrList.1 property=0 err=0", "Z4Tool.Z4LiveLog property=0 err=0"})
    EXPECT_NE(vbs.out.find(line), std::string::npos) << line << "\n" << vbs.out;
  for (const char* line :
       {"Z4Tool.Z4LogValue property=0", "Z4Tool.Z4Logs property=0", "Z4Tool.Z4SvrInfo property=0",
        "Z4Tool.Z4SvrList property=0", "Z4Tool.Z4Log property err=80004005", "Z4Tool.Z4LiveLog property=0"})
    EXPECT_NE(js.out.find(line), std::string::npos) << line << "\n" << js.out;
  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
}

// The pictures and HTML tables of a log file's messages, saved by the
// server where a script asks (check_automation.py reads them with
// ImageMagick and html.parser). A folder that does not exist gives a call
// that comes back, since no dialog waits in the server for an answer, and
// no file.
TEST_F(AutomationService, ScriptsSavePicturesAndTablesOfMessages) {
  const std::string folder = PeerDir() + "\\pictures";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string log = automationtest::WritePictureLog(folder);

  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitFor([] { return KeyExists(kTypeLibKey); }, 10000));
  Result js = Script("pictures.js", "\"" + log + "\" \"" + folder + "\"");
  EXPECT_EQ(js.code, 0u) << js.out;
  SaveText(folder + "\\pictures.out", js.out);
  for (const char* line : {"unwritable.part=returned", "unwritable.values=returned"})
    EXPECT_NE(js.out.find(line), std::string::npos) << line << "\n" << js.out;

  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
}

// A client process advises its sink, starts the live log of a COM port of
// the service's own server and gets its state records as events; the port
// has no machine, so the log worker reports it silent ("disturbed", "cut")
// within seconds. Under Wine the client's sink reaches the server as a
// proxy that answers IDispatch only, and the dual interface does not
// marshal: the client calls by name.
TEST_F(AutomationService, LiveLogEventsReachAClientProcess) {
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitFor([] { return KeyExists(kTypeLibKey); }, 10000));
  EXPECT_TRUE(KeyExists(L"Z4Tool.Z4LiveLog\\CLSID"));

  const std::string client = z4test::BinaryPath("tests/protolog/automation/objects/live_log_client.exe");
  Result run = RunCommand(Wide("\"" + client + "\" 7 30"), 180000);
  EXPECT_EQ(run.code, 0u) << run.out;
  for (const char* line :
       {"call CoCreateInstance 0x00000000", "call Advise 0x00000000", "cookie 1\r", "call Start 0x00000000",
        "event 2 type=8 from=COM7@localhost:5551", "call Stop 0x00000000", "call Unadvise 0x00000000",
        "call UnadviseAgain 0x80040200"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
}

namespace {

// A process whose output goes to a file that the test reads as it grows.
class CBackgroundRun {
 public:
  CBackgroundRun(const std::string& command, const std::string& outFile) : m_outFile(outFile) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE out = CreateFileA(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = Wide(command);
    line.push_back(L'\0');
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      m_process = pi.hProcess;
    }
    CloseHandle(out);
  }
  ~CBackgroundRun() {
    if (!m_process) return;
    if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) TerminateProcess(m_process, 99);
    CloseHandle(m_process);
  }
  bool Started() const { return m_process != nullptr; }
  void Kill() const {
    if (m_process) TerminateProcess(m_process, 98);
  }
  std::string Output() const {
    std::ifstream in(m_outFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool WaitForText(const std::string& text, DWORD ms) const {
    for (DWORD waited = 0; waited < ms; waited += 100) {
      if (Output().find(text) != std::string::npos) return true;
      Sleep(100);
    }
    return false;
  }
  // The exit code once ended within ms, else 0xFFFFFFFF.
  DWORD Wait(DWORD ms) const {
    DWORD code = 0xFFFFFFFF;
    if (m_process && WaitForSingleObject(m_process, ms) == WAIT_OBJECT_0)
      GetExitCodeProcess(m_process, &code);
    return code;
  }

 private:
  std::string m_outFile;
  HANDLE m_process = nullptr;
};

std::vector<std::string> LinesAfter(const std::string& text, const std::string& mark) {
  std::vector<std::string> lines;
  size_t at = text.rfind(mark);
  if (at == std::string::npos) return lines;
  at = text.find('\n', at);
  while (at != std::string::npos && at + 1 < text.size()) {
    const size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end;
  }
  return lines;
}

}  // namespace

// The simulated machine on a COM port of the service welds three parts at
// its line's rate while a client process follows the port live: it gets
// every record of them as a newMessage, in order, with the values of each
// seam, and every sample of the part being welded as a newValue. Group 3's
// parts have sample interval 0: their seams make no values message, their
// samples still make newValues. A second client killed while its live log
// runs stops nothing: the first gets the part welded after. Then JScript and VBScript ask whether the
// port's machine can log and start and stop a live log of it.
TEST_F(AutomationService, LiveLogFollowsTheSimulatedMachine) {
  const unsigned com = z4sim::ComNumber();
  if (!com) GTEST_SKIP() << "not run with the simulator";
  ASSERT_EQ(Z4Tool(L"/START").code, 0u) << Messages();
  ASSERT_TRUE(WaitFor([] { return ServiceState() == "RUNNING"; }, 10000)) << ServiceState();
  ASSERT_TRUE(WaitFor([] { return KeyExists(kTypeLibKey); }, 10000));

  const std::string client = z4test::BinaryPath("tests/protolog/automation/objects/live_log_client.exe");
  const std::string out = PeerDir() + "\\live_client.out";
  {
    CBackgroundRun run("\"" + client + "\" " + std::to_string(com) + " 240 2.1", out);
    // A second client that is killed after the first parts.
    CBackgroundRun killed("\"" + client + "\" " + std::to_string(com) + " 240 0.31",
                          PeerDir() + "\\live_client_killed.out");
    ASSERT_TRUE(run.Started() && killed.Started());
    ASSERT_TRUE(run.WaitForText("call Start 0x00000000", 60000)) << run.Output();
    ASSERT_TRUE(killed.WaitForText("call Start 0x00000000", 60000)) << killed.Output();
    bool logging = false;
    for (int i = 0; i < 600 && !logging; ++i) {
      logging = z4sim::Field(z4sim::Ask("{\"cmd\": \"state\"}"), "logging") == "true";
      if (!logging) Sleep(50);
    }
    ASSERT_TRUE(logging) << run.Output();
    // The port's listener is in place once a part of the machine reaches
    // the client: a one-seam part of group 0, welded again until it does.
    const char probe[] =
        "{\"cmd\": \"stream\", \"count\": 1, \"plan\": [{\"group\": 0, \"part\": 2, \"samples\": 1}]}";
    const std::string probeEnd =
        "type=5 from=COM" + std::to_string(com) + "@localhost:5551 group=0 part=2 info=1";
    bool probed = false;
    for (int attempt = 0; attempt < 15 && !probed; ++attempt) {
      z4sim::Ask(probe);
      probed = run.WaitForText(probeEnd, 4000) && killed.WaitForText(probeEnd, 1000);
    }
    ASSERT_TRUE(probed) << run.Output() << killed.Output();
    auto weld = [](const std::string& plan) {
      for (int i = 0;
           i < 100 && z4sim::Field(z4sim::Ask("{\"cmd\": \"stream-tally\"}"), "running") != "false"; ++i)
        Sleep(100);
      return z4sim::Field(
          z4sim::Ask("{\"cmd\": \"stream\", \"paced\": true, \"count\": 1, \"plan\": [" + plan + "]}"), "ok");
    };
    ASSERT_EQ(weld("{\"group\": 1, \"part\": 2, \"program\": 3, \"seams\": 2, \"samples\": 5, \"alarm\": 2}, "
                   "{\"group\": 3, \"part\": 1, \"samples\": 4}, "
                   "{\"group\": 2, \"part\": 3, \"samples\": 3}"),
              "true");
    // Killed with its live log attached and its sink advised: the service
    // goes on delivering to the other client.
    ASSERT_TRUE(killed.WaitForText("group=2 part=3 info=1", 60000)) << killed.Output();
    killed.Kill();
    ASSERT_EQ(weld("{\"group\": 2, \"part\": 1, \"samples\": 2}"), "true");
    EXPECT_EQ(run.Wait(180000), 0u) << run.Output();
    const std::string text = run.Output();
    EXPECT_NE(text.find("call Stop 0x00000000"), std::string::npos) << text;

    // After the probe's end: (type, group, part, info, alarm, values).
    const std::string from = " from=COM" + std::to_string(com) + "@localhost:5551 ";
    std::vector<std::string> messages;
    std::map<int, int> valuesByPart;
    for (const std::string& line : LinesAfter(text, probeEnd)) {
      if (line.rfind("event 2 ", 0) == 0) {
        if (line.find("type=8 ") != std::string::npos) continue;  // link states may come between
        EXPECT_NE(line.find(from), std::string::npos) << line;
        const size_t type = line.find("type="), group = line.find("group=");
        messages.push_back(line.substr(type, line.find(' ', type) - type) + " " + line.substr(group));
      } else if (line.rfind("event 1 ", 0) == 0) {
        EXPECT_NE(line.find(from), std::string::npos) << line;
        ++valuesByPart[std::atoi(line.c_str() + line.find("part=") + 5)];
      }
    }
    const std::vector<std::string> want = {
        "type=2 group=1 part=2 info=1 alarm=0 values=-1", "type=7 group=1 part=2 info=0 alarm=10 values=-1",
        "type=1 group=1 part=2 info=0 alarm=0 values=5",  "type=5 group=1 part=2 info=0 alarm=0 values=-1",
        "type=2 group=1 part=2 info=0 alarm=0 values=-1", "type=1 group=1 part=2 info=1 alarm=0 values=5",
        "type=5 group=1 part=2 info=1 alarm=0 values=-1", "type=2 group=3 part=1 info=1 alarm=0 values=-1",
        "type=5 group=3 part=1 info=1 alarm=0 values=-1", "type=2 group=2 part=3 info=1 alarm=0 values=-1",
        "type=1 group=2 part=3 info=1 alarm=0 values=3",  "type=5 group=2 part=3 info=1 alarm=0 values=-1",
        "type=2 group=2 part=1 info=1 alarm=0 values=-1", "type=1 group=2 part=1 info=1 alarm=0 values=2",
        "type=5 group=2 part=1 info=1 alarm=0 values=-1"};
    EXPECT_EQ(messages, want) << text;
    EXPECT_EQ(valuesByPart, (std::map<int, int>{{2, 10}, {1, 6}, {3, 3}})) << text;
  }

  const std::string args = std::to_string(com) + " " + std::to_string(com + 3);
  Result js = Script("livelog.js", args);
  EXPECT_EQ(js.code, 0u) << js.out;
  for (const char* line : {"IsLogable(machine)=1", "IsLogable(localhost)=1", "IsLogable(empty)=0",
                           "IsLogable(unknown)=0", "Stop(never started)=returned", "Start(unknown)=returned",
                           "Start=returned", "Stop=returned", "SvrList.nServers="})
    EXPECT_NE(js.out.find(line), std::string::npos) << line << "\n" << js.out;
  Result vbs = Script("livelog.vbs", args);
  EXPECT_EQ(vbs.code, 0u) << vbs.out;
  for (const char* line : {"IsLogable(machine)=1 err 0", "IsLogable(empty)=0 err 0", "Start=err 0",
                           "Stop=err 0", "Stop(again)=err 0"})
    EXPECT_NE(vbs.out.find(line), std::string::npos) << line << "\n" << vbs.out;

  ASSERT_EQ(Z4Tool(L"/STOP").code, 0u) << Messages();
  EXPECT_TRUE(WaitFor([] { return ServiceState() == "STOPPED"; }, 10000)) << ServiceState();
}
