// Any bytes parse; what is serialised parses back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/profile/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  z4::IniDocument doc;
  doc.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string once = doc.Serialize();
  for (const std::string& k : doc.KeyNames("Setup")) doc.Find("Setup", k);
  z4::IniDocument again;
  again.Parse(once);
  if (again.Serialize() != once) abort();
  return 0;
}
