#pragma once
// Helpers for tests that drive real windows in the test process: message
// pumping, pixels read back from a window, PNG screenshots and an answerer
// for modal dialogs.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace wintest {

// Handles waiting messages of this thread for about ms milliseconds
// (at least once).
void Pump(int ms = 0);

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

// Answers modal dialogs of this thread: each dialog (or message box) that
// becomes active gets the next queued button pressed, and its texts are
// recorded.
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
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l);
  static ModalResponder* s_current;
  HHOOK m_hook = nullptr;
  std::deque<int> m_answers;
};

}  // namespace wintest
