// The update check against an update site on 127.0.0.1 (update_site.py):
// what the dialog tells for each behaviour of the site, a slow download
// cancelled (Escape and the close box do nothing meanwhile), and an
// unsigned setup program that is saved but not started, and a signed one
// that starts only when its signer is the one the setting names.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/Z4ToolApp.h"
#include "app/update/UpdateDlg.h"
#include "foundation/profile/DataPaths.h"
#include "foundation/texts/ProgramInfo.h"
#include "resources/ids/tray.h"
#include "tests/support/TestPaths.h"
#include "tests/window/WindowHarness.h"

namespace {

z4::CZ4ToolApp& TheApp() {
  static z4::CZ4ToolApp* app = new z4::CZ4ToolApp;  // lives to the end of the process
  return *app;
}

std::wstring Site() {
  const char* port = std::getenv("Z4_UPDATE_SITE_PORT");
  return port ? L"http://127.0.0.1:" + std::wstring(port, port + strlen(port)) : L"";
}

std::wstring Text(HWND w) {
  wchar_t t[1024] = {};
  GetWindowTextW(w, t, 1024);
  return t;
}

struct Found {
  const wchar_t* prefix;
  HWND wnd;
};
bool OwnWindow(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid == GetCurrentProcessId();  // never a parallel test's window
}
BOOL CALLBACK FindByTitle(HWND w, LPARAM l) {
  auto* f = reinterpret_cast<Found*>(l);
  if (OwnWindow(w) && Text(w).rfind(f->prefix, 0) == 0 && IsWindowVisible(w)) {
    f->wnd = w;
    return FALSE;
  }
  return TRUE;
}
HWND WaitForWindow(const wchar_t* prefix, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 50) {
    Found f{prefix, nullptr};
    EnumWindows(FindByTitle, reinterpret_cast<LPARAM>(&f));
    if (f.wnd) return f.wnd;
    Sleep(50);
  }
  return nullptr;
}
bool WaitGone(HWND w, int ms = 20000) {
  for (int waited = 0; waited < ms && IsWindow(w); waited += 50) Sleep(50);
  return !IsWindow(w);
}

// The information text once the check is over.
std::wstring CheckResult(HWND dialog) {
  // Generous: the first request of a process also starts WinINet.
  const std::wstring looking = L"Looking for newer version";
  for (int waited = 0; waited < 60000; waited += 50) {
    std::wstring info = Text(GetDlgItem(dialog, IDC_UPDATE_INFO));
    if (info.rfind(looking, 0) != 0 && info != L"Info") return info;
    Sleep(50);
  }
  return L"(still looking)";
}

// A message box of the dialog's thread whose texts hold `part`; its texts.
struct BoxSearch {
  HWND dialog;
  const wchar_t* part;
  HWND found;
  std::wstring texts;
};
BOOL CALLBACK CollectText(HWND w, LPARAM l) {
  reinterpret_cast<std::wstring*>(l)->append(Text(w) + L"\n");
  return TRUE;
}
BOOL CALLBACK FindBox(HWND w, LPARAM l) {
  auto* s = reinterpret_cast<BoxSearch*>(l);
  if (w == s->dialog || !IsWindowVisible(w)) return TRUE;
  std::wstring texts;
  EnumChildWindows(w, CollectText, reinterpret_cast<LPARAM>(&texts));
  if (texts.find(s->part) == std::wstring::npos) return TRUE;
  s->found = w;
  s->texts = texts;
  return FALSE;
}
HWND WaitForBox(HWND dialog, const wchar_t* part, std::wstring* texts = nullptr) {
  for (int waited = 0; waited < 20000; waited += 50) {
    BoxSearch s{dialog, part, nullptr, {}};
    EnumThreadWindows(GetWindowThreadProcessId(dialog, nullptr), FindBox, reinterpret_cast<LPARAM>(&s));
    if (s.found) {
      if (texts) *texts = s.texts;
      return s.found;
    }
    Sleep(50);
  }
  return nullptr;
}

