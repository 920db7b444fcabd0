/*
 * Holds one process-wide provider copy under a lock; a provider without both add and remove counts
 * as none, and readers then get null pointers and false.
 */
#include "devicelink/remote/PollHandler.h"

#include <mutex>

namespace {
std::mutex g_lock;
Pro2PollHandlerProvider g_provider;
bool g_installed = false;
}  // namespace

void SetPro2PollHandlerProvider(const Pro2PollHandlerProvider* provider) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_installed = provider && provider->add && provider->remove;
  g_provider = g_installed ? *provider : Pro2PollHandlerProvider{};
}

bool GetPro2PollHandlerProvider(Pro2PollHandlerProvider& out) {
  std::lock_guard<std::mutex> guard(g_lock);
  out = g_provider;
  return g_installed;
}
