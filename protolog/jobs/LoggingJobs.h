#pragma once
// The logging jobs of the server process, owned by its packet switch: the
// switch's factory is installed here, with the profile the jobs live in.
#include <string>

namespace z4 {
class CProfile;
}

namespace protolog {

using JobReportFn = void (*)(const wchar_t* text);
// False, with the reason, while the profile may hold what the process must
// not follow.
using JobTrustFn = bool (*)(std::wstring* why);

// Before the switch is made. `report` gets lines for the activity protocol;
// `trust` is asked each time logging is switched on (null: always allowed).
void InstallLoggingJobs(z4::CProfile* profile, JobReportFn report, JobTrustFn trust = nullptr);
void RemoveLoggingJobs();

}  // namespace protolog
