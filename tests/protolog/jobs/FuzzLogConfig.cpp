// Any bytes as configuration requests to a job list: the first two bytes
// choose the request, the third the handle, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protolog/jobs/LogConfigBodies.h"
#include "protolog/jobs/LogConfigDispatch.h"
#include "protolog/jobs/Pro2LogJobList.h"
#include "tests/protolog/jobs/FakeJobEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static CFakeJobEnv env;
  static CMemoryProfile profile;
  CPro2LogJobList list(&env, &profile);
  list.Load();
  CPro2LogJob* job = list.AddJob();
  const uint16_t id = static_cast<uint16_t>(0xA00F + data[0] % 0x36);
  std::vector<uint8_t> body(data + 3, data + size);
  if (job && data[1] & 1 && body.size() >= 4) logcfg::PutU32(body, 0, job->Handle());
  if (data[2] & 1) {
    DispatchSwitchRequest(list, id, body, data[2] & 2,
                          [](const std::wstring& w) { return std::string(w.begin(), w.end()); });
  } else {
    DispatchLogConfig(list, id, body);
  }
  list.Close();
  profile.sections.clear();
  return 0;
}
