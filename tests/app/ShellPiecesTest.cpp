// Small pieces of the shell: the shell library's version rule, the role the
// command line asks for and the joining of a restarted copy's arguments.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/Elevation.h"
#include "app/shell/Z4ToolApp.h"

namespace {

// Calls three shell helpers with fixed inputs and compares what they return. Argv turns a row's
// strings into the pointer array that two of them take. The pointers lead into the caller's
// strings, which must outlive the array and stay unchanged. No null pointer is added at the end,
// so the helpers have to keep to the count.
std::vector<wchar_t*> Argv(std::vector<std::wstring>& args) {
  std::vector<wchar_t*> argv;
  for (std::wstring& a : args) argv.push_back(&a[0]);
  return argv;
}

}  // namespace

TEST(ShellVersion, OldVersionsCountLowAndFiveOrLaterPasses) {
  // From 5.0 on, the major number fills the upper 16 bits and the minor the lower: 5.50 gives
  // 0x50032, as 50 is 0x32. Version 4 is renumbered, with 4.71 counting as 4.0 and 4.72 as 4.1,
  // which stays below the minimum.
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
  EXPECT_EQ(z4::JoinArguments(1, int(argv.size()), argv.data()),
            L"/BACKUP 10.0.0.1 \"C:\\My Files\\a.z4b\"");
  // A start index equal to the count leaves nothing to join, and argv[4] must not be read.
  EXPECT_EQ(z4::JoinArguments(4, int(argv.size()), argv.data()), L"");
}
