// Client text into the message decoder; whatever decodes encodes back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protolog/automation/logdata/LogMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace z4::automation;
  // An odd last byte is dropped. Each pair makes one UTF-16 unit, low byte first: 41 00 gives 'A'.
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
  std::u16string source;
  std::vector<uint8_t> message;
  if (!DecodeMessageDataText(text.data(), text.size(), source, message)) return 0;
  const std::string again = MessageDataText(source, message);
  std::u16string wide(again.begin(), again.end());
  std::u16string source2;
  std::vector<uint8_t> message2;
  // The decoded parts are compared, not the texts, because the decoder also takes spellings that
  // the encoder does not write, such as lower-case hex digits.
  if (!DecodeMessageDataText(wide.data(), wide.size(), source2, message2) || source2 != source ||
      message2 != message)
    __builtin_trap();
  return 0;
}
