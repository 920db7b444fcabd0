// The part clipboard with a second process: what Copy puts there is read
// by another program, and what another program puts there is pasted.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "tests/welddata/view/ViewFixture.h"

namespace {

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// Runs the peer and waits for it; its exit code, or -1.
int RunPeer(const std::wstring& mode, const std::wstring& format, const std::wstring& file) {
  std::wstring exe = Wide(z4test::BinaryPath("tests/welddata/view/welddata_clipboard_peer.exe"));
  std::wstring line = L"\"" + exe + L"\" " + mode + L" " + format + L" \"" + file + L"\"";
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(code);
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
  std::vector<uint8_t> out;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return out;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  fclose(f);
  return out;
}

void WriteFileBytes(const std::wstring& path, const void* data, size_t n) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_TRUE(f);
  fwrite(data, 1, n, f);
  fclose(f);
}

}  // namespace

TEST(SchweissViewClipboard, AnotherProcessReadsTheCopiedPartAndItsPartIsPasted) {
  EditFixture f;
  const std::wstring dir = Wide(z4test::ScratchDir());
  const std::wstring copied = dir + L"\\copied.bin", text = dir + L"\\text.bin",
                     offered = dir + L"\\offered.bin";
  uint8_t original[256];
  memcpy(original, f.view.Sheet().Record(), 256);
  f.view.SetOriginal(original);

  // Copy: exactly the 256 bytes of the record.
  f.view.OnEditCopy();
  ASSERT_EQ(RunPeer(L"read", kPartClipboardFormat, copied), 0);
  std::vector<uint8_t> bytes = ReadFileBytes(copied);
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(memcmp(bytes.data(), original, 256), 0);

  // An editor's Copy: its selected text.
  f.Click();
  ASSERT_TRUE(f.view.Editor());
  const std::wstring shown = WindowText(f.view.Editor()->Window());
  SendMessageW(f.view.Editor()->Window(), EM_SETSEL, 0, -1);
  f.view.OnEditCopy();
  ASSERT_EQ(RunPeer(L"read", L"text", text), 0);
  std::vector<uint8_t> t = ReadFileBytes(text);
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(t.data())), shown);
  SendMessageW(f.view.Editor()->Window(), WM_CHAR, VK_ESCAPE, 0);
  Pump();

  // A part the other process offers is pasted, marked against the record
  // it replaces; Undo brings that back byte for byte, Redo the paste.
  Rec other = PlausiblePart(0);
  memcpy(other.b, original, 256);
  other[120] = uint8_t(original[120] + 7);
  WriteFileBytes(offered, other.b, 256);
  ASSERT_EQ(RunPeer(L"put", kPartClipboardFormat, offered), 0);
  ASSERT_TRUE(f.view.CanPaste());
  f.view.OnEditPaste();
  EXPECT_EQ(f.view.Sheet().Record()[120], other[120]);
  EXPECT_TRUE(f.view.Sheet().Cells()[size_t(f.cell)].state & State::ChangedAgainstReference);
  f.view.OnEditUndo();
  EXPECT_EQ(memcmp(f.view.Sheet().Record(), original, 256), 0);
  f.view.OnEditRedo();
  EXPECT_EQ(f.view.Sheet().Record()[120], other[120]);

  // A short block from outside is refused, the record unchanged.
  WriteFileBytes(offered, other.b, 255);
  ASSERT_EQ(RunPeer(L"put", kPartClipboardFormat, offered), 0);
  uint8_t before[256];
  memcpy(before, f.view.Sheet().Record(), 256);
  f.view.OnEditPaste();
  EXPECT_EQ(memcmp(f.view.Sheet().Record(), before, 256), 0);
}
