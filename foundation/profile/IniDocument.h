#pragma once
// The profile file as bytes: a private-profile style INI document
// ("[Section]" lines, "key=value" lines, anything else kept as it is).
// Names compare case-insensitively (ASCII); values are UTF-8 bytes and are
// never converted, so any text survives whatever the machine's code page.
#include <string>
#include <string_view>
#include <vector>

namespace z4 {

class IniDocument {
 public:
  // Replaces the content with the parsed bytes. A UTF-8 byte-order mark is
  // skipped; a UTF-16LE file (byte-order mark FF FE) is read as UTF-16.
  void Parse(std::string_view bytes);
  // The file form: CRLF line ends, a blank line between sections.
  std::string Serialize() const;

  // The value of a key, or null when the section or key does not exist.
  const std::string* Find(std::string_view section, std::string_view key) const;
  // Sets a key, creating the section and key (appended) when missing.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool RemoveKey(std::string_view section, std::string_view key);
  bool RemoveSection(std::string_view section);
  // The key names of a section in file order (empty for a missing section).
  std::vector<std::string> KeyNames(std::string_view section) const;
  bool HasSection(std::string_view section) const;

 private:
  struct Line {
    bool isKey = false;
    std::string key;    // key name (isKey) or the raw line (comments, blanks)
    std::string value;
  };
  struct Section {
    std::string name;   // empty for lines before the first section header
    bool header = true;
    std::vector<Line> lines;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> m_sections;
};

// ASCII case-insensitive equality, the way profile names are compared.
bool EqualNoCaseAscii(std::string_view a, std::string_view b);

}  // namespace z4
