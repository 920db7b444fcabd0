/*
 * Turns surveillance records into tab-separated list lines. Columns picks one of three layouts (no
 * valid time, text message, seam or alarm event) and Line joins the result; HeaderColumns gives
 * the matching titles. Texts, local time and name conversion come from the caller's LineContext.
 * Control characters at the end of a line carry its style.
 */
#include "protolog/surveillance/WatchLines.h"

#include "devicelink/protocol/ComError.h"
#include "resources/ids/surveillance.h"
#include "workspace/views/measure/AlarmLines.h"
#include "workspace/views/measure/MeasureList.h"

namespace watchlines {
namespace {

using namespace watchrec;

constexpr unsigned kColTime = 64118, kColInventory = IDS_WATCH_COL_INVENTORY, kColMessage = 64133,
                   kColGroup = 64119, kColPart = 64120, kColSeam = 64238, kColProgram = 64121,
                   kColAlarm = 64122;
constexpr unsigned kTimeFormat = 61625, kAlarmTextBase = 21000;
constexpr uint16_t kNominalValuesEvent = 0x148;

std::wstring Name(const WATCHREC& r, const LineContext& c) {
  size_t n = 0;
  while (n < sizeof r.name && r.name[n]) ++n;
  while (n && r.name[n - 1] == ' ') --n;
  // The name ends at its first zero byte or at the field's end, so a full field needs no
  // terminator; trailing spaces are cut.
  return c.narrow ? c.narrow(r.name, n) : std::wstring(r.name, r.name + n);
}

std::wstring Num(long v) {
  return std::to_wstring(v);
}

// "N = text" for alarm or event number N, the text when the table has one.
std::wstring Numbered(int n, const LineContext& c) {
  // Texts are found by offset: number 41 asks for id 21041.
  const std::wstring text = c.texts(kAlarmTextBase + unsigned(n));
  return text.empty() ? Num(n) : Num(n) + L" = " + text;
}

}  // namespace

// Expands %d, %s and %% without handing a table text to printf, so a text with too many
// placeholders does no harm: a %d beyond the numbers prints 0. "%02d:%d" with only 5 gives "05:0".
// Each %s inserts the same text and ignores a width.
std::wstring FormatText(const std::wstring& f, const std::vector<long>& numbers, const std::wstring& text) {
  std::wstring out;
  size_t next = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != L'%' || i + 1 == f.size()) {
      out += f[i];
      continue;
    }
    size_t j = i + 1;
    if (f[j] == L'%') {
      out += L'%';
      i = j;
      continue;
    }
    const bool zero = f[j] == L'0';
    size_t width = 0;
    while (j < f.size() && f[j] >= L'0' && f[j] <= L'9') width = width * 10 + size_t(f[j++] - L'0');
    if (j < f.size() && f[j] == L'd') {
      const long v = next < numbers.size() ? numbers[next++] : 0;
      const std::wstring sign = v < 0 ? L"-" : L"";
      const std::wstring digits = Num(v < 0 ? -v : v);
      const size_t used = sign.size() + digits.size();
      const std::wstring pad(width > used ? width - used : 0, zero ? L'0' : L' ');
      // Zeros go between sign and digits, spaces before the sign: -42 is "-0042" for %05d and "
      // -42" for %5d.
      out += zero ? sign + pad + digits : pad + sign + digits;
      i = j;
    } else if (j < f.size() && f[j] == L's') {
      out += text;
      i = j;
    } else {
      // An unknown placeholder keeps its percent sign; since i has not moved, the characters after
      // it follow as plain text.
      out += f[i];
    }
  }
  return out;
}

std::vector<std::wstring> HeaderColumns(const LineContext& c) {
  std::vector<std::wstring> h{c.texts(kColTime), c.texts(kColInventory), c.texts(kColMessage)};
  if (c.useGroups) {
    h.push_back(c.texts(kColGroup));
    h.push_back(c.texts(kColPart));
  } else {
    h.push_back(c.texts(kColSeam));
  }
  h.push_back(c.texts(kColProgram));
  h.push_back(c.texts(kColAlarm));
  return h;
}

