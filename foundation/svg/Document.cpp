// The SVG document: a small XML reader, the inherited paint of g and the
// shapes, and the mapping of the drawing onto the pixel grid.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/svg/Paint.h"
#include "foundation/svg/PathData.h"
#include "foundation/svg/Raster.h"
#include "foundation/svg/Svg.h"

namespace z4svg {
namespace {

// Values are stored with their entities already decoded.
struct Attribute {
  std::string name, value;
};

// The paint state of one element. StartElement copies the parent's, applies the element's own
// properties and pushes the result for the children, so a change never reaches siblings.
struct Style {
  Transform ctm;
  bool fillNone = false;
  Colour fill;               // black
  Colour current;            // the "color" property, for currentColor
  // Kept as a flag and resolved in Draw, so a child that sets only "color" also changes a
  // currentColor fill it inherits.
  bool fillIsCurrent = false;
  float fillOpacity = 1;
  float opacity = 1;         // product of the ancestors' opacities
  FillRule rule = FillRule::kNonZero;
  bool hidden = false;
};

// The cast matters: isspace is undefined for negative values, which bytes above 127 have where
// char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The local name of a possibly prefixed XML name.
std::string LocalName(const std::string& n) {
  // "svg:svg" becomes "svg". This helps only the root, since StartElement skips prefixed elements
  // below it.
  size_t colon = n.find(':');
  return colon == std::string::npos ? n : n.substr(colon + 1);
}

// Replaces the five predefined XML entities in one pass, so "&amp;lt;" becomes "&lt;" and is not
// decoded again. Any other ampersand is copied as it stands.
std::string DecodeEntities(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      size_t semi = s.find(';', i);
      if (semi != std::string::npos) {
        std::string e = s.substr(i + 1, semi - i - 1);
        const char* rep = e == "amp" ? "&" : e == "lt" ? "<" : e == "gt" ? ">" : e == "quot" ? "\"" : e == "apos" ? "'" : nullptr;
        if (rep) {
          out += rep;
          i = semi;
          continue;
        }
      }
    }
    out += s[i];
  }
  return out;
}

// A length in user units; percentages are of `reference`.
double Length(const std::string& text, double reference, bool* ok = nullptr) {
  const char* s = text.c_str();
  char* end = nullptr;
  double v = std::strtod(s, &end);
  // Tells a missing number from a real 0: "auto" returns 0 with ok false, and Root then falls back
  // to the viewBox.
  if (ok) *ok = end != s;
  if (end == s) return 0;
  // strtod leaves the unit whole even for "2em", because an exponent needs digits after the e.
  std::string unit = Trim(end);
  // Absolute units count 96 to the inch, so 12pt is 16. The em and ex below are fixed at 16 and 8
  // and do not follow a font size.
  if (unit == "pt") return v * 96.0 / 72.0;
  if (unit == "pc") return v * 16.0;
  if (unit == "mm") return v * 96.0 / 25.4;
  if (unit == "cm") return v * 96.0 / 2.54;
  if (unit == "in") return v * 96.0;
  if (unit == "em") return v * 16.0;
  if (unit == "ex") return v * 8.0;
  if (unit == "%") return v * reference / 100.0;
  return v;  // unitless or px
}

// Reads numbers separated by spaces, commas or just a sign: "10-5" gives 10 and -5. Reading stops
// at the first thing that is no number, and what was read before it is kept.
std::vector<double> Numbers(const std::string& s) {
  std::vector<double> out;
  const char* p = s.c_str();
  while (*p) {
    while (*p && (IsSpace(*p) || *p == ',')) ++p;
    if (!*p) break;
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p) break;
    out.push_back(v);
    p = end;
  }
  return out;
}

