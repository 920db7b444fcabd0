/*
 * Sends JSON commands to the simulator to place blocks and read its log, and gathers what the task
 * thread posts to a message-only window. Proc copies each posted record into one of the
 * Collector's lists and frees the original. Nothing reaches those lists unless the test pumps
 * messages through Until, on which Finished is built. The Collector must therefore be made and
 * pumped on the same thread, and must outlive the session that posts to it.
 */
#pragma once
// What the task thread suites share: the simulator's blocks and command log,
// and a hidden window that collects the task thread's messages and status
// texts.
#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/protocol/PortTask.h"
#include "foundation/status/StatusTexts.h"
#include "tests/devicelink/serial/SimControl.h"

namespace tasktest {

inline std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  // Two hex digits and the closing null.
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof(b), "%02x", p[i]);
    s += b;
  }
  return s;
}
// Reads 256 bytes from data, whatever the block holds.
inline void PutBlock(int group, int block, const uint8_t* data) {
  z4sim::Ask("{\"cmd\": \"put\", \"group\": " + std::to_string(group) + ", \"block\": " +
             std::to_string(block) + ", \"data\": \"" + Hex(data, 256) + "\"}");
}
inline std::vector<uint8_t> SimBlock(int group, int block) {
  std::string s = z4sim::GetBlock(group, block);
  return std::vector<uint8_t>(s.begin(), s.end());
}
// The simulator's log entries of one kind ("read", "write", "state"), each
// a flat JSON object for z4sim::Field.
inline std::vector<std::string> LogEntries(const std::string& what) {
  std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  std::vector<std::string> out;
  // The entries are flat, so the first '}' after a '{' closes the entry. The search begins at 1,
  // so the reply's first character is not taken for an entry.
  for (size_t p = log.find('{', 1); p != std::string::npos; p = log.find('{', p + 1)) {
    std::string entry = log.substr(p, log.find('}', p) - p + 1);
    if (entry.find("\"what\": \"" + what + "\"") != std::string::npos) out.push_back(entry);
  }
  return out;
}
inline void ClearLog() { z4sim::Ask("{\"cmd\": \"clear\"}"); }
// Entries of the simulator's command log of one kind ("read", "write"), for
// one block (-1 any) of one group (-1 any).
inline int CountLog(const std::string& what, int block = -1, int group = -1) {
  std::string log = z4sim::Ask("{\"cmd\": \"log\"}");
  int n = 0;
  size_t p = 0;
  while ((p = log.find('{', p + 1)) != std::string::npos) {
    size_t e = log.find('}', p);
    std::string entry = log.substr(p, e - p);
    // The match depends on the simulator writing one space after the colon.
    if (entry.find("\"what\": \"" + what + "\"") == std::string::npos) continue;
    // The entry was cut before its '}', which is put back so that Field gets a whole object.
    if (block >= 0 && z4sim::Field(entry + "}", "block") != std::to_string(block)) continue;
    if (group >= 0 && z4sim::Field(entry + "}", "group") != std::to_string(group)) continue;
    ++n;
  }
  return n;
}

// A hidden window that takes the finished tasks (1825) and the status texts.
class Collector {
 public:
  Collector() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Z4TaskCollector";
    // A second Collector finds the class already registered; the call then fails without harm, as
    // the class is still there.
    RegisterClassW(&wc);
    m_hwnd = CreateWindowW(L"Z4TaskCollector", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
    // Messages sent during CreateWindowW arrive before this pointer is set, which is why Proc
    // tests self before using it.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetStatusTarget(m_hwnd);
  }
  ~Collector() {
    // The target is cleared first, so that no new text is aimed at a window about to go. Texts
    // left over are freed last, when Proc can no longer take them.
    SetStatusTarget(nullptr);
    DestroyWindow(m_hwnd);
    FreeStatusTextsFor(m_hwnd);
  }
  HWND Hwnd() const { return m_hwnd; }
  // Pumps messages until pred holds or ms pass.
  bool Until(const std::function<bool()>& pred, DWORD ms) {
    DWORD start = GetTickCount();
    while (!pred()) {
      // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
      // ms.
      if (GetTickCount() - start > ms) return false;
      // Wakes after 20 ms at the latest, so pred is tested again even when no message comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
  }
  // The finished task with that id (waits up to ms).
  const std::vector<uint8_t>* Finished(uint32_t id, DWORD ms = 60000) {
    // The result points into m_finished, so it is good only until another finished task is added;
    // null means the time ran out.
    const std::vector<uint8_t>* found = nullptr;
    Until(
        [&] {
          for (auto& t : m_finished)
            if (reinterpret_cast<const Z4_COM_TASK*>(t.data())->id == id) found = &t;
          return found != nullptr;
        },
        ms);
    return found;
  }
  std::vector<std::vector<uint8_t>> m_finished;
  std::vector<std::vector<uint8_t>> m_measures;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> m_scans;
  std::vector<std::vector<uint8_t>> m_watch;  // 1827, in their posted size
  std::vector<std::wstring> m_errors, m_infos;

 private:
  // The data messages carry a malloc'ed record in l that belongs to the receiver: each branch
  // copies it and then frees it.
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<Collector*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self && m == porttask::kMsgDeviceData) {
      auto* head = reinterpret_cast<const Z4_COM_TASK*>(l);
      // The record does not carry its size, so its code must be one the task table knows.
      uint32_t size = porttask::FindTaskKind(head->code)->size;
      const uint8_t* p = reinterpret_cast<const uint8_t*>(l);
      self->m_finished.emplace_back(p, p + size);
      free(reinterpret_cast<void*>(l));
      return 0;
    }
    if (self && m == porttask::kMsgDeviceStatus) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(l);
      self->m_scans.emplace_back(uint32_t(w), std::vector<uint8_t>(p, p + sizeof(Z4_COM_STATUS)));
      free(reinterpret_cast<void*>(l));
      return 0;
    }
    if (self && m == porttask::kMsgWatchData) {
      // The size: the record, or more with the samples it carries.
      const uint8_t* p = reinterpret_cast<const uint8_t*>(l);
      uint32_t samples;
      // Copied out because the count need not be aligned behind the header.
      memcpy(&samples, p + porttask::kHeaderSize + offsetof(WatchArea, sampleCount), 4);
      // A record has room for one sample even when it carries none: 21326 + 8 = 21334 bytes, and
      // with five samples 21326 + 40 = 21366.
      size_t size = porttask::kHeaderSize + sizeof(WatchArea) + (samples ? samples : 1) * 8;
      self->m_watch.emplace_back(p, p + size);
      free(reinterpret_cast<void*>(l));
      return 0;
    }
    if (self && m == porttask::kMsgMeasureValues) {
      auto* head = reinterpret_cast<const MeasureRecordHead*>(l);
      const uint8_t* p = reinterpret_cast<const uint8_t*>(l);
      self->m_measures.emplace_back(p, p + sizeof(MeasureRecordHead) + head->count * 8);
      free(reinterpret_cast<void*>(l));
      return 0;
    }
    if (self && (m == StatusErrorMessage() || m == StatusInfoMessage())) {
      // A text that can no longer be taken gives null and is left out.
      if (wchar_t* text = TakeStatusText(l)) {
        (m == StatusErrorMessage() ? self->m_errors : self->m_infos).push_back(text);
        free(text);
      }
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  }
  HWND m_hwnd = nullptr;
};

}  // namespace tasktest
