/*
 * Holds the size table and field access on which both ends of the log configuration protocol rely.
 * A request is measured against MinimumBody before its fields are used. The numeric helpers copy
 * bytes, so fields may lie unaligned, and they check bounds: a read that doesn't fit gives 0 and a
 * write that doesn't fit is dropped.
 */
#include "protolog/jobs/LogConfigBodies.h"

#include <cstring>

namespace logcfg {

// The range test relies on the packet ids from kJobHostCount to kJobTestPlc being contiguous job
// requests; the two seam ids are tested by themselves.
bool IsJobRequest(uint16_t id) {
  return (id >= kJobHostCount && id <= kJobTestPlc) || id == kJobGetSeparateSeams ||
         id == kJobSetSeparateSeams;
}

// Room for the answer counts too: kJobHostAddress reads only 8 bytes but writes its result at byte
// 18, so it needs 19. Requests with texts list just the handle, as the text length varies.
size_t MinimumBody(uint16_t id) {
  switch (id) {
    case kLogOnOff:
    case kToggleJob:
    case kAllJobsOnOff:
    case kDeleteJob:
    case kGetJob:
    case kJobHostCount:
    case kJobSave:
    case kJobName:
    case kJobLogPath:
    case kJobPathSpec:
    case kJobSetName:
    case kJobIncluded:
    case kJobSetPathSpec:
    case kJobGetSeparateSeams:
      return 4;
    case kLogNames:
      return kNamesBody;
    case kJobHostAddress:
    case kJobAddHost:
    case kJobRemoveHost:
    case kJobIsLogable:
      return kHostBody;
    case kJobComPresence:
      return kPresenceBody;
    case kJobGetComLogged:
    case kJobSetComLogged:
      return kSetBody;
    case kJobInclude:
    case kJobSetSeparateSeams:
      return kFlagBody;
    case kJobGetPlc:
    case kJobSetPlc:
      return kPlcBody;
    case kJobTestPlc:
      return kTestBody;
    default:
      // With 0 a body of any length passes the size check.
      return 0;
  }
}

size_t LiveListBody(uint16_t id) {
  switch (id) {
    case kDeleteLogList:
      return kDeleteLogListBody;
    case kLogListMessage:
      return kLogListMessageBody;
    case kLogListName:
      return kLogListNameBody;
    default:
      return 0;
  }
}

uint32_t GetU32(const std::vector<uint8_t>& body, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= body.size()) std::memcpy(&v, body.data() + at, 4);
  return v;
}

uint16_t GetU16(const std::vector<uint8_t>& body, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= body.size()) std::memcpy(&v, body.data() + at, 2);
  return v;
}

uint64_t GetU64(const std::vector<uint8_t>& body, size_t at) {
  uint64_t v = 0;
  if (at + 8 <= body.size()) std::memcpy(&v, body.data() + at, 8);
  return v;
}

void PutU32(std::vector<uint8_t>& body, size_t at, uint32_t value) {
  if (at + 4 <= body.size()) std::memcpy(body.data() + at, &value, 4);
}

void PutU16(std::vector<uint8_t>& body, size_t at, uint16_t value) {
  if (at + 2 <= body.size()) std::memcpy(body.data() + at, &value, 2);
}

void PutU64(std::vector<uint8_t>& body, size_t at, uint64_t value) {
  if (at + 8 <= body.size()) std::memcpy(body.data() + at, &value, 8);
}

// "AB" becomes 41 00 42 00 00 00, while an empty text gives no bytes, not even the terminator.
std::vector<uint8_t> TextBody(const std::u16string& text) {
  std::vector<uint8_t> out;
  if (text.empty()) return out;
  out.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The size is fixed whatever the number of jobs: 5 + 129 * 99 = 12776. Unused entries stay zero.
std::vector<uint8_t> BuildNamesBody(bool held, const std::vector<JobNameEntry>& jobs) {
  std::vector<uint8_t> body(kNamesBody, 0);
  body[0] = held ? 1 : 0;
  // Only the jobs listed are counted, so that a reader stays inside the body.
  const size_t listed = jobs.size() < kNamesMaxJobs ? jobs.size() : kNamesMaxJobs;
  PutU32(body, 1, static_cast<uint32_t>(listed));
  for (size_t k = 0; k < listed; ++k) {
    // Job 1 starts at byte 134: its flag there, its name from 135 to 262.
    const size_t at = 5 + 129 * k;
    body[at] = jobs[k].included ? 1 : 0;
    // A name of 128 bytes or more fills its field with no terminating zero, so readers must stop
    // at the field's end.
    const size_t n = jobs[k].ansiName.size() < kNameBytes ? jobs[k].ansiName.size() : kNameBytes;
    std::memcpy(body.data() + at + 1, jobs[k].ansiName.data(), n);
  }
  return body;
}

}  // namespace logcfg
