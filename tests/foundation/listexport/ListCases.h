#pragma once
// The tricky lines the peer check reads back (check_exports.py holds the
// same table and its own reading of the fields).
#include <string>
#include <vector>

namespace listcases {

inline const std::vector<std::wstring>& Header() {
  static const std::vector<std::wstring> h = {L"Time", L"Machine \"A\"", L"Text <b>&amp;",
                                              L"\u00DCn\u00EFc\u00F8d\u00E9 \u20AC"};
  return h;
}

// Lines without line breaks (the text table keeps one row per line).
inline const std::vector<std::wstring>& FlatLines() {
  static const std::vector<std::wstring> l = {
      L"12:00\tV4o \"Nord\"\tsays \"hi\", then; bye\t\u00C4\u00D6\u00DC \u00DF \u20AC",
      L"a,b\t\t\t",
      L"<script>alert(1)</script>\t&amp; raw\t\"\"\t x \x01",
      L"only one",
      L"\x02",
      L"extra\tcols\tbeyond\tthe\theader\tfive",
      L"",
      L"\U0001F600 smile\t\"\t,\t\"quoted\"\x08",
      L"ends with blank \t ",
  };
  return l;
}

inline std::vector<std::wstring> AllLines() {
  std::vector<std::wstring> l = FlatLines();
  l.push_back(L"multi\r\nline\tcell with \"quote\" at end\"\tlone\nLF\tCR\ronly");
  return l;
}

}  // namespace listcases
