/*
 * Converts between the text in an editor and the stored integer, steered by the notation, sign and
 * mapping bits of the descriptor. In the plain mapping a decimal is stored scaled by its decimals;
 * in the stepped mapping the stored value is an index counted from lowest, where lowest stands for
 * origin. TextToValue and ValueToText are the two directions, and CheckChar filters typing before
 * a text gets that far.
 */
#include "welddata/editconv/EditConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace editconv {
namespace {

// Quotients this close to a whole index count as exact, which absorbs floating-point error from
// steps such as 0.1.
constexpr double kTolerance = 0.00001;

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

double ReadDecimal(const std::string& t) { return std::strtod(t.c_str(), nullptr); }
long long ReadInteger(const std::string& t, int base) { return std::strtoll(t.c_str(), nullptr, base); }

std::string Format(const char* fmt, double v) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, fmt, v);
  return buffer;
}

std::string FixedPoint(double v, int decimals) {
  char fmt[16];
  // Builds the format first, for example "%.2f" for two decimals; the clamp keeps the precision to
  // one digit.
  snprintf(fmt, sizeof fmt, "%%.%df", std::clamp(decimals, 0, 9));
  return Format(fmt, v);
}

// Index rounding of the hexadecimal and unsigned stepped forms.
int64_t RoundIndex(double q, bool up, bool down, bool* inexact) {
  // Starts from the nearest index and corrects it by direction: 2.3 rounded up goes from 2 to 3,
  // and 2.7 rounded down from 3 to 2. A whole quotient stays as it is.
  int64_t index = int64_t(RoundHalfAway(q));
  if (up && q > double(index)) ++index;
  if (down && double(index) > q) --index;
  if (inexact && std::fabs(q - double(index)) > kTolerance) *inexact = true;
  return index;
}

// Limits the index to 0 through range, a negative range counting as 0, and shifts it by lowest.
// With lowest 1 and range 10, index 15 gives 11.
int32_t InRange(int64_t index, const EditDescriptor& d) {
  index = std::clamp<int64_t>(index, 0, std::max<int64_t>(d.range, 0));
  return int32_t(std::max<int64_t>(d.lowest + index, d.lowest));
}

}  // namespace

int32_t TextToValue(const std::string& text, EditDescriptor& d, bool up, bool down, bool* inexact) {
  if (inexact) *inexact = false;
  if (!IsNumber(d)) {
    std::string t = text;
    if (d.maxLength > 0 && t.size() > size_t(d.maxLength)) t.resize(size_t(d.maxLength));
    d.text = t;
    return d.maxLength > 0 ? d.maxLength : int32_t(t.size());
  }
  if (text.empty()) return -1;
  const uint32_t notation = d.valueFlags & kNotationMask;
  const bool isSigned = d.valueFlags & kSigned;
  const double step = d.step == 0 ? 1 : d.step;
  if ((d.valueFlags & kMappingMask) == kPlain) {
    // ValueToText returns nothing without this option, so a plain number switches it on. The
    // stepped mapping below instead requires it to be set already.
    d.options |= kOptionRange;
    if (notation == kInteger || notation == kDecimal) {
      double v = ReadDecimal(text);
      if (v < 0 && !isSigned) v = 0;
      // With two decimals "1.25" is stored as 125.
      int64_t result = int64_t(RoundHalfAway(v * std::pow(10.0, d.decimals)));
      if (up || down) {
        result += up ? 1 : -1;
        if (inexact) *inexact = true;
      }
      return int32_t(result);
    }
    if (notation == kHex) return InRange(RoundIndex(double(ReadInteger(text, 16)) / step, up, down, inexact), d);
    return -1;
  }
  if ((d.valueFlags & kMappingMask) != kStepped || !(d.options & kOptionRange)) return -1;
  if (notation == kDecimal) {
    double q = StepQuotient(ReadDecimal(text), d.origin, step, d.decimals);
    int64_t index = q < 0 ? 0 : int64_t(RoundHalfAway(q));
    if (up && RoundHalfAway(q + kTolerance) > double(index)) ++index;
    if (down && double(index) > RoundHalfAway(q + kTolerance)) --index;
    index = std::clamp<int64_t>(index, 0, std::max<int64_t>(d.range, 0));
    // Compared after the clamp, so a text beyond the range is reported as inexact too: quotient 12
    // with range 10 gives index 10.
    if (inexact && std::fabs(q - double(index)) > kTolerance) *inexact = true;
    return int32_t(d.lowest + index);
  }
  if (notation == kInteger && isSigned) {
    long long istep = std::llround(step);
    // A step below one half rounds to 0 and would divide by zero.
    if (istep == 0) istep = 1;
    // Integer division drops the remainder: with origin -10 and step 5, "-3" gives 7 / 5 = 1. The
    // rounding directions play no part here, and inexact stays false.
    long long index = (ReadInteger(text, 10) - std::llround(d.origin)) / istep;
    return InRange(index, d);
  }
  if (notation == kInteger) {
    // A number below origin is treated as origin itself and gets the lowest index.
    double x = double(ReadInteger(text, 10)) - d.origin;
    return InRange(RoundIndex((x < 0 ? 0 : x) / step, up, down, inexact), d);
  }
  return -1;
}