// Multiplies the listed transforms from left to right, so the last one acts on a point first:
// "translate(10,0) scale(2)" takes x = 3 to 16. An unknown name or a wrong number of values ends
// the list; the transforms before it stay in force.
Transform ParseTransform(const std::string& s) {
  Transform t;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (IsSpace(s[i]) || s[i] == ',')) ++i;
    size_t nameStart = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    std::string name = s.substr(nameStart, i - nameStart);
    size_t open = s.find('(', i), close = s.find(')', i);
    if (name.empty() || open == std::string::npos || close == std::string::npos || close < open) break;
    std::vector<double> a = Numbers(s.substr(open + 1, close - open - 1));
    i = close + 1;
    Transform m;
    if (name == "matrix" && a.size() == 6) {
      m = {a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (name == "translate" && !a.empty()) {
      m = Transform::Translate(a[0], a.size() > 1 ? a[1] : 0);
    } else if (name == "scale" && !a.empty()) {
      // A single value scales both axes, whereas translate above takes a missing second value as
      // 0.
      m = Transform::Scale(a[0], a.size() > 1 ? a[1] : a[0]);
    } else if (name == "rotate" && !a.empty()) {
      m = Transform::Rotate(a[0]);
      // With a centre given, the point is moved to the origin, turned there and moved back.
      if (a.size() >= 3)
        m = Transform::Translate(a[1], a[2]) * m * Transform::Translate(-a[1], -a[2]);
    } else if (name == "skewX" && !a.empty()) {
      m = Transform::SkewX(a[0]);
    } else if (name == "skewY" && !a.empty()) {
      m = Transform::SkewY(a[0]);
    } else {
      break;
    }
    t = t * m;
  }
  return t;
}

// Turns the SVG text into filled outlines. Parse finds the tags and calls StartElement and
// EndElement; the first usable svg element goes through Root, which fixes the pixel size and the
// base transform, and Draw appends to shapes in document order. Nothing resets the state, so an
// object serves for one Parse.
class Document {
 public:
  Document(double scale) : m_scale(scale) {}
  bool Parse(const char* text);
  int width = 0, height = 0;
  struct Shape {
    Outline outline;
    FillRule rule;
    Colour colour;
  };
  std::vector<Shape> shapes;

 private:
  void StartElement(const std::string& name, const std::vector<Attribute>& attrs, bool selfClosing);
  void EndElement();
  bool Root(const std::vector<Attribute>& attrs, Style& style);
  void ApplyProperty(Style& s, const std::string& name, const std::string& value);
  void Draw(const std::string& name, const std::vector<Attribute>& attrs, const Style& style);

  double m_scale;
  bool m_haveRoot = false;
  double m_vbW = 0, m_vbH = 0;  // viewBox size, for percentages
  // One style for each open element that is not skipped; the last is the parent of the next
  // element.
  std::vector<Style> m_stack;
  // Counts the open elements of a skipped subtree, its top one included. While it is above 0,
  // neither m_stack nor shapes changes.
  int m_skipDepth = 0;
};

const std::string* Find(const std::vector<Attribute>& attrs, const char* name) {
  for (const Attribute& a : attrs)
    if (a.name == name) return &a.value;
  return nullptr;
}

// Names it does not know are ignored, so StartElement can pass in every attribute. "inherit" needs
// no work, since the style began as a copy of the parent's.
void Document::ApplyProperty(Style& s, const std::string& name, const std::string& rawValue) {
  std::string value = Trim(rawValue);
  if (value == "inherit") return;
  if (name == "fill") {
    s.fillIsCurrent = false;
    if (value == "none") {
      s.fillNone = true;
    } else if (value == "currentColor") {
      s.fillNone = false;
      s.fillIsCurrent = true;
    } else {
      Colour c;
      // A value that is neither a colour nor a url leaves the inherited fill as it was.
      if (ParseColour(value, c)) {
        s.fillNone = false;
        s.fill = c;
      } else if (value.compare(0, 4, "url(") == 0) {
        // Paint servers are not drawn; a fallback colour after the url is.
        size_t close = value.find(')');
        Colour fb;
        if (close != std::string::npos && ParseColour(Trim(value.substr(close + 1)), fb)) {
          s.fillNone = false;
          s.fill = fb;
        } else {
          s.fillNone = true;
        }
      }
    }
  } else if (name == "color") {
    Colour c;
    if (ParseColour(value, c)) s.current = c;
  } else if (name == "fill-opacity") {
    s.fillOpacity = static_cast<float>(ParseOpacity(value));
  } else if (name == "opacity") {
    // Multiplied, not set, because the copied style already holds the ancestors' product: 0.5
    // inside 0.5 gives 0.25.
    s.opacity *= static_cast<float>(ParseOpacity(value));
  } else if (name == "fill-rule") {
    if (value == "evenodd") s.rule = FillRule::kEvenOdd;
    else if (value == "nonzero") s.rule = FillRule::kNonZero;
  } else if (name == "display") {
    if (value == "none") s.hidden = true;
  } else if (name == "visibility") {
    // Other values clear the flag, so a visible child of a group with hidden visibility is drawn.
    s.hidden = value == "hidden" || value == "collapse";
  }
}

