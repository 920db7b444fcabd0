/*
 * A fixed table turns a string id into its English text; placeholders such as %d come back
 * unfilled.
 */
#include "workspace/model/WorkspaceTexts.h"

namespace {
struct Entry {
  unsigned id;
  const wchar_t* text;
};
// The lookup compares ids one by one, so the entries need no particular order and gaps between ids
// are allowed. If an id were listed twice, the first entry would win.
const Entry kTexts[] = {
    {61253, L"unknown"},
    {64040, L"Workplace (this PC)"},
    {64041, L"Part-Pool"},
    {64043, L"Ports"},
    {64045, L"Recycle Bin"},
    {64048, L"Group%d"},
    {64050, L"Gas list"},
    {64051, L"Material list"},
    {64056, L"Z4 pool"},
    {64074, L"Surveillance LOG"},
    {64075, L"Activity Protocol"},
    {64116, L"Measuring values"},
    {64117, L"Alarm message(s)"},
    {64136, L"Companion part on COM Port"},
    {64137, L"Companion part in Z4Pool"},
    {64156, L"Invalid file size!"},
    {64159, L"connected to"},
    {64162, L"Invalid file!"},
    {64177, L"WARNING: Invalid Measurement data in Z4Pool.BIN\n\nThe invalid data has been deleted."},
    {64178, L"WARNING: Invalid Alarm data in Z4Pool.BIN.\n\nThe invalid data has been deleted."},
    {64239, L"Seam %04d"},
    {64241, L"Block %02d"},
    {64250, L"0008 - Error loading Z4 pool data or file not exists"},
    {64251, L"0009 - Error saving Z4 pool data"},
    {64256, L"0014 - Error loading pool data or file not exists"},
    {64257, L"0015 - Error saving pool data"},
    {64260, L"0018 - Error loading gases database or file not exists"},
    {64261, L"0019 - Error saving gases database"},
};
}  // namespace

std::wstring BuiltinWorkspaceText(unsigned id) {
  for (const Entry& e : kTexts)
    if (e.id == id) return e.text;
  // An id that is not in the table, such as 64042, gives an empty string and no error, so a caller
  // that must tell has to test for empty.
  return {};
}
