/*
 * Turns profile bytes into an ordered list of sections and lines, edits that list and writes it
 * back as text. Parse keeps comments, blanks and lines it can't split raw and in place, so
 * Serialize returns them where they stood. Unquote on reading and Protect on writing are a pair
 * that lets values with blanks at their ends survive. Lookups scan from the top, so with duplicate
 * names the first section and the first key in it count.
 */
#include "foundation/profile/IniDocument.h"

#include "foundation/profile/Utf8.h"

namespace z4 {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// The platform's reader drops one pair of surrounding quotes of a value.
std::string_view Unquote(std::string_view v) {
  // A lone quote character is shorter than a pair and stays as it is.
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') ||
                        (v.front() == '\'' && v.back() == '\'')))
    return v.substr(1, v.size() - 2);
  return v;
}

// A value that the reader would change (blanks at its ends, surrounding
// quotes) is written in quotes, so that it reads back unchanged.
std::string Protect(const std::string& v) {
  if (v.empty()) return v;
  char f = v.front(), b = v.back();
  bool edges = f == ' ' || f == '\t' || b == ' ' || b == '\t' || b == '\r';
  // Quoted text needs a second pair because Unquote strips exactly one: "a" is written as ""a""
  // and reads back as "a".
  bool quoted = v.size() >= 2 && ((f == '"' && b == '"') || (f == '\'' && b == '\''));
  return (edges || quoted) ? "\"" + v + "\"" : v;
}

}  // namespace

bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

void IniDocument::Parse(std::string_view bytes) {
  m_sections.clear();
  std::string converted;
  if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
    std::u16string wide;
    // The loop takes whole little-endian pairs, low byte first, and drops an odd last byte.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide.push_back(char16_t((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
    converted = Utf16ToUtf8(wide);
    // The view now points into converted, which therefore has to live until parsing ends.
    bytes = converted;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
  }
  // Lines before the first header need a section to land in, since the loop appends to the last
  // one; it is dropped at the end if it stayed empty.
  m_sections.push_back(Section{std::string(), false, {}});
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view raw = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.find(']');
      std::string_view name = close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1);
      m_sections.push_back(Section{std::string(Trim(name)), true, {}});
      continue;
    }
    Line line;
    // Only the first equals sign splits: a=b=c gives key a and value b=c.
    size_t eq = t.find('=');
    if (!t.empty() && t.front() != ';' && eq != std::string_view::npos) {
      line.isKey = true;
      line.key = std::string(Trim(t.substr(0, eq)));
      line.value = std::string(Unquote(Trim(t.substr(eq + 1))));
    } else {
      line.key = std::string(raw);
    }
    m_sections.back().lines.push_back(std::move(line));
  }
  if (m_sections.front().lines.empty()) m_sections.erase(m_sections.begin());
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const Section& s : m_sections) {
    if (s.header) {
      // Blank lines read from the file are kept as lines of the section before, so one is added
      // only when the output does not already end in one; otherwise every load and save would add
      // another.
      if (!out.empty() && out.compare(out.size() >= 4 ? out.size() - 4 : 0, 4, "\r\n\r\n") != 0)
        out += "\r\n";
      out += "[" + s.name + "]\r\n";
    }
    for (const Line& l : s.lines) {
      if (l.isKey)
        out += l.key + "=" + Protect(l.value) + "\r\n";
      else
        out += l.key + "\r\n";
    }
  }
  // Content that would read as a byte-order mark gets a real one in front.
  if (out.compare(0, 2, "\xFF\xFE") == 0 || out.compare(0, 3, "\xEF\xBB\xBF") == 0)
    out.insert(0, "\xEF\xBB\xBF");
  return out;
}

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  // The header test keeps an empty name from matching the lines before the first header.
  for (Section& s : m_sections)
    if (s.header && EqualNoCaseAscii(s.name, name)) return &s;
  return nullptr;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  return const_cast<IniDocument*>(this)->FindSection(name);
}

bool IniDocument::HasSection(std::string_view section) const {
  return FindSection(section) != nullptr;
}

const std::string* IniDocument::Find(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  for (const Line& l : s->lines)
    if (l.isKey && EqualNoCaseAscii(l.key, key)) return &l.value;
  return nullptr;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (!s) {
    m_sections.push_back(Section{std::string(section), true, {}});
    // Appending may move the sections in memory, so the pointer is taken afterwards.
    s = &m_sections.back();
  }
  for (Line& l : s->lines)
    if (l.isKey && EqualNoCaseAscii(l.key, key)) {
      l.value = std::string(value);
      return;
    }
  // New keys go after the last key, before trailing blank lines.
  size_t at = s->lines.size();
  while (at > 0 && !s->lines[at - 1].isKey && Trim(s->lines[at - 1].key).empty()) --at;
  // With the lines a=1 and one blank, the scan stops at 1 and the new key lands between them.
  s->lines.insert(s->lines.begin() + at, Line{true, std::string(key), std::string(value)});
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
  Section* s = FindSection(section);
  if (!s) return false;
  for (size_t i = 0; i < s->lines.size(); ++i)
    if (s->lines[i].isKey && EqualNoCaseAscii(s->lines[i].key, key)) {
      s->lines.erase(s->lines.begin() + i);
      return true;
    }
  return false;
}

bool IniDocument::RemoveSection(std::string_view section) {
  for (size_t i = 0; i < m_sections.size(); ++i)
    if (m_sections[i].header && EqualNoCaseAscii(m_sections[i].name, section)) {
      // The section's comments and blank lines go with it, as they are stored among its lines.
      m_sections.erase(m_sections.begin() + i);
      return true;
    }
  return false;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = FindSection(section))
    for (const Line& l : s->lines)
      if (l.isKey) names.push_back(l.key);
  return names;
}

}  // namespace z4
