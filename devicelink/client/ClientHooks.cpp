/*
 * Holds the process-wide hook table, which the setter replaces as a whole, and an atomic flag for
 * the server process.
 */
#include "devicelink/client/ClientHooks.h"

#include <atomic>

namespace {
Z4ClientHooks g_hooks;
std::atomic<bool> g_server{false};
}  // namespace

void SetZ4ClientHooks(const Z4ClientHooks& hooks) { g_hooks = hooks; }
const Z4ClientHooks& GetZ4ClientHooks() { return g_hooks; }
void SetServerProcess(BOOL server) { g_server = server != FALSE; }
BOOL IsServerProcess() { return g_server.load(); }