// Works out the pixel size and the transform from user units to pixels. It returns false, and the
// element does not become the root, if no positive size can be found or a side would be under 1 or
// at least 65536 pixels.
bool Document::Root(const std::vector<Attribute>& attrs, Style& style) {
  std::vector<double> vb;
  if (const std::string* v = Find(attrs, "viewBox")) vb = Numbers(*v);
  // Both sizes must be positive, as the scales below divide by them.
  bool haveVb = vb.size() == 4 && vb[2] > 0 && vb[3] > 0;
  if (haveVb) {
    m_vbW = vb[2];
    m_vbH = vb[3];
  }
  double w = 0, h = 0;
  bool okW = false, okH = false;
  // A percentage is taken of the viewBox. Without one, "100%" gives 0, and the drawing is refused
  // below.
  if (const std::string* v = Find(attrs, "width")) w = Length(*v, haveVb ? vb[2] : 0, &okW);
  if (const std::string* v = Find(attrs, "height")) h = Length(*v, haveVb ? vb[3] : 0, &okH);
  if (!okW || w <= 0) w = haveVb ? vb[2] : 0;
  if (!okH || h <= 0) h = haveVb ? vb[3] : 0;
  if (w <= 0 || h <= 0) return false;
  // Percentages inside the drawing then refer to its own size.
  if (!haveVb) {
    m_vbW = w;
    m_vbH = h;
  }
  double pw = w * m_scale, ph = h * m_scale;
  // Written as a negated test so that NaN fails too. It also keeps the conversions to int in
  // range.
  if (!(pw >= 1 && ph >= 1 && pw < 65536 && ph < 65536)) return false;
  // Truncated, but not below a whole number that rounding of units missed.
  width = static_cast<int>(pw + 1e-7);
  // A product of 95.99999999 gives 96, while 95.9 gives 95.
  height = static_cast<int>(ph + 1e-7);

  // The drawing's own size maps onto the pixels once: scale x (viewBox fit).
  Transform fit;
  if (haveVb) {
    std::string par = "xMidYMid meet";
    if (const std::string* v = Find(attrs, "preserveAspectRatio")) par = *v;
    double sx = w / vb[2], sy = h / vb[3];
    double tx = 0, ty = 0;
    if (par.find("none") == std::string::npos) {
      // "meet" takes the smaller scale so that everything fits, "slice" the larger so that the
      // area is covered. A viewBox of 100 x 50 in 200 x 200 has scales 2 and 4: meet uses 2 and
      // leaves 100 units of height, so YMid shifts by 50; slice uses 4, and xMid shifts by -100.
      double s = par.find("slice") != std::string::npos ? std::max(sx, sy) : std::min(sx, sy);
      double ex = w - vb[2] * s, ey = h - vb[3] * s;
      tx = par.find("xMin") != std::string::npos ? 0 : par.find("xMax") != std::string::npos ? ex : ex / 2;
      ty = par.find("YMin") != std::string::npos ? 0 : par.find("YMax") != std::string::npos ? ey : ey / 2;
      sx = sy = s;
    }
    // Read from right to left: the viewBox corner moves to the origin, is scaled, and then goes to
    // its aligned place.
    fit = Transform::Translate(tx, ty) * Transform::Scale(sx, sy) * Transform::Translate(-vb[0], -vb[1]);
  }
  style.ctm = Transform::Scale(m_scale, m_scale) * fit;
  return true;
}

