// Not a test: what a machine's reports of its sheets cost per part, with the
// settings and texts read as the program reads them (the user's profile on
// disk, the string table): the "/BACKUP" report of a machine of 124 parts
// from its image in memory, and the workspace's Export of the same machine
// (Ctrl+E on it, the save dialog answered) as HTML, text and CSV, each
// against drawing one already laid-out sheet, printed as ratios.
//   app_sheet_report_bench PARTS-FILE [ROUNDS]
// PARTS-FILE: the realistic machine's parts (tools/simulator/z4realistic.py
// --parts-out), one a line: group, slot, 256 bytes in hex.
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/backup/BackupReport.h"
#include "foundation/logfile/LogFile.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/profile/Profile.h"
#include "tests/welddata/ProgramProfile.h"
#include "tests/window/WindowHarness.h"
#include "welddata/draw/SheetPainter.h"
#include "welddata/object/SchweissDaten.h"
#include "welddata/object/WeldSettings.h"
#include "welddata/texts/WeldTexts.h"
#include "welddata/win/ProfileWeldSettings.h"
#include "welddata/win/WinWeldTexts.h"
#include "workspace/container/WorkspaceContainer.h"
#include "workspace/model/MachineImage.h"
#include "workspace/model/MachineItems.h"

namespace {

constexpr int kPartsPerGroup = 31, kGroups = 4, kParts = kPartsPerGroup * kGroups;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

std::vector<std::vector<uint8_t>> ReadParts(const char* path) {
  std::vector<std::vector<uint8_t>> parts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int group = 0, slot = 0;
    std::string hex;
    if (!(fields >> group >> slot >> hex) || hex.size() != 512) continue;
    std::vector<uint8_t> record(256);
    for (size_t i = 0; i < 256; ++i) record[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    parts.push_back(record);
  }
  return parts;
}

// A one-bank machine of four groups whose every slot holds a part, the
// realistic parts taken in turn.
std::vector<uint8_t> MachineImage(const std::vector<std::vector<uint8_t>>& parts) {
  using namespace machineimage;
  std::vector<uint8_t> image(kSize, 0);
  image[kIdent + kIdentLastGroup] = kGroups - 1;
  image[kIdent + kIdentFirmware] = kFirmwareWritten;
  const char name[] = "Z4 500 inv. 40211";
  std::memset(image.data() + 129, ' ', 30);
  std::memcpy(image.data() + 129, name, sizeof name - 1);
  for (unsigned g = 0; g < kGroups; ++g)
    for (unsigned i = 0; i < kPartsPerGroup; ++i) {
      const std::vector<uint8_t>& part = parts[(g * kPartsPerGroup + i) % parts.size()];
      std::memcpy(image.data() + PartOffset(0, g, i), part.data(), kBlock);
      image[GroupOffset(0, g) + kEntries + i] = PartEntry(part.data());
    }
  return image;
}

// The mean time of one already laid-out sheet of the parts drawn again into
// a bitmap of its size, without laying it out.
double LaidOutSheetDrawn(const std::vector<std::vector<uint8_t>>& parts, int rounds) {
  SchweissDaten sheet;
  CSheetPainter painter(sheet);
  double total = 0;
  int drawn = 0;
  for (size_t p = 0; p < parts.size(); p += std::max<size_t>(1, parts.size() / 11)) {
    std::vector<uint8_t> record = parts[p];
    sheet.SetData(record.data(), false, Redraw::No);
    const SIZE size = painter.GetSheetSize();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max(1L, size.cx), std::max(1L, size.cy));
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bitmap);
    const double start = Now();
    for (int r = 0; r < rounds; ++r) {
      painter.DrawLaidOut(mem, size);
      GdiFlush();
    }
    total += (Now() - start) / rounds;
    ++drawn;
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
  }
  return drawn ? total / drawn : 0;
}

// The time the dialog of the answer is destroyed: the export's own work
// starts there (the system's dialog takes its time to go).
HWND g_answered = nullptr;
double g_dialogGone = -1;
LRESULT CALLBACK WatchDialog(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_DESTROYWND && g_answered && HWND(wp) == g_answered) g_dialogGone = Now();
  return CallNextHookEx(nullptr, code, wp, lp);
}

class CQuietPrompt : public IFilePrompt {
 public:
  int AskLoad(const FileErrorInfo&) override { return kFileErrorIgnore; }
  int AskSave(const FileErrorInfo&, const std::wstring&) override { return kFileErrorIgnore; }
  void Warn(const std::wstring&) override {}
};

// The workspace window over empty pools, with the machine in its device pool.
struct Workspace {
  std::wstring folder;
  z4::CProfile& profile;
  CLogFile log;
  CQuietPrompt prompt;
  HWND frame = nullptr;
  CWnd frameWnd;
  CWorkspaceContainer* container = nullptr;
  uint32_t machine = kTreeItemNone;