// The test root of with_update_site.sh trusted by the computer's root store
// of this prefix while it lives.
class TrustedTestRoot {
 public:
  TrustedTestRoot() {
    const char* path = std::getenv("Z4_TEST_ROOT");
    if (!path) return;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (m_store && !der.empty())
      CertAddEncodedCertificateToStore(m_store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                       DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &m_cert);
  }
  ~TrustedTestRoot() {
    if (m_cert) CertDeleteCertificateFromStore(m_cert);  // frees the context too
    if (m_store) CertCloseStore(m_store, 0);
  }
  bool Trusted() const { return m_cert != nullptr; }

 private:
  HCERTSTORE m_store = nullptr;
  PCCERT_CONTEXT m_cert = nullptr;
};

// A main window that counts the WM_CLOSE it is sent.
int g_mainWindowCloses = 0;
LRESULT CALLBACK CountingMainWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    ++g_mainWindowCloses;
    return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

// What the fake setup program recorded of its command line; empty when it
// did not run within ms.
std::wstring RecordedCommandLine(const std::wstring& setup, int ms) {
  const std::wstring record = setup + L".cmdline";
  for (int waited = 0; waited < ms; waited += 50) {
    std::string text(4096, '\0');
    DWORD got = 0;
    HANDLE in = CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in != INVALID_HANDLE_VALUE) {
      if (!ReadFile(in, text.data(), DWORD(text.size()), &got, nullptr)) got = 0;
      CloseHandle(in);
    }
    text.resize(got);
    if (!text.empty()) {
      std::wstring wide(text.size(), L'\0');
      wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), int(wide.size())));
      return wide;
    }
    Sleep(50);
  }
  return L"";
}

// A started setup may still hold its file for a moment.
void RemoveFile(const std::wstring& path) {
  for (int i = 0; i < 200 && !DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND; ++i) Sleep(50);
}

class UpdateCheck : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Site().empty()) << "run through with_update_site.sh";
    TheApp();
  }
  // Opens the dialog on the folder of a case and returns it.
  HWND Open(const std::wstring& folder) {
    TheApp().WriteProfileString(z4::kUpdateSection, z4::kUpdateBaseUrl, (Site() + folder).c_str());
    z4::ShowUpdateDialog();
    return WaitForWindow(L"Z4Tool Update check");
  }
  void Close(HWND dialog) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitGone(dialog));
  }
  std::wstring own = std::wstring(GetProductVersionText());
};

TEST_F(UpdateCheck, WhatTheSiteOffersIsToldOrRefused) {
  struct Case {
    std::wstring folder;
    const wchar_t* starts;
    bool install;
  } cases[] = {
      {L"/ok/9.9.9.9", L"A new Z4Tool with version number 9.9.9.9 is available online.\nTo continue with update 4 kBytes",
       true},
      {L"/ok/" + own, L"Your Z4Tool is does not need to be updated.\nThe online version is " , false},
      {L"/ok/1.0.0.0", L"Your Z4Tool is does not need to be updated.\nThe online version is 1.0.0.0", false},
      {L"/nine/9.9.9.9", L"Connection to the Z4Tool WWW site could not be established.", false},
      {L"/nolength/9.9.9.9", L"Connection to the Z4Tool WWW site could not be established.", false},
      {L"/chunked/9.9.9.9", L"Connection to the Z4Tool WWW site could not be established.", false},
      {L"/longer/9.9.9.9", L"Connection to the Z4Tool WWW site could not be established.", false},
      {L"/huge/9.9.9.9", L"Connection to the Z4Tool WWW site could not be established.", false},
      {L"/badurl/9.9.9.9", L"Connection to the Z4Tool WWW site could not be established.", false},
      {L"/missing", L"Connection to the Z4Tool WWW site could not be established.", false},
  };
  for (const Case& k : cases) {
    HWND dialog = Open(k.folder);
    ASSERT_NE(dialog, nullptr) << std::string(k.folder.begin(), k.folder.end());
    const std::wstring info = CheckResult(dialog);
    EXPECT_EQ(info.rfind(k.starts, 0), 0u) << std::string(k.folder.begin(), k.folder.end()) << ": "
                                          << std::string(info.begin(), info.end());
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE, k.install)
        << std::string(k.folder.begin(), k.folder.end());
    if (k.install) {
      Sleep(200);
      wintest::SavePng(wintest::CaptureWindow(dialog), z4test::BinaryPath("test-results/update-offer.png"));
    }
    Close(dialog);
  }
}

