// Small rules of the shell: the shell library's version rule, the role the
// command line asks for and the joining of a restarted copy's arguments.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/Elevation.h"
#include "app/shell/ServerObjects.h"
#include "app/shell/Z4ToolApp.h"
#include "tests/support/TestPaths.h"

namespace {

// Checks the shell's rules mostly through tables of cases, with each row giving an input and the
// expected result. Tests that need a command line keep its strings in a vector and pass them
// through Argv, whose pointers lead into those strings, so the vector must outlive the argv and
// stay unchanged while it is in use. The elevation test swaps the system's answers for fakes that
// report back through globals, and reads the message shown to the user from a log file.
std::vector<wchar_t*> Argv(std::vector<std::wstring>& args) {
  std::vector<wchar_t*> argv;
  for (std::wstring& a : args) argv.push_back(&a[0]);
  return argv;
}

}  // namespace

TEST(ShellVersion, OldVersionsCountLowAndFiveOrLaterPasses) {
  // From 4.71 on the result is the major version in the high word and the minor in the low one,
  // with 71 taken off the minor for 4.x: 4.72 gives 0x40001 and 5.50 gives 0x50032. 4.70 counts as
  // 3.0 and 4.0 as zero.
  struct Case { DWORD major, minor, converted; bool passes; } cases[] = {
      {4, 0, 0, false},        {4, 70, 0x30000, false}, {4, 71, 0x40000, false},
      {4, 72, 0x40001, false}, {5, 0, 0x50000, true},   {5, 50, 0x50032, true},
      {6, 0, 0x60000, true},  // what Wine reports
      {11, 0, 0xB0000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(z4::ConvertShellVersion(c.major, c.minor), c.converted) << c.major << "." << c.minor;
    EXPECT_EQ(z4::ConvertShellVersion(c.major, c.minor) >= z4::kMinimumShellVersion, c.passes)
        << c.major << "." << c.minor;
  }
}

TEST(CommandLine, ServerRoleOnlyWhenNoEndingSwitchComes) {
  // Switches are read from left to right. An unknown one is passed over, while /STOP and /START
  // end the search wherever they stand. After /Z4TRunInSession the rest belongs to another
  // command, so a /SERVICE there does not count.
  struct Case { std::vector<std::wstring> args; bool server; } cases[] = {
      {{L"z4tool.exe"}, false},
      {{L"z4tool.exe", L"/SERVICE"}, true},
      {{L"z4tool.exe", L"/service", L"/unknown"}, true},
      {{L"z4tool.exe", L"/SERVICE", L"/STOP"}, false},  // the stop comes first
      {{L"z4tool.exe", L"/START", L"/SERVICE"}, false},
      {{L"z4tool.exe", L"/Z4TRunInSession", L"1", L"x.exe", L"/SERVICE"}, false},  // the command's own
  };
  for (Case& c : cases) {
    std::vector<wchar_t*> argv = Argv(c.args);
    EXPECT_EQ(z4::CommandLineWantsServer(int(argv.size()), argv.data()), c.server) << c.args.size();
  }
}

TEST(Elevation, ArgumentsOfTheRestartedCopyKeepTheirBlanks) {
  std::vector<std::wstring> args = {L"z4tool.exe", L"/BACKUP", L"10.0.0.1", L"C:\\My Files\\a.z4b"};
  std::vector<wchar_t*> argv = Argv(args);
  // Starting at 1 leaves out the program's name. Only the path with a blank gets quotes.
  EXPECT_EQ(z4::JoinArguments(1, int(argv.size()), argv.data()),
            L"/BACKUP 10.0.0.1 \"C:\\My Files\\a.z4b\"");
  // A start index equal to argc leaves nothing to join and gives an empty string.
  EXPECT_EQ(z4::JoinArguments(4, int(argv.size()), argv.data()), L"");
}

namespace {

// The fakes below leave their traces here, and the test resets the count and the command before
// each row.
int g_prompts = 0;
std::wstring g_command, g_password;

bool CancelPrompt(std::wstring&, std::wstring&, std::wstring&) {
  ++g_prompts;
  return false;
}
bool AdminPrompt(std::wstring& user, std::wstring& domain, std::wstring& password) {
  ++g_prompts;
  user = L"admin";
  domain = L"PLANT";
  password = L"secret";
  return true;
}
BOOL NoAdmin() { return FALSE; }
bool ElevationDeclined(const std::wstring&, const std::wstring&) { return false; }
bool LogonStarts(const std::wstring&, const std::wstring&, const std::wstring& password,
                 const std::wstring& command) {
  g_command = command;
  g_password = password;
  return true;
}
// As under Wine, whose start under another account always fails.
bool LogonFails(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) {
  return false;
}

// A file that does not exist reads as an empty string, which is how a row without a message is
// recognised.
std::string ReadFileText(const std::wstring& path) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Elevation, DeclinedElevationAsksForAnAdministratorsLogonOnce) {
  const std::string scratch = z4test::ScratchDir();
  // The path is widened character by character, and ReadFileText narrows it again the same way.
  const std::wstring log = std::wstring(scratch.begin(), scratch.end()) + L"\\logon-messages.txt";
  SetEnvironmentVariableW(L"Z4TOOL_MESSAGE_LOG", log.c_str());
  struct Case {
    const wchar_t* marker;  // the argument of an elevated copy, or none
    z4::LogonPrompt prompt;
    z4::StartWithLogonFn start;
    z4::Elevation result;
    int prompts;
    const char* message;
  } cases[] = {
      {nullptr, nullptr, LogonStarts, z4::Elevation::kRefused, 0, "64298\t"},  // no logon dialog
      {nullptr, CancelPrompt, LogonStarts, z4::Elevation::kCancelled, 1, ""},
      {nullptr, AdminPrompt, LogonFails, z4::Elevation::kRefused, 1, "64298\t"},
      {nullptr, AdminPrompt, LogonStarts, z4::Elevation::kRestarted, 1, ""},
      {z4::kElevatedMarker, AdminPrompt, LogonStarts, z4::Elevation::kRefused, 0, "64298\t"},
  };
  for (const Case& c : cases) {
    // Without this, a row that logs nothing would read the message of the row before.
    DeleteFileW(log.c_str());
    g_prompts = 0;
    g_command.clear();
    // NoAdmin and ElevationDeclined hold for every row, so the outcome depends only on the marker,
    // the prompt and the logon start.
    z4::SetElevationSeams(NoAdmin, ElevationDeclined, c.start);
    z4::SetLogonPrompt(c.prompt);
    std::vector<std::wstring> args = {L"Z4Tool.exe", L"/STOP"};
    if (c.marker) args.push_back(c.marker);
    std::vector<wchar_t*> argv = Argv(args);
    const int row = int(&c - cases);
    EXPECT_EQ(z4::EnsureAdminRights(int(argv.size()), argv.data()), c.result) << row;
    EXPECT_EQ(g_prompts, c.prompts) << row;
    // Six characters cover the five-digit number and the tab after it, so the message's wording is
    // not compared.
    EXPECT_EQ(ReadFileText(log).substr(0, 6), c.message) << row;
    if (c.result == z4::Elevation::kRestarted) {
      // The copy repeats the switch and is marked, so that it never asks again.
      EXPECT_EQ(g_command.substr(g_command.size() - 19), L" /STOP /Z4TElevated") << row;
      EXPECT_EQ(g_password, L"secret");
    }
  }
  // The seams and the environment variable outlast the test, so they are cleared for later tests.
  // The checks above are all EXPECT, so a failed one still reaches this point.
  z4::SetElevationSeams(nullptr, nullptr, nullptr);
  z4::SetLogonPrompt(nullptr);
  SetEnvironmentVariableW(L"Z4TOOL_MESSAGE_LOG", nullptr);
}

TEST(ServerAddressSetting, EmptyIsEveryAddressADottedAddressIsOneAndAnythingElseIsAnError) {
  struct Case {
    const wchar_t* text;
    bool valid;
    uint32_t address;  // network byte order
  } cases[] = {
      {L"", true, 0},
      {L"127.0.0.1", true, 0x0100007F},
      {L"192.168.1.10", true, 0x0A01A8C0},
      {L"0.0.0.0", true, 0},
      {L"256.1.1.1", false, 0},
      {L"10.1.1", false, 0},
      {L"10.1.1.1.1", false, 0},
      {L"10.1.1.1 ", false, 0},
      {L"localhost", false, 0},
      {L"-1.2.3.4", false, 0},
      {L"1111111111111111", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t address = 0xDEADBEEF;
    EXPECT_EQ(z4::ParseServerAddress(c.text, &address), c.valid) << "case " << (&c - cases);
    if (c.valid) EXPECT_EQ(address, c.address);
  }
}
