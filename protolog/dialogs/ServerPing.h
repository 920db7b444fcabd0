#pragma once
// One ping of the log option dialogs, on a short thread of its own: a
// server is asked for its information (its computer name), a COM port
// whether it logs; the time the answer took is measured and the block is
// sent back to the dialog with its registered message, waiting at most a
// second, so a dialog that closed meanwhile does not hold the thread.
#include <winsock2.h>
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWinThread;
class CPro2LogTreeCtrl;

struct PingBlock {
  HWND dialog = nullptr;
  UINT message = 0;
  DWORD itemData = 0;
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  uint32_t com = 0;  // 0: the server itself
  bool answered = false;
  DWORD ms = 0;
  char computerName[128] = {};
};

namespace logoptions {

constexpr DWORD kPingStepMs = 55;
constexpr DWORD kPingCycleMs = 5000;
constexpr DWORD kPingAskMs = 1000;

// "%s:%d" of a server, with its computer name after a ping that answered.
std::wstring ServerPingText(const PingBlock& answer);

// A dialog's ping cycle over items of its tree, one at a time: the next
// item 55 ms after an answer, a new cycle 5 s after the last one or after
// the tree changed under a ping. The dialog sends its timer (kTimer) and
// the registered message here.
class CPingCycle {
 public:
  static constexpr UINT_PTR kTimer = 12;

  ~CPingCycle();
  void Attach(HWND dialog);
  UINT Message() const { return m_message; }
  HWND Dialog() const { return m_dialog; }
  // From the first item after the delay.
  void Start(DWORD delayMs);
  // No ping until the next Start.
  void Stop();
  size_t Index() const { return m_index; }
  // Pings the item at Index(), marked as being pinged meanwhile.
  void Send(CPro2LogTreeCtrl& tree, HTREEITEM item, std::unique_ptr<PingBlock> block);
  // The item the answer is for; null (a new cycle follows) when it is not
  // the one pinged any more.
  HTREEITEM Answered(const CPro2LogTreeCtrl& tree, const std::vector<HTREEITEM>& items,
                     const PingBlock& answer);
  // After an answer: the next of `count` items, or a new cycle.
  void Advance(size_t count);
  // The dialog's timer (`next` pings the item at Index() while the dialog
  // is visible) and the answers (`answer` gets a copy; the thread goes on
  // at once); false for any other message.
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, const std::function<void()>& next,
                 const std::function<void(const PingBlock&)>& answer);

 private:
  HWND m_dialog = nullptr;
  UINT m_message = 0;
  size_t m_index = 0;
  DWORD m_pending = 0;  // item data of the item being pinged, 0 when none
  CWinThread* m_thread = nullptr;
};

}  // namespace logoptions
