/*
 * Formats status texts and sends them to the target window as heap copies. The public senders run
 * through SendIdV or SendFormattedV down to SendTo, which records each copy in g_pending before it
 * goes out. Removing that record decides which side frees the copy. The target is atomic, so it
 * may change while other threads send; g_pendingLock guards only the map.
 */
#include "foundation/status/StatusTexts.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>

#include "foundation/texts/Texts.h"

namespace {

std::atomic<HWND> g_target{nullptr};

// Texts in flight and the window each was sent to. Whoever removes a text
// from here owns it: the receiver, the failed sender or the destroyed window.
std::mutex g_pendingLock;
std::map<wchar_t*, HWND> g_pending;

// The erase under the lock succeeds for one caller only, so two sides can never both free the same
// text.
bool Unrecord(wchar_t* text) {
  std::lock_guard<std::mutex> guard(g_pendingLock);
  return g_pending.erase(text) != 0;
}

// A recorded heap copy of the text to one window.
void SendTo(HWND target, UINT message, WPARAM mode, const wchar_t* text) {
  if (!target || !IsWindow(target) || !text || !*text) return;
  wchar_t* copy = _wcsdup(text);
  if (!copy) return;
  {
    // The record must exist before the send: a window of the calling thread handles the message
    // inside SendNotifyMessageW, and its TakeStatusText would find nothing.
    std::lock_guard<std::mutex> guard(g_pendingLock);
    g_pending[copy] = target;
  }
  // The window may have been destroyed meanwhile and FreeStatusTextsFor may have freed the copy,
  // so it is freed here only if it was still recorded.
  if (!SendNotifyMessageW(target, message, mode, reinterpret_cast<LPARAM>(copy)) &&
      Unrecord(copy))
    free(copy);
}

void Send(UINT message, WPARAM mode, const CString& text) {
  SendTo(g_target.load(), message, mode, text);
}

bool HasTarget() {
  // This early test saves loading and formatting a text nobody would get; SendTo tests again
  // because the window can vanish in between.
  HWND target = g_target.load();
  return target && IsWindow(target);
}

void SendFormattedV(UINT message, WPARAM mode, LPCWSTR format, va_list args) {
  if (!HasTarget()) return;
  CString text;
  if (format && *format) text.FormatV(format, args);
  if (text.IsEmpty()) {
    // An empty info text clears the info pane; an empty error text is not sent.
    HWND target = g_target.load();
    if (message == StatusInfoMessage() && target) SendNotifyMessageW(target, message, mode, 0);
    return;
  }
  Send(message, mode, text);
}

void SendIdV(UINT message, WPARAM mode, UINT id, va_list args) {
  if (!HasTarget()) return;
  // A translation asking for other arguments than the caller passes gives way
  // to the program's own text.
  CString format = LoadResFormat(id);
  if (format.IsEmpty()) return;
  SendFormattedV(message, mode, format, args);
}

}  // namespace

UINT StatusInfoMessage() {
  // The system gives the same number for the same name, so the static merely saves repeated calls.
  static const UINT message = RegisterWindowMessageW(L"WM_SET_STATUS_BAR_INFO");
  return message;
}

UINT StatusErrorMessage() {
  static const UINT message = RegisterWindowMessageW(L"WM_STATUS_BAR_ERROR_FLASH");
  return message;
}

HWND GetStatusTarget() { return g_target.load(); }
void SetStatusTarget(HWND target) { g_target.store(target); }
bool ExchangeStatusTarget(HWND expected, HWND target) {
  return g_target.compare_exchange_strong(expected, target);
}

void FlashStatusBarError(WPARAM mode, UINT id, ...) {
  va_list args;
  va_start(args, id);
  SendIdV(StatusErrorMessage(), mode, id, args);
  va_end(args);
}

void FlashStatusBarErrorStr(WPARAM mode, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  SendFormattedV(StatusErrorMessage(), mode, format, args);
  va_end(args);
}

void SetStatusBarText(WPARAM mode, UINT id, ...) {
  va_list args;
  va_start(args, id);
  // A steady text uses the error message too; the added bit tells the receiver not to flash it.
  SendIdV(StatusErrorMessage(), mode | kStatusSteady, id, args);
  va_end(args);
}

void SetStatusBarInfoId(WPARAM mode, UINT id, ...) {
  va_list args;
  va_start(args, id);
  SendIdV(StatusInfoMessage(), mode, id, args);
  va_end(args);
}

void SetStatusBarInfo(WPARAM mode, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  SendFormattedV(StatusInfoMessage(), mode, format, args);
  va_end(args);
}

void ClearStatusBarError() {
  HWND target = g_target.load();
  // An lParam of 0 means clear; it carries no copy, so nothing is recorded.
  if (target && IsWindow(target)) SendNotifyMessageW(target, StatusErrorMessage(), 0, 0);
}

void ClearStatusBarInfo() {
  HWND target = g_target.load();
  if (target && IsWindow(target)) SendNotifyMessageW(target, StatusInfoMessage(), 0, 0);
}

void RelayStatusText(HWND target, UINT message, WPARAM mode, const wchar_t* text) {
  if (!text) {
    if (target && IsWindow(target)) SendNotifyMessageW(target, message, mode, 0);
    return;
  }
  // The new copy has its own record, so the caller still owns and frees the text it passed in.
  SendTo(target, message, mode, text);
}

wchar_t* TakeStatusText(LPARAM lParam) {
  wchar_t* text = reinterpret_cast<wchar_t*>(lParam);
  if (!text) return nullptr;
  // The pointer is only looked up, not read, so an unknown or already freed one just gives null.
  return Unrecord(text) ? text : nullptr;
}

void FreeStatusTextsFor(HWND target) {
  // The lock is held for the whole walk, so TakeStatusText cannot hand out a text that is being
  // freed here.
  std::lock_guard<std::mutex> guard(g_pendingLock);
  for (auto it = g_pending.begin(); it != g_pending.end();) {
    if (it->second == target) {
      free(it->first);
      it = g_pending.erase(it);
    } else {
      ++it;
    }
  }
}

size_t PendingStatusTexts() {
  std::lock_guard<std::mutex> guard(g_pendingLock);
  return g_pending.size();
}