std::string ValueToText(const EditDescriptor& d) {
  if (!(d.options & kOptionRange)) return {};
  if (!IsNumber(d)) return d.text;
  const uint32_t notation = d.valueFlags & kNotationMask;
  const bool isSigned = d.valueFlags & kSigned;
  char buffer[64];
  if ((d.valueFlags & kMappingMask) == kPlain) {
    if (notation == kInteger) {
      long long v = std::llround(d.origin) - d.lowest + d.value;
      if (isSigned) snprintf(buffer, sizeof buffer, "%lld", v);
      else snprintf(buffer, sizeof buffer, "%u", unsigned(v));
      return buffer;
    }
    if (notation == kDecimal) return FixedPoint(d.value / std::pow(10.0, d.decimals), d.decimals);
    if (notation == kHex) {
      snprintf(buffer, sizeof buffer, "%X", unsigned(d.value));
      return buffer;
    }
    return {};
  }
  // Reverses the stepped mapping: value 3 with lowest 1, step 0.5 and origin 10 shows 11.
  const double shown = double(d.value - d.lowest) * d.step + d.origin;
  if (notation == kInteger) {
    long long v = std::llround(shown);
    if (isSigned) snprintf(buffer, sizeof buffer, "%lld", v);
    else snprintf(buffer, sizeof buffer, "%u", unsigned(v));
    return buffer;
  }
  // No "-0.0" for a value within half a step of zero.
  return FixedPoint(std::fabs(shown) < std::fabs(d.step) / 2 ? 0.0 : shown, d.decimals);
}

CharCheck CheckChar(const std::string& text, size_t selStart, size_t selEnd, char ch, const EditDescriptor& d) {
  if (!IsNumber(d)) return CharCheck::Take;
  // char may be signed, and characters above 127 would then be negative and pass as control
  // characters in the next test.
  const uint8_t u = uint8_t(ch);
  if (u < 32) return CharCheck::Take;
  const uint32_t notation = d.valueFlags & kNotationMask;
  const bool isSigned = d.valueFlags & kSigned;
  CharCheck result = CharCheck::Take;
  if (ch == ',' && notation == kDecimal) {
    // Replaced before the new text is put together, so a comma obeys the same rules as a point.
    ch = '.';
    result = CharCheck::TakeAsPoint;
  }
  const bool digit = ch >= '0' && ch <= '9';
  const bool hexDigit = notation == kHex && ((ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f'));
  const bool point = ch == '.' && notation == kDecimal;
  const bool sign = (ch == '+' || ch == '-') && isSigned;
  if (!digit && !hexDigit && !point && !sign) return CharCheck::Refuse;
  // Keeps the selection inside the text and in order, since substr throws for a start beyond the
  // end.
  selStart = std::min(selStart, text.size());
  selEnd = std::clamp(selEnd, selStart, text.size());
  const std::string next = text.substr(0, selStart) + ch + text.substr(selEnd);
  const size_t firstPoint = next.find('.');
  if (firstPoint != std::string::npos) {
    if (next.find('.', firstPoint + 1) != std::string::npos) return CharCheck::Refuse;
    // With two decimals "1.234" has three digits after the point and is refused. The limit does
    // not apply when decimals is 0 or the text begins with the point.
    if (d.decimals != 0 && firstPoint != 0 && next.size() - firstPoint - 1 > size_t(d.decimals))
      return CharCheck::Refuse;
  }
  const size_t plus = std::count(next.begin(), next.end(), '+'), minus = std::count(next.begin(), next.end(), '-');
  if (plus > 1 || minus > 1 || (plus && minus)) return CharCheck::Refuse;
  for (size_t i = 2; i < next.size(); ++i)
    if (next[i] == '+' || next[i] == '-') return CharCheck::Refuse;
  // A sign cannot be typed into an unsigned number, but the existing text may already hold a
  // minus.
  if (!isSigned) {
    const double v = notation == kHex ? double(ReadInteger(next, 16)) : ReadDecimal(next);
    if (v < 0) return CharCheck::Refuse;
  }
  return result;
}

}  // namespace editconv