  Workspace(const std::wstring& programFolder, z4::CProfile& userProfile, const std::vector<uint8_t>& image)
      : folder(programFolder), profile(userProfile) {
    z4::SetProgramFolderOverride(folder);
    log.Open((folder + L"activity.log").c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"ReportBenchFrame";
    wc.hInstance = GetModuleHandleW(nullptr);
    RegisterClassW(&wc);
    frame = CreateWindowExW(0, wc.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700,
                            nullptr, nullptr, wc.hInstance, nullptr);
    frameWnd.Attach(frame);
    WorkspaceSetup setup;
    setup.paths = StorePaths::Defaults();
    setup.log = &log;
    setup.profile = &profile;
    setup.prompt = &prompt;
    setup.client = [] { return static_cast<CZ4ToolClient*>(nullptr); };
    container = CreateWorkspaceContainer(&frameWnd, 59648, setup);
    if (!container) return;
    container->MoveWindow(0, 0, 880, 650);
    CWorkspaceModel& model = container->Model();
    machine = UpdateDeviceFromImage(model, image.data(), model.FindRoot(itemflags::kDevicePool),
                                    itemflags::kDevicePool, 0, 0, 0, 0, kTreeInsertLast);
    container->ShowSubtree(model.FindRoot(itemflags::kDevicePool));
    wintest::Pump(50);
  }
  ~Workspace() {
    if (container) container->DestroyWindow();
    frameWnd.Detach();
    DestroyWindow(frame);
    z4::SetProgramFolderOverride(L"");
  }

  // Export of the machine to a file of the format (2 HTML, 3 text, 4 CSV),
  // as Ctrl+E does with the machine chosen in the tree; the time from the
  // save dialog gone to the file written, in milliseconds, or -1.
  double Export(int format, const std::wstring& name) {
    profile.WriteInt(L"Setup", L"StdFilterIndex", format);
    profile.WriteString(L"Setup", L"LastExportPath", folder.c_str());
    DeleteFileW((folder + name).c_str());  // no question about replacing it
    if (!container->SelectItem(machine)) return -1;
    SetFocus(container->Tree());
    g_answered = nullptr;
    g_dialogGone = -1;
    HHOOK hook = SetWindowsHookExW(WH_CBT, WatchDialog, nullptr, GetCurrentThreadId());
    wintest::DialogDriver answer(cmb1, {[&](HWND dialog) {
                                   for (int id : {cmb13, edt1})
                                     if (GetDlgItem(dialog, id)) SetDlgItemTextW(dialog, id, name.c_str());
                                   g_answered = dialog;
                                   PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                                LPARAM(GetDlgItem(dialog, IDOK)));
                                   return true;
                                 }});
    container->SendMessage(WM_COMMAND, CWorkspaceContainer::kExportCommand, 0);
    const double done = Now();
    UnhookWindowsHookEx(hook);
    if (g_dialogGone < 0 || GetFileAttributesW((folder + name).c_str()) == INVALID_FILE_ATTRIBUTES) {
      fprintf(stderr, "export %d: %s\n", format, g_dialogGone < 0 ? "no save dialog" : "no file");
      return -1;
    }
    return done - g_dialogGone;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: app_sheet_report_bench PARTS-FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  const std::vector<std::vector<uint8_t>> parts = ReadParts(argv[1]);
  if (parts.empty()) {
    fprintf(stderr, "no parts in %s\n", argv[1]);
    return 2;
  }
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"app_sheet_report_bench\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  // The program's texts and its settings from the user's profile.
  CStringTableWeldTexts texts;
  SetWeldTexts(&texts);
  WriteProgramProfile(folder + L"user.INI");
  z4::CProfile profile(folder + L"user.INI");
  const CProfileWeldSettings settings(profile);
  SetWeldSettings(&settings);

  const std::vector<uint8_t> image = MachineImage(parts);
  const double drawn = LaidOutSheetDrawn(parts, 20);
  printf("machine of %d parts (%zu realistic parts in turn), %d rounds\n", kParts, parts.size(), rounds);
  printf("one laid-out sheet drawn            %8.3f ms\n", drawn);
  struct Format {
    const char* name;
    const wchar_t* extension;
    int filterIndex;
  };
  const Format formats[] = {{"HTML", L".htm", 2}, {"text", L".txt", 3}, {"CSV ", L".csv", 4}};
  for (const Format& f : formats) {
    const std::wstring file = folder + L"backup" + f.extension;
    const double start = Now();
    for (int r = 0; r < rounds; ++r)
      if (WriteBackupReport(file.c_str(), image.data(), true) != 0) {
        fprintf(stderr, "the /BACKUP report was not written\n");
        return 1;
      }
    const double perPart = (Now() - start) / rounds / kParts;
    printf("/BACKUP report %s, per part     %8.3f ms   report / drawn %.2f (goal at most 1.50)\n", f.name,
           perPart, drawn > 0 ? perPart / drawn : 0);
  }
  {
    Workspace workspace(folder, profile, image);
    if (workspace.machine == kTreeItemNone) {
      fprintf(stderr, "the machine is not in the workspace\n");
      return 1;
    }
    for (const Format& f : formats) {
      double total = 0;
      for (int r = 0; r < rounds; ++r) {
        const double ms = workspace.Export(f.filterIndex, std::wstring(L"export") + f.extension);
        if (ms < 0) {
          fprintf(stderr, "the workspace's export was not written\n");
          return 1;
        }
        total += ms;
      }
      const double whole = total / rounds;
      printf("workspace export %s, whole %9.1f ms, per part %8.3f ms   export / drawn %.2f\n", f.name, whole,
             whole / kParts, drawn > 0 ? whole / kParts / drawn : 0);
    }
  }
  SetWeldSettings(nullptr);
  SetWeldTexts(nullptr);
  return 0;
}
