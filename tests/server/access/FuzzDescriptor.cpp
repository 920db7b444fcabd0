// The rights file as anyone may have written it: reading stays inside the
// block, and whatever is read writes back to a descriptor that reads the same.
#include "server/access/DescriptorBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto dacl = rights::ReadDescriptorDacl(data, size);
  if (!dacl) return 0;
  std::vector<uint8_t> again = rights::WriteDescriptor(*dacl);
  if (again.empty()) return 0;
  auto reread = rights::ReadDescriptorDacl(again.data(), again.size());
  if (!reread || *reread != *dacl) __builtin_trap();
  return 0;
}
