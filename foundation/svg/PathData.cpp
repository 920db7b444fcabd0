/*
 * Reads path data from left to right and feeds an OutlineBuilder with moves, lines and cubics in
 * user units. Reader splits the text into letters, numbers and flags, while the main loop keeps
 * the current point, the subpath's start and the last control point. Quadratics and arcs are
 * converted to cubics first. A command's numbers are all read before it draws, so a command cut
 * short adds nothing.
 */
#include "foundation/svg/PathData.h"

#include <cctype>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string>

namespace z4svg {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A cursor over NUL-terminated text that it does not own. When Number or Flag fails, only
// separators have been passed.
class Reader {
 public:
  explicit Reader(const char* s) : m_p(s) {}
  void SkipSeparators() {
    while (*m_p && (std::isspace(static_cast<unsigned char>(*m_p)) || *m_p == ',')) ++m_p;
  }
  bool AtEnd() {
    SkipSeparators();
    return *m_p == 0;
  }
  bool AtCommand() {
    SkipSeparators();
    // 'e' and 'E' belong to exponents and are not taken as commands.
    return std::isalpha(static_cast<unsigned char>(*m_p)) && *m_p != 'e' && *m_p != 'E';
  }
  // Takes a character unchecked, so call it only after AtCommand has returned true; that call also
  // skips the separators.
  char Command() { return *m_p++; }
  // A number: sign, digits, decimals and an exponent; "1.5.5" reads as 1.5, .5.
  bool Number(double& v) {
    SkipSeparators();
    const char* s = m_p;
    if (*s == '+' || *s == '-') ++s;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s, digits = true;
    if (*s == '.') {
      ++s;
      while (std::isdigit(static_cast<unsigned char>(*s))) ++s, digits = true;
    }
    if (!digits) return false;
    // The exponent counts only when a digit follows, so "2em" reads as 2 and leaves "em" unread.
    if (*s == 'e' || *s == 'E') {
      const char* e = s + 1;
      if (*e == '+' || *e == '-') ++e;
      if (std::isdigit(static_cast<unsigned char>(*e))) {
        while (std::isdigit(static_cast<unsigned char>(*e))) ++e;
        s = e;
      }
    }
    // strtod gets just the scanned characters; on the raw text it would also accept forms such as
    // hexadecimal "0x10".
    v = std::strtod(std::string(m_p, s).c_str(), nullptr);
    m_p = s;
    return true;
  }
  // An arc flag: a single 0 or 1, separators optional.
  bool Flag(bool& f) {
    SkipSeparators();
    if (*m_p != '0' && *m_p != '1') return false;
    // Exactly one character is used, so "0110" after the rotation reads as flags 0 and 1 and then
    // the number 10.
    f = *m_p++ == '1';
    return true;
  }

 private:
  const char* m_p;
};

}  // namespace

// Finds the ellipse's centre, start angle and swept angle from the endpoints, then adds a cubic
// for each part of at most about a quarter turn. p0 must be the point the builder is at, since
// CubicTo starts from its own last point.
void AppendArc(OutlineBuilder& out, Point p0, double rx, double ry, double xAxisRotation, bool largeArc,
               bool sweep, Point p) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if ((p0.x == p.x && p0.y == p.y)) return;
  if (rx == 0 || ry == 0) {
    out.LineTo(p);
    return;
  }
  double phi = xAxisRotation * kPi / 180.0;
  double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  // Endpoint to centre parameterisation.
  double dx = (p0.x - p.x) / 2, dy = (p0.y - p.y) / 2;
  // Half the chord, turned into the ellipse's own axes.
  double x1 = cosPhi * dx + sinPhi * dy;
  double y1 = -sinPhi * dx + cosPhi * dy;
  // Above 1 the ellipse can't reach both ends. Ends 10 apart with both radii 2 give 25 / 4 = 6.25,
  // so the radii grow by 2.5 to 5.
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {  // radii too small: scaled up just enough
    double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Once the radii have been scaled up, num is zero but for rounding; the max keeps a tiny
  // negative from reaching the root.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two centres usually fit; the flags choose between them through this sign.
  if (largeArc == sweep) coef = -coef;
  double cx1 = coef * rx * y1 / ry;
  double cy1 = -coef * ry * x1 / rx;
  double cx = cosPhi * cx1 - sinPhi * cy1 + (p0.x + p.x) / 2;
  double cy = sinPhi * cx1 + cosPhi * cy1 + (p0.y + p.y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // atan2 gives an angle within half a turn. A full turn is added or taken where its sign goes
  // against the flag: -90 degrees with sweep becomes 270.
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;
  // The small subtraction keeps a quarter turn with a rounding error from being split in two; 270
  // degrees gives 3 segments.
  int segments = static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9));
  if (segments < 1) segments = 1;
  double step = delta / segments;
  // Length of the control arms on the unit circle; about 0.5523 for a quarter turn.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  auto at = [&](double t, double ex, double ey) {
    // Point of the unit circle (ex, ey) scaled by the radii, rotated, moved.
    double ux = rx * ex, uy = ry * ey;
    (void)t;
    return Point{cosPhi * ux - sinPhi * uy + cx, sinPhi * ux + cosPhi * uy + cy};
  };
  double t = theta1;
  for (int i = 0; i < segments; ++i) {
    double t2 = t + step;
    double c1 = std::cos(t), s1 = std::sin(t), c2 = std::cos(t2), s2 = std::sin(t2);
    Point q1 = at(t, c1 - k * s1, s1 + k * c1);
    Point q2 = at(t2, c2 + k * s2, s2 - k * c2);
    // The last piece ends on p itself, so rounding can't shift the point where the next segment
    // begins.
    Point q3 = i == segments - 1 ? p : at(t2, c2, s2);
    out.CubicTo(q1, q2, q3);
    t = t2;
  }
}

