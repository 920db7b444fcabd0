/*
 * Carries out log requests on the job list and writes the answers into the body the request came
 * in. The switch requests respect the held flag; the configuration requests are tried first as
 * operations on the list, then as operations on a job found by its handle. The outcome tells the
 * caller whether to send the body back, send nothing or treat the request as not handled. Both
 * entry points check the body's length first, and the copies at fixed offsets further down depend
 * on that.
 */
#include "protolog/jobs/LogConfigDispatch.h"

#include <cstring>

#include "protolog/jobs/LogConfigBodies.h"
#include "protolog/jobs/Pro2LogJobList.h"

using namespace logcfg;

// Where wchar_t has 16 bits, as on Windows, the units are copied one for one. Where it has 32,
// surrogate pairs are merged and a lone surrogate is kept as it is.
std::wstring FromWire(const std::u16string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (sizeof(wchar_t) == 4 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The ++i consumes the second unit of
      // the pair.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

// The reverse of FromWire: 0x1F600 splits into D83D and DE00. With a 16-bit wchar_t no value
// reaches the split, and existing pairs pass through.
std::u16string ToWire(const std::wstring& text) {
  std::u16string out;
  for (wchar_t w : text) {
    const uint32_t c = static_cast<uint32_t>(w);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

namespace {

std::vector<uint8_t> TextAnswer(const std::wstring& text) {
  return TextBody(ToWire(text));
}

// Copies 16 bytes without a bounds check; the offset must lie within the minimum size of the
// request, as must that of PutSet.
jobtext::ComSet SetAt(const std::vector<uint8_t>& body, size_t at) {
  jobtext::ComSet set{};
  std::memcpy(set.data(), body.data() + at, set.size());
  return set;
}

void PutSet(std::vector<uint8_t>& body, size_t at, const jobtext::ComSet& set) {
  std::memcpy(body.data() + at, set.data(), set.size());
}

}  // namespace

// While the configuration is held, the three requests that change something leave the list alone
// and answer 0. The names are still answered, with the held flag set in them.
LogCfgOutcome DispatchSwitchRequest(CPro2LogJobList& list, uint16_t id, std::vector<uint8_t>& body, bool held,
                                    const NarrowText& narrow) {
  if (body.size() < MinimumBody(id)) return LogCfgOutcome::kNotHandled;
  switch (id) {
    case kLogOnOff: {
      uint32_t result = 0;
      if (!held) {
        uint32_t mode = GetU32(body, 0);
        // Mode 3 toggles: it becomes 0 when logging is enabled, else 1. Of the final modes, 0
        // switches off and any other value switches on.
        if (mode == 3) mode = list.IsEnabled() ? 0 : 1;
        result = mode == 0 ? list.SwitchLoggingOff() : list.SwitchLoggingOn();
      }
      PutU32(body, 0, result);
      return LogCfgOutcome::kAnswer;
    }
    case kLogNames: {
      std::vector<JobNameEntry> names;
      list.ForEachJob([&](CPro2LogJob& job) { names.push_back({job.IsIncluded(), narrow(job.GetName())}); });
      std::vector<uint8_t> answer = BuildNamesBody(held, names);
      // The size check guarantees room for the whole fixed-size answer.
      std::memcpy(body.data(), answer.data(), answer.size());
      return LogCfgOutcome::kAnswer;
    }
    case kToggleJob: {
      uint32_t result = 0;
      if (!held) {
        // The body holds a list position here, not a handle; a position without a job leaves the
        // result 0.
        if (CPro2LogJob* job = list.GetJob(GetU32(body, 0))) result = job->SetIncluded(!job->IsIncluded());
      }
      PutU32(body, 0, result);
      return LogCfgOutcome::kAnswer;
    }
    case kAllJobsOnOff: {
      uint32_t result = 0;
      if (!held) {
        const bool on = GetU32(body, 0) != 0;
        bool all = true;
        // SetIncluded stands left of the && so that it still runs for the remaining jobs after one
        // has failed. The loop ends at the first position without a job; an empty list answers 1.
        for (uint32_t i = 0; CPro2LogJob* job = list.GetJob(i); ++i) all = job->SetIncluded(on) && all;
        result = all;
      }
      PutU32(body, 0, result);
      return LogCfgOutcome::kAnswer;
    }
    default:
      return LogCfgOutcome::kNotHandled;
  }
}

// List requests return from the first switch; what is left must be a job request with a handle the
// list knows, or it ends as kNotHandled.
LogCfgOutcome DispatchLogConfig(CPro2LogJobList& list, uint16_t id, std::vector<uint8_t>& body) {
  if (body.size() < MinimumBody(id)) return LogCfgOutcome::kNotHandled;
  switch (id) {
    case kLogCfgDone:
      return LogCfgOutcome::kNoAnswer;
    case kLogCfgSave:
      list.Save();
      return LogCfgOutcome::kNoAnswer;
    case kIsLogging:
      // One byte exactly, since the client rejects an answer of another size.
      body.assign(1, list.IsEnabled() ? 1 : 0);
      return LogCfgOutcome::kAnswer;
    case kLogOn:
      body.assign(1, list.SwitchLoggingOn() ? 1 : 0);
      return LogCfgOutcome::kAnswer;
    case kLogOff:
      body.assign(1, list.SwitchLoggingOff() ? 1 : 0);
      return LogCfgOutcome::kAnswer;
    case kDeleteJob:
      PutU32(body, 0, list.DeleteJob(GetU32(body, 0)) ? 1 : 0);
      return LogCfgOutcome::kAnswer;
    case kJobCount:
      body.assign(4, 0);
      PutU32(body, 0, list.JobCount());
      return LogCfgOutcome::kAnswer;
    case kGetJob: {
      // The position has to be read before the body is zeroed for the answer.
      CPro2LogJob* job = list.GetJob(GetU32(body, 0));
      body.assign(4, 0);
      PutU32(body, 0, job ? job->Handle() : 0);
      return LogCfgOutcome::kAnswer;
    }
    case kAddJob: {
      CPro2LogJob* job = list.AddJob();
      // No job gives an empty answer here, whereas kGetJob answers with handle 0; the client takes
      // both as null.
      body.clear();
      if (job) {
        body.assign(4, 0);
        PutU32(body, 0, job->Handle());
      }
      return LogCfgOutcome::kAnswer;
    }
    default:
      break;
  }
  if (!IsJobRequest(id)) return LogCfgOutcome::kNotHandled;
  // Found by handle, unlike kGetJob and kDeleteJob, which take a position.
  CPro2LogJob* job = list.FindJob(GetU32(body, kHandleAt));
  if (!job) return LogCfgOutcome::kNotHandled;
  switch (id) {
    case kJobHostCount: {
      body.assign(4, 0);
      PutU32(body, 0, job->GetHostCount());
      return LogCfgOutcome::kAnswer;
    }
    case kJobSave:
      job->Save();
      return LogCfgOutcome::kNoAnswer;
    case kJobName:
      body = TextAnswer(job->GetName());
      return LogCfgOutcome::kAnswer;
    case kJobLogPath:
      body = TextAnswer(job->GetFolder());
      return LogCfgOutcome::kAnswer;
    case kJobPathSpec:
      body = TextAnswer(job->GetPattern());
      return LogCfgOutcome::kAnswer;
    case kJobHostAddress: {
      uint32_t ipv4 = 0;
      uint16_t port = 0;
      const bool ok = job->GetHostAddress(GetU32(body, kIndexAt), &ipv4, &port);
      // A failed lookup puts zeros over the address and port bytes, so nothing sent in the request
      // comes back as a host.
      PutU32(body, kHostIpv4At, ok ? ipv4 : 0);
      PutU16(body, kHostPortAt, ok ? port : 0);
      body[kHostResultAt] = ok ? 1 : 0;
      return LogCfgOutcome::kAnswer;
    }
    case kJobComPresence: {
      // Both sets start empty and are copied back even on failure, replacing the request's bytes.
      jobtext::ComSet present{}, logged{};
      const bool ok = job->GetComPresence(GetU32(body, kIndexAt), &present, &logged);
      PutSet(body, kSetAt, present);
      PutSet(body, kLoggedAt, logged);
      body[kPresenceResultAt] = ok ? 1 : 0;
      return LogCfgOutcome::kAnswer;
    }
    case kJobGetComLogged: {
      jobtext::ComSet logged{};
      const bool ok = job->GetComLogged(GetU32(body, kIndexAt), &logged);
      PutSet(body, kSetAt, logged);
      body[kSetResultAt] = ok ? 1 : 0;
      return LogCfgOutcome::kAnswer;
    }
    case kJobAddHost:
    case kJobRemoveHost: {
      const uint32_t ipv4 = GetU32(body, kHostIpv4At);
      const uint16_t port = GetU16(body, kHostPortAt);
      const bool ok = id == kJobAddHost ? job->AddHost(ipv4, port) : job->RemoveHost(ipv4, port);
      body[kHostResultAt] = ok ? 1 : 0;
      return LogCfgOutcome::kAnswer;
    }
    case kJobSetName:
      job->SetName(FromWire(ReadText(body, 4)));
      return LogCfgOutcome::kNoAnswer;
    case kJobSetComLogged: {
      const bool ok = job->SetComLogged(GetU32(body, kIndexAt), SetAt(body, kSetAt));
      jobtext::ComSet logged{};
      // The set is read back from the job, so the client sees what was stored rather than what it
      // sent. After a refusal the sent set stays in the body and the result byte is 0.
      if (ok && job->GetComLogged(GetU32(body, kIndexAt), &logged)) PutSet(body, kSetAt, logged);
      body[kSetResultAt] = ok ? 1 : 0;
      return LogCfgOutcome::kAnswer;
    }
    case kJobInclude:
      body[kFlagAt] = job->SetIncluded(body[kFlagAt] != 0) ? 1 : 0;
      return LogCfgOutcome::kAnswer;
    case kJobIncluded:
      body.assign(1, job->IsIncluded() ? 1 : 0);
      return LogCfgOutcome::kAnswer;
    case kJobIsLogable: {
      // The range is checked on the full 32 bits before the cast to uint8_t; otherwise 257 would
      // pass as COM 1.
      const uint32_t com = GetU32(body, kHostComAt);
      const std::wstring name = com > 0 && com <= 99 ? job->IsLogable(GetU32(body, kHostIpv4At),
                                                                      GetU16(body, kHostPortAt), uint8_t(com))
                                                     : std::wstring();
      body = TextAnswer(name);
      return LogCfgOutcome::kAnswer;
    }
    case kJobSetPathSpec: {
      // Receives the offset behind the folder text, where the pattern begins.
      size_t next = 0;
      const std::wstring folder = FromWire(ReadText(body, 4, &next));
      const std::wstring pattern = FromWire(ReadText(body, next));
      job->SetPathSpec(folder, pattern);
      return LogCfgOutcome::kNoAnswer;
    }
    case kJobGetPlc: {
      const PRO2SPSSETTINGS s = job->GetPlcSettings();
      // The settings overwrite bytes from 4 on, and the handle before them goes back unchanged.
      std::memcpy(body.data() + kPlcAt, &s, sizeof(s));
      return LogCfgOutcome::kAnswer;
    }
    case kJobSetPlc: {
      PRO2SPSSETTINGS s;
      std::memcpy(&s, body.data() + kPlcAt, sizeof(s));
      job->SetPlcSettings(s);
      return LogCfgOutcome::kAnswer;
    }
    case kJobTestPlc: {
      // The test works directly on the 2048 bytes inside the body, so whatever it leaves there is
      // sent back. The body must not be resized while it runs.
      const Pro2LogPlcTest r = job->TestPlc(body.data() + kTestDataAt);
      PutU32(body, kTestFetchMsAt, r.fetchMs);
      PutU32(body, kTestWriteMsAt, r.writeMs);
      PutU64(body, kTestFetchErrorAt, r.fetchError);
      PutU64(body, kTestWriteErrorAt, r.writeError);
      // The cast keeps the bit pattern, so a negative value survives: -1 travels as 0xFFFFFFFF and
      // the client casts it back.
      PutU32(body, kTestResultAt, static_cast<uint32_t>(r.fetched));
      return LogCfgOutcome::kAnswer;
    }
    case kJobGetSeparateSeams:
      body.assign(1, job->GetSeparateSeams() ? 1 : 0);
      return LogCfgOutcome::kAnswer;
    case kJobSetSeparateSeams:
      job->SetSeparateSeams(body[kFlagAt] != 0);
      // The answer carries 1 whether the option was switched on or off.
      body[kFlagAt] = 1;
      return LogCfgOutcome::kAnswer;
    default:
      return LogCfgOutcome::kNotHandled;
  }
}
