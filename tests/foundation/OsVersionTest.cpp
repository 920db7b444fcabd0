// The OS version code under Wine's per-program Windows version: copies of the
// probe exe under distinct names, each given its version in the registry.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/osversion/GetOSVersionCode.h"
#include "foundation/osversion/TickCount.h"
#include "tests/foundation/ProbeProcess.h"
#include "tests/support/TestPaths.h"

namespace {

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool SetWineVersion(const std::wstring& exeName, const wchar_t* version) {
  std::wstring key = L"Software\\Wine\\AppDefaults\\" + exeName;
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG rc = RegSetValueExW(k, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                           DWORD((wcslen(version) + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  return rc == ERROR_SUCCESS;
}

void ClearWineVersion(const std::wstring& exeName) {
  RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\Wine\\AppDefaults\\" + exeName).c_str());
}

// The code a copy of the probe reports under Wine's given version; with the
// shipped manifest, the copy carries the program's application manifest.
DWORD CodeUnder(const wchar_t* version, bool shippedManifest = false) {
  const std::string dir = z4test::ScratchDir();
  const std::wstring exeName = std::wstring(shippedManifest ? L"z4osvm_" : L"z4osv_") + version + L".exe";
  const std::wstring exe = std::wstring(dir.begin(), dir.end()) + L"\\" + exeName;
  const std::wstring source = shippedManifest ? probe::Widen(Z4_MANIFEST_PROBE_EXE) : probe::ProbeExe();
  if (!CopyFileW(source.c_str(), exe.c_str(), FALSE)) return 0xFFFFFFFE;
  if (!SetWineVersion(exeName, version)) return 0xFFFFFFFD;
  DWORD code = probe::Run(exe, L"osversion");
  ClearWineVersion(exeName);
  return code;
}

}  // namespace

TEST(OsVersion, RunningSystemCountsAsXpOrLater) {
  EXPECT_TRUE(IsXpOrLaterCode(GetOSVersionCode()));
  EXPECT_EQ(GetOSVersionCode(), OsVersionCodeFrom(GetOSVersionFacts()));
}

TEST(OsVersion, UnderWinesPerProgramVersions) {
  if (!UnderWine()) GTEST_SKIP() << "needs Wine's per-program version setting";
  // Wine's "win98" is 98 SE: version 4.10 with the service text " A".
  EXPECT_EQ(CodeUnder(L"win98"), 0x50u);
  EXPECT_EQ(CodeUnder(L"winxp"), 0x20000u);
  EXPECT_EQ(CodeUnder(L"win7"), 0xFFFF00u);
  // Without a manifest that names Windows 10 the system reports 6.2: one of
  // the 6.2 codes.
  DWORD without = CodeUnder(L"win10");
  EXPECT_TRUE(without >= 0x1000000u && without <= 0x1040000u && (without & 0xFFFF) == 0) << std::hex << without;
  // The shipped manifest names Windows 10, so the program is told 10.0,
  // which has no code of its own.
  EXPECT_EQ(CodeUnder(L"win10", true), 0xFFFF00u);
  EXPECT_TRUE(IsXpOrLaterCode(without));
}

// Both ways to the 64-bit tick count tell the same time, and neither goes
// back, also with threads asking at once.
TEST(OsVersion, TickCountWithAndWithoutTheNewerFunction) {
  using Fn = ULONGLONG(WINAPI*)();
  auto newer = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
  ASSERT_NE(newer, nullptr) << "this system has GetTickCount64";
  const uint64_t before = newer();
  const uint64_t fallback = TickCount64FromTickCount();
  const uint64_t chosen = TickCount64();
  const uint64_t after = newer();
  // The fallback starts from the 32-bit counter: the same time below 49.7 days.
  EXPECT_EQ(fallback & 0xFFFFFFFFull, fallback);
  EXPECT_GE(uint32_t(fallback), uint32_t(before));
  EXPECT_LE(uint32_t(fallback), uint32_t(after));
  EXPECT_GE(chosen, before);
  EXPECT_LE(chosen, after);
  std::atomic<bool> backwards{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      uint64_t last = 0;
      for (int i = 0; i < 20000; ++i) {
        const uint64_t v = TickCount64FromTickCount();
        if (v < last) backwards = true;
        last = v;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(backwards.load());
}