TEST_F(UpdateCheck, OnlyOneDialogAtATimeAndCancelStoresTheCheckBox) {
  TheApp().WriteProfileInt(z4::kUpdateSection, z4::kUpdateAuto, 1);
  HWND dialog = Open(L"/ok/1.0.0.0");
  ASSERT_NE(dialog, nullptr);
  CheckResult(dialog);
  z4::ShowUpdateDialog();  // a second request while it runs
  Sleep(500);
  int dialogs = 0;
  for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr))
    if (OwnWindow(w) && Text(w).rfind(L"Z4Tool Update check", 0) == 0) ++dialogs;
  EXPECT_EQ(dialogs, 1);
  SendMessageW(GetDlgItem(dialog, IDC_UPDATE_AUTO), BM_SETCHECK, BST_UNCHECKED, 0);
  Close(dialog);
  EXPECT_EQ(TheApp().GetProfileInt(z4::kUpdateSection, z4::kUpdateAuto, 1), 0u);
}

TEST_F(UpdateCheck, ASlowDownloadIsCancelledWhileEscapeAndCloseDoNothing) {
  TheApp().WriteProfileInt(z4::kUpdateSection, z4::kUpdateAuto, 1);
  HWND dialog = Open(L"/slow/9.9.9.9");
  ASSERT_NE(dialog, nullptr);
  CheckResult(dialog);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
  SendMessageW(GetDlgItem(dialog, IDC_UPDATE_AUTO), BM_SETCHECK, BST_UNCHECKED, 0);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  // The download runs: its progress text shows the address.
  bool running = false;
  for (int i = 0; i < 200 && !running; ++i, Sleep(50))
    running = Text(GetDlgItem(dialog, IDC_UPDATE_PROGRESS_TEXT)).find(L"z4setup.exe") != std::wstring::npos;
  ASSERT_TRUE(running);
  PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  Sleep(1000);
  EXPECT_TRUE(IsWindow(dialog));
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(WaitGone(dialog, 10000));
  // Cancelled in a download: the check box is not stored.
  EXPECT_EQ(TheApp().GetProfileInt(z4::kUpdateSection, z4::kUpdateAuto, 1), 1u);
}

// The end of the program closes the dialog, also in a download, and its
// thread is waited for; a later dialog starts afresh.
TEST_F(UpdateCheck, TheProgramsEndClosesTheDialogAndEndsItsThread) {
  HWND dialog = Open(L"/slow/9.9.9.9");
  ASSERT_NE(dialog, nullptr);
  CheckResult(dialog);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  bool running = false;
  for (int i = 0; i < 200 && !running; ++i, Sleep(50))
    running = Text(GetDlgItem(dialog, IDC_UPDATE_PROGRESS_TEXT)).find(L"z4setup.exe") != std::wstring::npos;
  ASSERT_TRUE(running);
  EXPECT_TRUE(z4::CloseUpdateDialog(15000));
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(z4::CloseUpdateDialog(0));  // nothing left to close
  HWND again = Open(L"/ok/1.0.0.0");
  ASSERT_NE(again, nullptr);
  CheckResult(again);
  Close(again);
}

