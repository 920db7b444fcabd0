#pragma once
// How a line-list line is cut into fields for the exports: columns are
// separated by TAB, and one trailing control character (code below 32) is the
// line's mark, which every field shows as a blank.
#include <cstddef>
#include <string>
#include <vector>

namespace z4::listexport {

// The line cut at every TAB: "a\tb" gives {"a", "b"}, "" gives {""},
// "a\t" gives {"a", ""}. Fields are taken as they are (no mark handling).
std::vector<std::wstring> SplitAtTabs(const std::wstring& line);

// The field with a trailing control character replaced by a blank.
std::wstring FieldText(const std::wstring& field);

// The field of that index as FieldText gives it, or an empty text when the
// line has no field of that index.
std::wstring FieldAt(const std::vector<std::wstring>& fields, std::size_t index);

}  // namespace z4::listexport