// Every layout must yield as many columns as HeaderColumns, 7 with groups and 6 without, or the
// values slip under the wrong titles. The blanks calls make up the difference.
std::vector<std::wstring> Columns(const WATCHREC& r, const LineContext& c) {
  const int numberColumns = c.useGroups ? 2 : 1;
  std::vector<std::wstring> cols;
  auto blanks = [&](int n) {
    for (int i = 0; i < n; ++i) cols.push_back(L" ");
  };
  if (!HasValidTime(r)) {
    cols = {L" ? ", Name(r, c), L" ? "};
    blanks(numberColumns + 1);
    cols.push_back(std::wstring(L" ? ") + kRedBold);
    return cols;
  }
  const uint64_t local = c.localTime ? c.localTime(r.time) : r.time;
  cols.push_back(measure::FormatTime(c.texts(kTimeFormat), measure::CivilFromFileTime(local)));
  // Groups of 31 parts are numbered through: group 0 part 31 is seam 31, group 1 part 1 is seam
  // 32.
  const int seam = r.group * 31 + r.part;
  const std::wstring message = c.texts(r.message);
  if (r.flags & kText) {
    if (r.message == kMsgLogCleared) {
      cols.push_back(L" ");
      cols.push_back(FormatText(message, {}, Name(r, c)));
    } else {
      cols.push_back(Name(r, c));
      cols.push_back(c.useGroups ? FormatText(message, {r.group, r.part}) : FormatText(message, {0, seam}));
    }
    blanks(numberColumns + 1);
    // In a text record the code's low byte is a communication error; 0 leaves a blank that carries
    // only the colour.
    const unsigned error = r.code & 0xFF;
    if (error == 0)
      cols.push_back(std::wstring(L" ") + (r.message == kMsgLogCleared ? kRedBold : kBlueBold));
    else
      cols.push_back(std::wstring(Z4ComErrorText(error)) + kRedBold);
    return cols;
  }
  cols.push_back(Name(r, c));
  cols.push_back(FormatText(message, {r.code}));
  // Part 0 stands for no part, so the group is left blank as well.
  if (r.part == 0) {
    blanks(numberColumns);
  } else if (c.useGroups) {
    cols.push_back(Num(r.group));
    cols.push_back(Num(r.part));
  } else {
    cols.push_back(Num(seam));
  }
  const int program = r.code & 7;
  // Compares the event number in bits 3-10 alone. Code 0x14A is event 41 with program 2, and its
  // program column stays blank.
  const bool nominal = (r.code & 0x7F8) == kNominalValuesEvent;
  // Programs are stored from 0 and shown from 1, so 2 prints as 3; a stored 0 shows as blank.
  cols.push_back((r.flags & kEvent) && program && !nominal ? Num(program + 1) : L" ");
  if (r.flags & kEvent) {
    const int n = (r.code >> 3) & 0xFF;
    cols.push_back(n ? Numbered(n, c) + kRedBold : std::wstring(L" "));
  } else {
    std::wstring text = Numbered(measure::AlarmCode(r.code), c);
    // An alarm not marked certain is put between question marks when bit 14 or 15 of its code is
    // set.
    if (!(r.flags & kAlarmCertain) && (r.code & 0xC000)) text = L"[?]" + text + L"[?]";
    cols.push_back(text + kRedBold);
  }
  return cols;
}

std::wstring Line(const WATCHREC& r, const LineContext& c) {
  std::wstring line;
  for (const std::wstring& col : Columns(r, c)) {
    if (!line.empty()) line += L'\t';
    line += col;
  }
  if (r.flags & kHasData) {
    // A last character below 32 is a style code, so the details mark is merged into it; otherwise
    // the mark is appended as a character of its own.
    if (!line.empty() && line.back() < 32)
      line.back() = wchar_t(line.back() | kDetails);
    else
      line += kDetails;
  }
  return line;
}

}  // namespace watchlines
