// Status texts from worker threads to a test status target on a thread of its
// own; no text leaks, also when the target is destroyed with texts queued.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/status/StatusTexts.h"
#include "resources/ids/foundation.h"
#include "tests/foundation/FoundationTestIds.h"

namespace {

struct Received {
  std::atomic<int> info{0}, errors{0}, steady{0}, clears{0}, broken{0};
  std::mutex lock;
  std::vector<std::wstring> texts;  // in the order they came
};
Received* g_received;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == StatusInfoMessage() || msg == StatusErrorMessage()) {
    wchar_t* text = TakeStatusText(lp);
    if (!text) {
      ++g_received->clears;
      return 0;
    }
    // Every text is whole: "worker N text M".
    if (wcsncmp(text, L"worker ", 7) != 0 && wcscmp(text, L"Ready") != 0) ++g_received->broken;
    {
      std::lock_guard<std::mutex> guard(g_received->lock);
      g_received->texts.push_back(text);
    }
    if (msg == StatusInfoMessage()) ++g_received->info;
    else if (wp & kStatusSteady) ++g_received->steady;
    else ++g_received->errors;
    free(text);
    return 0;
  }
  if (msg == WM_NCDESTROY) FreeStatusTextsFor(hwnd);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The status target on its own user-interface thread.
class TargetThread {
 public:
  explicit TargetThread(bool pump) : m_pump(pump) {
    m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread([this] { Run(); });
    WaitForSingleObject(m_ready, 10000);
  }
  ~TargetThread() {
    SetEvent(m_go);
    if (m_thread.joinable()) m_thread.join();
    CloseHandle(m_ready);
    CloseHandle(m_go);
  }
  HWND Window() const { return m_hwnd; }
  // Destroys the window (from its own thread) and ends the thread.
  void Finish() {
    if (m_hwnd) PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
    SetEvent(m_go);
    m_thread.join();
  }

 private:
  void Run() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Z4StatusTestTarget";
    RegisterClassW(&wc);
    m_hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                             nullptr, wc.hInstance, nullptr);
    SetEvent(m_ready);
    if (!m_pump) {
      // Hold the texts queued: destroy the window without taking any.
      WaitForSingleObject(m_go, 20000);
      DestroyWindow(m_hwnd);
      return;
    }
    MSG msg;
    for (;;) {
      DWORD r = MsgWaitForMultipleObjects(1, &m_go, FALSE, INFINITE, QS_ALLINPUT);
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_CLOSE) {
          DestroyWindow(m_hwnd);
          continue;
        }
        DispatchMessageW(&msg);
      }
      if (r == WAIT_OBJECT_0) break;
    }
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  }

  bool m_pump;
  HWND m_hwnd = nullptr;
  HANDLE m_ready, m_go;
  std::thread m_thread;
};

}  // namespace

TEST(StatusTexts, NoTargetSendsAndAllocatesNothing) {
  SetStatusTarget(nullptr);
  SetStatusBarInfo(1, L"worker %d", 1);
  FlashStatusBarError(0, IDS_READY);
  ClearStatusBarError();
  EXPECT_EQ(PendingStatusTexts(), 0u);
  // A target that is no longer a window counts as none.
  HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  SetStatusTarget(gone);
  SetStatusBarText(0, IDS_READY);
  FlashStatusBarErrorStr(1, L"worker %s", L"x");
  EXPECT_EQ(PendingStatusTexts(), 0u);
  SetStatusTarget(nullptr);
  EXPECT_EQ(StatusInfoMessage(), RegisterWindowMessageW(L"WM_SET_STATUS_BAR_INFO"));
  EXPECT_EQ(StatusErrorMessage(), RegisterWindowMessageW(L"WM_STATUS_BAR_ERROR_FLASH"));
}

