#pragma once
// The string table as the plain measurement and alarm code reads it, and the
// few settings the views share.
#include <windows.h>

#include <cstdint>
#include <string>

#include "workspace/views/measure/MeasureChannels.h"

namespace views {
measure::TextFn ResourceTexts();
std::wstring ResourceText(unsigned id);
// FILETIME (UTC) to local FILETIME.
uint64_t ToLocalFileTime(uint64_t utc);
// The application's display font size (tenths), and the metric-units setting.
int AppFontSize();
bool MetricUnits();
// Reports a failed export to the user (message box by string id).
void ReportExportError(HWND owner, unsigned id);
// The program's own folder, with its final backslash.
std::wstring ProgramFolder();
// A filter list of "|"-separated texts followed by every picture encoder but
// the first, "|"-separated and ended by "||".
std::wstring FiltersWithEncoders(std::wstring fixedFilters);
// The save dialog: path in (folder and name) and out, 1-based filter index;
// the name follows the type chosen and the type the extension typed.
bool ChooseSaveFile(HWND owner, const std::wstring& filters, const std::wstring& extension,
                    std::wstring& path, int& filter);
}  // namespace views