// Builds the element's style from its parent's, draws it and keeps the style for its children.
// Self-closing elements must change neither the stack nor the skip depth, because no EndElement
// follows them.
void Document::StartElement(const std::string& rawName, const std::vector<Attribute>& attrs, bool selfClosing) {
  std::string name = LocalName(rawName);
  if (m_skipDepth > 0) {
    if (!selfClosing) ++m_skipDepth;
    return;
  }
  Style style = m_stack.empty() ? Style() : m_stack.back();
  if (!m_haveRoot) {
    if (name != "svg" || !Root(attrs, style)) {
      // Skips this element with its content but leaves m_haveRoot false, so a later svg element
      // can still become the root.
      m_skipDepth = selfClosing ? 0 : 1;
      if (name == "svg") m_haveRoot = false;
      return;
    }
    m_haveRoot = true;
  } else if (rawName.find(':') != std::string::npos ||
             !(name == "g" || name == "a" || name == "switch" || name == "svg" || name == "path" ||
               name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
               name == "polyline" || name == "polygon")) {
    // Definitions, text, metadata and foreign elements are not drawn.
    if (!selfClosing) m_skipDepth = 1;
    return;
  }
  // The element's own transform acts on its points first, then those of its ancestors.
  if (const std::string* t = Find(attrs, "transform")) style.ctm = style.ctm * ParseTransform(*t);
  for (const Attribute& a : attrs) ApplyProperty(style, a.name, a.value);
  // Applied after the attributes, because style declarations win over presentation attributes.
  if (const std::string* css = Find(attrs, "style")) {
    size_t i = 0;
    while (i < css->size()) {
      size_t semi = css->find(';', i);
      if (semi == std::string::npos) semi = css->size();
      std::string decl = css->substr(i, semi - i);
      size_t colon = decl.find(':');
      if (colon != std::string::npos) {
        std::string value = Trim(decl.substr(colon + 1));
        // Cut off because ApplyProperty compares whole values; it gives the declaration no higher
        // rank.
        size_t important = value.find("!important");
        if (important != std::string::npos) value = Trim(value.substr(0, important));
        ApplyProperty(style, Trim(decl.substr(0, colon)), value);
      }
      i = semi + 1;
    }
  }
  if (!style.hidden) Draw(name, attrs, style);
  // Pushed even when hidden or without children, since the end tag will pop one entry.
  if (!selfClosing) m_stack.push_back(style);
}

// Matches end tags by count alone and does not look at their names. One that comes with an empty
// stack does nothing.
void Document::EndElement() {
  if (m_skipDepth > 0) {
    --m_skipDepth;
    return;
  }
  if (!m_stack.empty()) m_stack.pop_back();
}

