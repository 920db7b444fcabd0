/*
 * Holds the installed status sink, without owning it, and fills numbers into looked-up message
 * texts.
 */
#include "welddata/object/WeldStatus.h"

#include <atomic>

#include "welddata/texts/WeldTexts.h"

namespace {
std::atomic<IWeldStatus*> g_status{nullptr};
}

void SetWeldStatus(IWeldStatus* sink) { g_status.store(sink); }
IWeldStatus* WeldStatus() { return g_status.load(); }

std::wstring FormatWeldText(unsigned id, int a, int b) {
  std::wstring format = WeldText(id), out;
  const int numbers[2] = {a, b};
  int next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L'd') {
      // A third or later field prints 0: with a = 3 and b = 7, "%d/%d/%d%%" gives "3/7/0%".
      out += std::to_wstring(next < 2 ? numbers[next] : 0);
      ++next;
      ++i;
    } else if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L'%') {
      out += L'%';
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}
