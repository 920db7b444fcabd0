#pragma once
// The pictures and the HTML table of a values message (its part record as
// a welding data sheet, its samples as a measurement diagram), made without
// a window on the calling thread. Files are written with the caller's
// rights and never through a dialog: nobody in the server could answer it.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace z4::automation {

// The part record as a sheet at font size 120, saved as a .bmp file: S_OK
// when written; S_FALSE when the record makes no sheet or the file is not
// written.
HRESULT SavePartRecordBitmap(const std::vector<uint8_t>& message, const std::wstring& path);

// The samples as a diagram at font size 120, saved as a .bmp file: S_OK when
// written; S_FALSE when the diagram refuses the record (no samples, or fewer
// bytes than its count asks) or the file is not written; E_FAIL when the
// record cannot be allocated.
HRESULT SaveSamplesBitmap(const std::vector<uint8_t>& message, const std::wstring& path);

// The part record as the HTML table of its laid-out sheet.
std::wstring PartRecordHtmlTable(const std::vector<uint8_t>& message);

}  // namespace z4::automation