void AppendPathData(const char* d, OutlineBuilder& out) {
  Reader r(d);
  Point cur, start, lastCtrl;
  char cmd = 0, prev = 0;
  bool open = false;
  while (!r.AtEnd()) {
    if (r.AtCommand()) {
      cmd = r.Command();
    } else if (cmd == 0 || cmd == 'z' || cmd == 'Z') {
      return;  // numbers without a command
    }
    bool rel = std::islower(static_cast<unsigned char>(cmd)) != 0;
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    double v[7];
    auto nums = [&](int n) {
      for (int i = 0; i < n; ++i)
        if (!r.Number(v[i])) return false;
      return true;
    };
    // After Z, or when the data starts without M, a drawing command opens a subpath at the current
    // point.
    auto ensureOpen = [&]() {
      if (!open) {
        out.MoveTo(cur);
        start = cur;
        open = true;
      }
    };
    Point base = rel ? cur : Point{0, 0};
    switch (up) {
      case 'M':
        if (!nums(2)) return;
        cur = {base.x + v[0], base.y + v[1]};
        out.MoveTo(cur);
        start = cur;
        open = true;
        cmd = rel ? 'l' : 'L';  // further pairs are lines
        prev = 'M';
        lastCtrl = cur;
        continue;
      case 'L':
        if (!nums(2)) return;
        ensureOpen();
        cur = {base.x + v[0], base.y + v[1]};
        out.LineTo(cur);
        break;
      case 'H':
        if (!nums(1)) return;
        ensureOpen();
        cur.x = base.x + v[0];
        out.LineTo(cur);
        break;
      case 'V':
        if (!nums(1)) return;
        ensureOpen();
        cur.y = (rel ? cur.y : 0) + v[0];
        out.LineTo(cur);
        break;
      case 'C': {
        if (!nums(6)) return;
        ensureOpen();
        Point c1{base.x + v[0], base.y + v[1]}, c2{base.x + v[2], base.y + v[3]}, p{base.x + v[4], base.y + v[5]};
        out.CubicTo(c1, c2, p);
        lastCtrl = c2;
        cur = p;
        prev = 'C';
        continue;
      }
      case 'S': {
        if (!nums(4)) return;
        ensureOpen();
        // The control point is mirrored through the current point: (8, 3) about (10, 0) gives (12,
        // -3). S also records 'C', so a chain of S keeps mirroring.
        Point c1 = prev == 'C' ? Point{2 * cur.x - lastCtrl.x, 2 * cur.y - lastCtrl.y} : cur;
        Point c2{base.x + v[0], base.y + v[1]}, p{base.x + v[2], base.y + v[3]};
        out.CubicTo(c1, c2, p);
        lastCtrl = c2;
        cur = p;
        prev = 'C';
        continue;
      }
      case 'Q':
      case 'T': {
        Point q;
        Point p;
        if (up == 'Q') {
          if (!nums(4)) return;
          q = {base.x + v[0], base.y + v[1]};
          p = {base.x + v[2], base.y + v[3]};
        } else {
          if (!nums(2)) return;
          q = prev == 'Q' ? Point{2 * cur.x - lastCtrl.x, 2 * cur.y - lastCtrl.y} : cur;
          p = {base.x + v[0], base.y + v[1]};
        }
        ensureOpen();
        // An exact conversion: each cubic control lies two thirds of the way from its end to q.
        Point c1{cur.x + 2.0 / 3.0 * (q.x - cur.x), cur.y + 2.0 / 3.0 * (q.y - cur.y)};
        Point c2{p.x + 2.0 / 3.0 * (q.x - p.x), p.y + 2.0 / 3.0 * (q.y - p.y)};
        out.CubicTo(c1, c2, p);
        // q is kept rather than c2, because a following T mirrors the quadratic's own control.
        lastCtrl = q;
        cur = p;
        prev = 'Q';
        continue;
      }
      case 'A': {
        bool large = false, sweep = false;
        if (!r.Number(v[0]) || !r.Number(v[1]) || !r.Number(v[2]) || !r.Flag(large) || !r.Flag(sweep) ||
            !r.Number(v[3]) || !r.Number(v[4]))
          return;
        ensureOpen();
        Point p{base.x + v[3], base.y + v[4]};
        AppendArc(out, cur, v[0], v[1], v[2], large, sweep, p);
        cur = p;
        break;
      }
      case 'Z':
        if (open) out.Close();
        open = false;
        // Relative commands after Z count from the subpath's start.
        cur = start;
        prev = 'Z';
        lastCtrl = cur;
        continue;
      default:
        return;  // unknown command
    }
    // Lines and arcs end here; with prev neither 'C' nor 'Q', a following S or T uses the current
    // point as its control.
    prev = up;
    lastCtrl = cur;
  }
}

}  // namespace z4svg
