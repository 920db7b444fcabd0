#pragma once
// Server notices beside the tray: each notice is a small topmost window
// without activation in the bottom-right corner of the work area, stacked
// above the open ones, on a thread of its own. A click closes it and the
// notices above slide down into the gap; once a newer notice is shown, an
// older one closes by itself after its age (20 s).
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "classlib/window/WindowLib.h"

namespace z4 {

// The notice's thread owns the object and deletes it once the window is gone.
class CTrayMsgWnd : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT_PTR kSlideTimer = 1;
  static constexpr UINT_PTR kAgeTimer = 2;
  static constexpr UINT kSlideMessage = WM_APP + 0x113;  // wParam: pixels to slide down
  static constexpr int kSlideStep = 5;
  static constexpr size_t kMaxOpen = 10;

  explicit CTrayMsgWnd(const std::wstring& text);
  ~CTrayMsgWnd() override;
  // Creates the notice window with its title; false when it cannot.
  bool Show(const std::wstring& title);
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 protected:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;
  int OnCreate(LPCREATESTRUCTW cs);
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  void OnMoving(UINT edge, LPRECT rect);
  void OnTimer(UINT_PTR id);
  void OnClose();
  void OnLButtonDown(UINT flags, CPoint point);

 private:
  CStatic m_textCtl;
  std::wstring m_text;
  HFONT m_font = nullptr;
  HBRUSH m_brush = nullptr;
  HICON m_smallIcon = nullptr;
  HICON m_largeIcon = nullptr;
  RECT m_rect{};
  int m_width = 0;
  int m_height = 0;
  int m_pendingSlide = 0;
};

// Shows a notice block (caption and text as two zero-terminated UTF-16
// strings within `length` bytes) on a thread of its own and returns at
// once; a block without both terminators is dropped. At most kMaxOpen
// notices are open: the oldest closes for a new one.
void ShowTrayMessage(const void* block, size_t length);
// Closes every open notice (each thread destroys its own window).
void CloseAllTrayMessages();
// The open notices' windows, oldest first.
size_t OpenTrayMessages(HWND* out, size_t max);

}  // namespace z4