// Adds the element's filled area as one shape; stroke properties are not read. The builder gets
// the element's transform, so the code below works in user units.
void Document::Draw(const std::string& name, const std::vector<Attribute>& attrs, const Style& style) {
  if (style.fillNone) return;
  auto num = [&](const char* n, double ref) {
    const std::string* v = Find(attrs, n);
    return v ? Length(*v, ref) : 0.0;
  };
  // The reference for a percentage radius of a circle: for 30 x 40 it is about 35.4, so 10% gives
  // about 3.5.
  double diag = std::sqrt((m_vbW * m_vbW + m_vbH * m_vbH) / 2);
  OutlineBuilder ob(style.ctm);
  if (name == "path") {
    if (const std::string* d = Find(attrs, "d")) AppendPathData(d->c_str(), ob);
  } else if (name == "rect") {
    double x = num("x", m_vbW), y = num("y", m_vbH), w = num("width", m_vbW), h = num("height", m_vbH);
    if (w <= 0 || h <= 0) return;
    const std::string* rxs = Find(attrs, "rx");
    const std::string* rys = Find(attrs, "ry");
    // -1 stands for a radius that is not given. It then takes the other's value; if both are
    // missing, the clamp below makes them 0 and the corners are square.
    double rx = rxs ? Length(*rxs, m_vbW) : -1, ry = rys ? Length(*rys, m_vbH) : -1;
    if (rx < 0 && ry >= 0) rx = ry;
    if (ry < 0 && rx >= 0) ry = rx;
    // At most half the side, so that two corners never overlap: a width of 10 turns rx = 8 into 5.
    rx = std::min(std::max(rx, 0.0), w / 2);
    ry = std::min(std::max(ry, 0.0), h / 2);
    if (rx == 0 || ry == 0) {
      ob.MoveTo({x, y});
      ob.LineTo({x + w, y});
      ob.LineTo({x + w, y + h});
      ob.LineTo({x, y + h});
    } else {
      // Starts after the top left corner and goes round by the right side. AppendArc is told its
      // start point, which must be the one the line before it reached.
      ob.MoveTo({x + rx, y});
      ob.LineTo({x + w - rx, y});
      AppendArc(ob, {x + w - rx, y}, rx, ry, 0, false, true, {x + w, y + ry});
      ob.LineTo({x + w, y + h - ry});
      AppendArc(ob, {x + w, y + h - ry}, rx, ry, 0, false, true, {x + w - rx, y + h});
      ob.LineTo({x + rx, y + h});
      AppendArc(ob, {x + rx, y + h}, rx, ry, 0, false, true, {x, y + h - ry});
      ob.LineTo({x, y + ry});
      AppendArc(ob, {x, y + ry}, rx, ry, 0, false, true, {x + rx, y});
    }
  } else if (name == "circle" || name == "ellipse") {
    double cx = num("cx", m_vbW), cy = num("cy", m_vbH);
    double rx, ry;
    if (name == "circle") {
      rx = ry = num("r", diag);
    } else {
      rx = num("rx", m_vbW);
      ry = num("ry", m_vbH);
    }
    if (rx <= 0 || ry <= 0) return;
    // Four quarter arcs, because an arc that ends where it starts does not determine an ellipse.
    ob.MoveTo({cx + rx, cy});
    AppendArc(ob, {cx + rx, cy}, rx, ry, 0, false, true, {cx, cy + ry});
    AppendArc(ob, {cx, cy + ry}, rx, ry, 0, false, true, {cx - rx, cy});
    AppendArc(ob, {cx - rx, cy}, rx, ry, 0, false, true, {cx, cy - ry});
    AppendArc(ob, {cx, cy - ry}, rx, ry, 0, false, true, {cx + rx, cy});
  } else if (name == "polyline" || name == "polygon") {
    const std::string* pts = Find(attrs, "points");
    if (!pts) return;
    std::vector<double> v = Numbers(*pts);
    // A last number without a partner is dropped: "0,0 10,0 10" gives two points.
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
      if (i == 0) ob.MoveTo({v[0], v[1]});
      else ob.LineTo({v[i], v[i + 1]});
    }
  } else {
    return;  // g, svg, a, switch, and line (no area to fill)
  }
  Shape shape{ob.Take(), style.rule, style.fillIsCurrent ? style.current : style.fill};
  // The colour's own alpha counts as well: 1 with a fill-opacity of 0.5 and an opacity of 0.5 ends
  // at 0.25.
  shape.colour.a *= style.fillOpacity * style.opacity;
  if (!shape.outline.empty() && shape.colour.a > 0) shapes.push_back(std::move(shape));
}

