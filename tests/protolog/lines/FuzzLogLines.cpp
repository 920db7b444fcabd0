// Any bytes as records, measurement blocks, live list messages and headers,
// and as the texts of a language library: every line and label is made
// without reading past its fields, and a text never reaches printf.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "protolog/lines/LogHeaderLabels.h"
#include "protolog/lines/LogLines.h"

namespace {

// Texts taken from the input, so formats of every shape are tried.
class CInputTexts : public z4::protolog::ILogTexts {
 public:
  explicit CInputTexts(std::wstring text) : m_text(std::move(text)) {}
  std::wstring Text(unsigned) const override { return m_text; }
  std::wstring Time(uint64_t t) const override {
    z4::protolog::CalendarTime c{int(t % 3000), int(t % 13), int(t % 32),
                                 int(t % 24),   int(t % 60), int(t % 60)};
    return z4::protolog::FormatCalendarTime(m_text, c);
  }

 private:
  std::wstring m_text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PRO2LOGREC record{};
  PRO2MEASUREBLOCK block{};
  PRO2LOGLISTMSG message{};
  PRO2LOGHEADER header{};
  size_t at = 0;
  auto take = [&](void* out, size_t n) {
    const size_t k = std::min(n, size - at);
    std::memcpy(out, data + at, k);
    at += k;
  };
  take(&record, sizeof record);
  take(&block, sizeof block);
  take(&message, sizeof message);
  take(&header, sizeof header);
  std::wstring text;
  for (; at < size && text.size() < 64; ++at) text += wchar_t(data[at]);
  const CInputTexts texts(text);
  const z4::protolog::LiveSource source{L"10.0.0.3:5551", L"Z4", 1};
  for (bool groups : {true, false}) {
    (void)z4::protolog::FileLogLine(texts, groups, record, &block);
    (void)z4::protolog::FileLogLine(texts, groups, record, nullptr);
    (void)z4::protolog::LiveMessageLine(texts, groups, source, message);
  }
  (void)z4::protolog::HeaderLabels(texts, header);
  (void)z4::protolog::FormatNumber(text, int(record.info));
  return 0;
}