TEST(StatusTexts, WorkerThreadsReachTheTarget) {
  Received received;
  g_received = &received;
  TargetThread target(true);
  ASSERT_NE(target.Window(), nullptr);
  SetStatusTarget(target.Window());
  constexpr int kThreads = 8, kEach = 100;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 2) SetStatusBarInfo(kStatusAlsoList, L"worker %d text %d", t, i);
        else FlashStatusBarErrorStr(kStatusAlsoList, L"worker %d text %d", t, i);
      }
    });
  for (auto& w : workers) w.join();
  SetStatusBarText(0, IDS_READY);        // steady, by id
  FlashStatusBarError(0, IDS_FTEST_MISSING);  // empty text: nothing sent
  ClearStatusBarError();                  // no text at all
  SetStatusBarInfo(0, L"");               // clears the info pane
  for (int i = 0; i < 500 && PendingStatusTexts() != 0; ++i) Sleep(10);
  Sleep(50);
  EXPECT_EQ(PendingStatusTexts(), 0u);
  EXPECT_EQ(received.info.load(), kThreads * kEach / 2);
  EXPECT_EQ(received.errors.load(), kThreads * kEach / 2);
  EXPECT_EQ(received.steady.load(), 1);
  EXPECT_EQ(received.clears.load(), 2);
  EXPECT_EQ(received.broken.load(), 0);
  SetStatusTarget(nullptr);
  target.Finish();
}

TEST(StatusTexts, QueuedTextsAreFreedWhenTheTargetIsDestroyed) {
  Received received;
  g_received = &received;
  TargetThread target(false);  // takes nothing until it is destroyed
  ASSERT_NE(target.Window(), nullptr);
  SetStatusTarget(target.Window());
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < 50; ++i) SetStatusBarInfo(0, L"worker %d text %d", t, i);
    });
  for (auto& w : workers) w.join();
  EXPECT_GT(PendingStatusTexts(), 0u);
  target.Finish();
  SetStatusTarget(nullptr);
  EXPECT_EQ(PendingStatusTexts(), 0u);
}

TEST(StatusTexts, TargetHandOverOnlyFromTheHolder) {
  HWND a = reinterpret_cast<HWND>(0x100), b = reinterpret_cast<HWND>(0x200);
  SetStatusTarget(a);
  EXPECT_FALSE(ExchangeStatusTarget(b, nullptr));
  EXPECT_EQ(GetStatusTarget(), a);
  EXPECT_TRUE(ExchangeStatusTarget(a, b));
  EXPECT_EQ(GetStatusTarget(), b);
  SetStatusTarget(nullptr);
}

// Texts by id with arguments: a translation that asks for other arguments than
// the caller passes is never the format; the program's own text is.
TEST(StatusTexts, TranslatedTextsFormatOnlyWithTheirOwnConversions) {
  const std::string lib = Z4_LANGUAGE_LIB;
  HMODULE language = LoadLibraryW(std::wstring(lib.begin(), lib.end()).c_str());
  ASSERT_NE(language, nullptr);
  AfxSetResourceHandle(language);
  Received received;
  g_received = &received;
  TargetThread target(true);
  ASSERT_NE(target.Window(), nullptr);
  SetStatusTarget(target.Window());
  FlashStatusBarError(0, IDS_FTEST_COUNT, 12);  // "%s" in the translation
  SetStatusBarText(0, IDS_FTEST_COUNT, 5);
  SetStatusBarInfoId(0, IDS_FTEST_FORMAT, L"Pool", 3);
  FlashStatusBarError(0, IDS_READY);
  for (int i = 0; i < 1000 && received.info + received.errors + received.steady < 4; ++i) Sleep(10);
  SetStatusTarget(nullptr);
  target.Finish();
  AfxSetResourceHandle(nullptr);
  FreeLibrary(language);
  const std::vector<std::wstring> expected = {L"12 items waiting", L"5 items waiting",
                                              L"Pool hat 3 Eintraege", L"Bereit"};
  EXPECT_EQ(received.texts, expected);
  EXPECT_EQ(received.steady.load(), 1);
}