TEST_F(UpdateCheck, AnUnsignedSetupIsSavedButNotStarted) {
  const std::wstring saved = z4::GetDataFilePath(nullptr, nullptr, L"Setup") + L" 9.9.9.9.exe";
  DeleteFileW(saved.c_str());
  HWND dialog = Open(L"/ok/9.9.9.9");
  ASSERT_NE(dialog, nullptr);
  CheckResult(dialog);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  // The restart question: Yes.
  HWND question = WaitForBox(dialog, L"must be restarted");
  ASSERT_NE(question, nullptr);
  PostMessageW(question, WM_COMMAND, IDYES, 0);
  // The refusal names the saved file.
  std::wstring told;
  HWND refusal = WaitForBox(dialog, L"update failed", &told);
  ASSERT_NE(refusal, nullptr);
  EXPECT_NE(told.find(L"\"" + saved + L"\""), std::wstring::npos) << std::string(told.begin(), told.end());
  PostMessageW(refusal, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitGone(dialog));
  EXPECT_NE(GetFileAttributesW(saved.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(saved.c_str());
}

TEST_F(UpdateCheck, ASignedSetupStartsOnlyWhenItsSignerIsTheNamedOne) {
  TrustedTestRoot root;
  ASSERT_TRUE(root.Trusted()) << "run through with_update_site.sh --signed";
  // The publisher's thumbprint as a user may copy it: lower case, in pairs.
  std::wstring thumbprint;
  for (const char* c = std::getenv("Z4_TEST_PUBLISHER_SHA1"); c && *c; ++c) {
    if (!thumbprint.empty() && thumbprint.size() % 3 == 2) thumbprint += L':';
    thumbprint += wchar_t(std::tolower(static_cast<unsigned char>(*c)));
  }
  ASSERT_EQ(thumbprint.size(), 59u);
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingMainWindow;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"UpdateTestMainWindow";
  RegisterClassW(&wc);
  CWnd main;
  main.Attach(CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                              nullptr));

  const std::wstring saved = z4::GetDataFilePath(nullptr, nullptr, L"Setup") + L" 9.9.9.8.exe";
  struct Case {
    std::wstring signer;
    bool starts;
  } cases[] = {
      {L"Z4Tool Test Publisher", true},
      {thumbprint, true},
      {L"Z4Tool Test Root", false},  // the root vouches for the publisher; it signed nothing
      {L"", false},                  // none named: none started
  };
  for (const Case& k : cases) {
    const std::string what(k.signer.begin(), k.signer.end());
    RemoveFile(saved);
    RemoveFile(saved + L".cmdline");
    g_mainWindowCloses = 0;
    TheApp().WriteProfileString(z4::kUpdateSection, z4::kUpdateSigner, k.signer.c_str());
    HWND dialog = Open(L"/signed/9.9.9.8");
    ASSERT_NE(dialog, nullptr) << what;
    // Named as the main window only now: a dialog owned by a window of
    // this thread, which waits here without a message loop, would hang.
    TheApp().m_pMainWnd = &main;
    CheckResult(dialog);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    HWND question = WaitForBox(dialog, L"must be restarted");
    ASSERT_NE(question, nullptr) << what;
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    if (k.starts) {
      // Started quoted (the name has blanks), with its switch; the dialog
      // ends and asks the main window to close.
      EXPECT_EQ(RecordedCommandLine(saved, 20000), L"\"" + saved + L"\" /autoupdate") << what;
      EXPECT_TRUE(WaitGone(dialog)) << what;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      EXPECT_EQ(g_mainWindowCloses, 1) << what;
    } else {
      std::wstring told;
      HWND refusal = WaitForBox(dialog, L"update failed", &told);
      ASSERT_NE(refusal, nullptr) << what;
      EXPECT_NE(told.find(L"\"" + saved + L"\""), std::wstring::npos) << what;
      PostMessageW(refusal, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(WaitGone(dialog)) << what;
      EXPECT_EQ(RecordedCommandLine(saved, 0), L"") << what;
      EXPECT_EQ(g_mainWindowCloses, 0) << what;
    }
    TheApp().m_pMainWnd = nullptr;
  }
  DestroyWindow(main.Detach());
  TheApp().WriteProfileString(z4::kUpdateSection, z4::kUpdateSigner, L"");
  RemoveFile(saved);
  RemoveFile(saved + L".cmdline");
}

}  // namespace
