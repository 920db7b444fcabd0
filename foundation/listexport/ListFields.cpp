/*
 * Cuts a list line into columns and prepares each one for output. FieldAt suits lines shorter than
 * the header, since an index past the end gives an empty text.
 */
#include "foundation/listexport/ListFields.h"

namespace z4::listexport {

std::vector<std::wstring> SplitAtTabs(const std::wstring& line) {
  std::vector<std::wstring> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find(L'\t', start);
    if (tab == std::wstring::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::wstring FieldText(const std::wstring& field) {
  std::wstring text = field;
  // The cast keeps a negative value of a signed wchar_t from counting as below 32.
  if (!text.empty() && static_cast<unsigned long>(text.back()) < 32) text.back() = L' ';
  return text;
}

std::wstring FieldAt(const std::vector<std::wstring>& fields, std::size_t index) {
  return index < fields.size() ? FieldText(fields[index]) : std::wstring();
}

}  // namespace z4::listexport
