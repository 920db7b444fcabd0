/*
 * Looks up sheet texts by id in a compiled-in table, unless SetWeldTexts has installed another
 * source for the whole process.
 */
#include "welddata/texts/WeldTexts.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace {

struct Entry {
  unsigned id;
  const wchar_t* text;
};

#define WELD_STRING(id, text) {id, L"" text},
// The entries must stay in ascending id order, because Text finds them by binary search.
const Entry kEntries[] = {
#include "welddata/texts/WeldStrings.inc"
};
#undef WELD_STRING

class BuiltinTexts : public IWeldTexts {
 public:
  std::wstring Text(unsigned id) const override {
    auto it = std::lower_bound(std::begin(kEntries), std::end(kEntries), id,
                               [](const Entry& e, unsigned v) { return e.id < v; });
    return it != std::end(kEntries) && it->id == id ? it->text : L"";
  }
};

std::atomic<const IWeldTexts*> g_texts{nullptr};

}  // namespace

std::wstring IWeldTexts::FromAnsi(const char* text, size_t length) const {
  std::wstring out(length, L'\0');
  // The unsigned cast keeps bytes from 0x80 up from being sign-extended: 0xE4 becomes U+00E4.
  for (size_t i = 0; i < length; ++i) out[i] = wchar_t(static_cast<unsigned char>(text[i]));
  return out;
}

std::string IWeldTexts::ToAnsi(const std::wstring& text) const {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = text[i] < 256 ? char(text[i]) : '?';
  return out;
}

const IWeldTexts& BuiltinWeldTexts() {
  static const BuiltinTexts texts;
  return texts;
}

// Only the pointer is stored, so the source must outlive its use here.
void SetWeldTexts(const IWeldTexts* texts) { g_texts.store(texts); }

const IWeldTexts& WeldTexts() {
  const IWeldTexts* t = g_texts.load();
  return t ? *t : BuiltinWeldTexts();
}
