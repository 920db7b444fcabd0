#pragma once
// Helpers for tests that drive real windows in the test process: message
// pumping, pixels read back from a window, PNG screenshots and an answerer
// for modal dialogs.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// Handles waiting messages of this thread for about ms milliseconds
// (at least once).
void Pump(int ms = 0);
// Handles this thread's messages until done() holds (true) or ms have
// passed (false).
bool PumpUntil(const std::function<bool()>& done, DWORD ms);

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> bgra;  // top-down rows
  COLORREF At(int x, int y) const {
    uint32_t v = bgra[(size_t)y * width + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
};

// The whole window (frame included) as it is drawn now.
Pixels CaptureWindow(HWND wnd);
// A child window's pixels, read from its top-level window's surface.
Pixels CaptureClient(HWND wnd);
// Writes an 8-bit RGB PNG; false when the file cannot be written.
bool SavePng(const Pixels& p, const std::string& path);

// A top-level window of this process with that class and caption (either
// may be null), by default only a visible one. Tests run in parallel on one
// display: a window of another test must never be taken for one's own.
HWND FindOwnWindow(const wchar_t* cls, const wchar_t* caption, bool visibleOnly = true);

// Answers modal dialogs of this thread: each dialog (or message box) that
// becomes active (or a second after its initialisation, if it never does)
// gets the next queued button pressed, and its texts are recorded.
class ModalResponder {
 public:
  ModalResponder();
  ~ModalResponder();
  void Queue(int buttonId) { m_answers.push_back(buttonId); }
  // Caption and all static texts of each dialog answered so far.
  std::vector<std::wstring> seen;
  // The button rectangles (client coordinates) of the last dialog, by id.
  std::vector<std::pair<int, RECT>> lastButtons;
  std::vector<std::pair<int, bool>> lastVisible;
  size_t Pending() const { return m_answers.size(); }

 private:
  void Answer(HWND dialog);
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l);
  static LRESULT CALLBACK AfterMessage(int code, WPARAM w, LPARAM l);
  static void CALLBACK LateAnswer(HWND dialog, UINT, UINT_PTR id, DWORD);
  static ModalResponder* s_current;
  HHOOK m_hook = nullptr;
  HHOOK m_initHook = nullptr;
  std::deque<int> m_answers;
};

// Runs steps one after another on a visible dialog of this thread (one
// holding the control markerId), from a thread timer that the dialog's modal
// loop dispatches; a step returns false to be tried again at the next tick.
// With onlyWhenEnabled, no step runs while the dialog waits for a message
// box or dialog of its own.
class DialogDriver {
 public:
  using Step = std::function<bool(HWND dlg)>;
  DialogDriver(int markerId, std::vector<Step> steps, bool onlyWhenEnabled = false);
  ~DialogDriver();
  bool Done() const { return m_next == m_steps.size(); }

 private:
  static BOOL CALLBACK Find(HWND h, LPARAM l);
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  static DialogDriver* s_self;
  int m_marker;
  bool m_onlyWhenEnabled;
  UINT_PTR m_timer = 0;
  std::vector<Step> m_steps;
  size_t m_next = 0;
  bool m_busy = false;
};

}  // namespace wintest
