/*
 * Unpacks a report into records and appends them one by one, counting the successful appends; an
 * unreadable report appends nothing.
 */
#include "protolog/surveillance/win/WatchReports.h"

#include "protolog/surveillance/WatchEvents.h"
#include "protolog/surveillance/win/WatchFiles.h"

int AppendWatchReport(const uint8_t* report, size_t size) {
  WatchFindings f;
  if (!ReadWatchFindings(report, size, f)) return 0;
  int appended = 0;
  for (const WATCHREC& r : f.records)
    if (AppendWatchRecord(r, f.part, f.count, f.samples)) ++appended;
  return appended;
}