// Scans for tags and ignores the text between them. A comment, CDATA section, instruction or end
// tag that is cut short ends the reading, and the shapes found so far count; a start tag that is
// cut short makes the whole parse fail. Otherwise the result tells whether a usable root was
// found.
bool Document::Parse(const char* text) {
  const char* p = text;
  while (*p) {
    if (*p != '<') {
      ++p;
      continue;
    }
    // Comments and CDATA must be tested before the general "<!" case, which would end at the first
    // ">" inside them.
    if (std::strncmp(p, "<!--", 4) == 0) {
      const char* e = std::strstr(p + 4, "-->");
      if (!e) break;
      p = e + 3;
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      const char* e = std::strstr(p + 9, "]]>");
      if (!e) break;
      p = e + 3;
    } else if (p[1] == '?' ) {
      const char* e = std::strstr(p + 2, "?>");
      if (!e) break;
      p = e + 2;
    } else if (p[1] == '!') {
      // A DOCTYPE, perhaps with an internal subset in brackets.
      int depth = 0;
      // A ">" inside the brackets does not end the DOCTYPE, so its inner declarations are passed
      // over whole.
      ++p;
      while (*p && !(*p == '>' && depth == 0)) {
        if (*p == '[') ++depth;
        if (*p == ']') --depth;
        ++p;
      }
      if (*p) ++p;
    } else if (p[1] == '/') {
      const char* e = std::strchr(p, '>');
      if (!e) break;
      EndElement();
      p = e + 1;
    } else {
      ++p;
      const char* n = p;
      while (*p && !IsSpace(*p) && *p != '>' && *p != '/') ++p;
      std::string name(n, p);
      std::vector<Attribute> attrs;
      bool selfClosing = false;
      for (;;) {
        while (*p && IsSpace(*p)) ++p;
        if (!*p) return false;
        if (*p == '>') {
          ++p;
          break;
        }
        if (*p == '/' && p[1] == '>') {
          selfClosing = true;
          p += 2;
          break;
        }
        const char* an = p;
        while (*p && !IsSpace(*p) && *p != '=' && *p != '>' && *p != '/') ++p;
        std::string attrName(an, p);
        while (*p && IsSpace(*p)) ++p;
        std::string value;
        if (*p == '=') {
          ++p;
          while (*p && IsSpace(*p)) ++p;
          char q = *p;
          // An unquoted value fails the whole document.
          if (q != '"' && q != '\'') return false;
          const char* vs = ++p;
          while (*p && *p != q) ++p;
          if (!*p) return false;
          value = DecodeEntities(std::string(vs, p));
          ++p;
        } else if (attrName.empty()) {
          // Without this step p would stay on a lone "/" and the loop would not end.
          ++p;  // stray character
          continue;
        }
        // An attribute without "=" is kept with an empty value.
        attrs.push_back({attrName, value});
      }
      StartElement(name, attrs, selfClosing);
    }
  }
  return m_haveRoot;
}

}  // namespace

// Clears out first, so a failed call leaves an empty image. The test on scale refuses zero,
// negative values and NaN.
bool Rasterize(const char* text, double scale, RasterImage& out) {
  out = RasterImage();
  if (!text || !(scale > 0)) return false;
  Document doc(scale);
  if (!doc.Parse(text)) return false;
  Canvas canvas(doc.width, doc.height);
  // Document order, so later shapes cover earlier ones.
  for (const Document::Shape& s : doc.shapes) canvas.Fill(s.outline, s.rule, s.colour);
  out.width = doc.width;
  out.height = doc.height;
  out.rgba = canvas.ToRgba();
  return true;
}

}  // namespace z4svg

// Returns the pixels in a malloc buffer that the caller must release with free, or null on
// failure. Width and height are set only on success.
uint8_t* RasterizeSvg(const char* text, int& width, int& height, double scale) {
  z4svg::RasterImage image;
  if (!z4svg::Rasterize(text, scale, image)) return nullptr;
  auto* buf = static_cast<uint8_t*>(std::malloc(image.rgba.size()));
  if (!buf) return nullptr;
  std::memcpy(buf, image.rgba.data(), image.rgba.size());
  width = image.width;
  height = image.height;
  return buf;
}
