#pragma once
// The logging jobs of the server process, owned by its packet switch: the
// switch's factory is installed here, with the profile the jobs live in.
namespace z4 {
class CProfile;
}

namespace protolog {

using JobReportFn = void (*)(const wchar_t* text);

// Before the switch is made. `report` gets lines for the activity protocol.
void InstallLoggingJobs(z4::CProfile* profile, JobReportFn report);
void RemoveLoggingJobs();

}  // namespace protolog
