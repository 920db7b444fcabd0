/*
 * Turns error codes into texts: the one set for a language, else the built-in one. Readers load
 * one atomic pointer per code without a lock; setters run one at a time, store their strings first
 * and then publish the pointers.
 */
#include "devicelink/protocol/ComError.h"

#include <atomic>
#include <list>
#include <mutex>

namespace {
// Indexed by Z4_COM_ERROR, so the order must follow the enum.
const wchar_t* const kTexts[kZ4ComErrorCount] = {
    L"No Error",
    L"Time Out",
    L"Windoze bug's: WaitCommEvent() failed",
    L"Write to COM port failed",
    L"Read from COM port failed",
    L"Internal Buffer overflow",
    L"Invalid data block checksum",
    L"COM port not successfully initialized yet",
    L"The device on the COM port is no Z4 AMP",
    L"The Instruction is not supported",
    L"Invalid Z4 return value",
    L"The pulse welding process requires a Z4 with firmware 6.52 or higher",
    L"Battery low Error",
    L"COM Port Time Out",
    L"The Part just loaded is not valid",
    L"The device on the COM port is no Z4 Booster",
    L"The Z4 is not powered on",
    L"The V4o part contains no material data",
    L"Z4 Transactions cannot be done while Continuous measurement is in progress",
    L"The Z4 Booster is not compatible with Z4Tool! Contact your Dealer!",
    L"Z4 Tool has been disconnected",
    L"Transaction aborted because logging is in progress",
    L"The Material requires a V4o with firmware version 6.22 or higher",
};

// The texts in use. A text once handed out is never freed: another thread
// may still show it while a language is changed.
std::atomic<const wchar_t*> g_inUse[kZ4ComErrorCount];
std::mutex g_keptLock;
// A list because adding to it never moves the strings already there, whose characters g_inUse
// points to. Each change of language adds to it.
std::list<std::wstring> g_kept;

const wchar_t* InUse(unsigned code) {
  const wchar_t* text = g_inUse[code].load();
  return text ? text : kTexts[code];
}
}  // namespace

const wchar_t* Z4ComErrorText(unsigned code) {
  // Checked before any table is indexed: 23 gives the text of code 10.
  return InUse(code < kZ4ComErrorCount ? code : unsigned(Z4_ERR_INVALID_RETURN));
}

void SetZ4ComErrorTexts(const std::vector<std::wstring>& texts) {
  std::lock_guard<std::mutex> hold(g_keptLock);
  if (texts.empty()) {
    // Null sends readers back to kTexts; the strings themselves stay in g_kept.
    for (auto& text : g_inUse) text.store(nullptr);
    return;
  }
  for (size_t i = 0; i < texts.size() && i < size_t(kZ4ComErrorCount); ++i) {
    g_kept.push_back(texts[i]);
    g_inUse[i].store(g_kept.back().c_str());
  }
}
