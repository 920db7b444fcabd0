/*
 * Hands notices to one process-wide callback, which may be exchanged while other threads notify.
 */
#include "foundation/status/UserNotices.h"

#include <atomic>

#include "foundation/texts/Texts.h"

namespace {
std::atomic<UserNoticeSink> g_sink{nullptr};
}  // namespace

void SetUserNoticeSink(UserNoticeSink sink) {
  g_sink.store(sink);
}

void NotifyUsers(UINT captionId, const wchar_t* text) {
  // Loaded once, so the test and the call use the same pointer.
  const UserNoticeSink sink = g_sink.load();
  if (!sink || !text) return;
  const CString caption = LoadResString(captionId);
  sink(caption, text);
}
