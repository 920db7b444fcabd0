/*
 * Checks text and bytes received from the update site before the rest of the update uses them.
 * Addresses and versions are examined as plain strings, and a refusal comes back as nullopt or
 * false. The body assembler keeps state between calls: Begin fixes the length and drops earlier
 * bytes, Append fills up to that length, and TakeBody hands the bytes over and leaves it idle
 * until the next Begin.
 */
#include "app/update/UpdateRules.h"

#include <cstring>

namespace z4::update {
namespace {

// Only the text is folded to upper case, so the prefix must be passed in capitals.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> CheckFolderAddress(const std::string& text) {
  size_t scheme = 0;
  if (StartsWithNoCase(text, "HTTP://")) scheme = 7;
  else if (StartsWithNoCase(text, "HTTPS://")) scheme = 8;
  else return std::nullopt;
  std::string address = text;
  while (address.size() > scheme && address.back() == '/') address.pop_back();
  if (address.size() == scheme || address[scheme] == '/') return std::nullopt;  // no host
  for (unsigned char c : address)
    if (c <= ' ' || c >= 0x7F || c == '"' || c == '\\') return std::nullopt;
  return address;
}

bool IsVersionText(const std::string& text) {
  if (text.size() != kVersionTextBytes) return false;
  for (char c : text)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  // The character test alone would let "5..1.23" through; parsing rejects its empty part.
  return ParseVersion(text).has_value();
}

std::optional<std::vector<uint32_t>> ParseVersion(const std::string& text) {
  std::vector<uint32_t> parts;
  size_t at = 0;
  while (true) {
    // Refuses a fifth part, an empty text and a trailing dot as in "1.2.".
    if (parts.size() == 4 || at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
    uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + uint64_t(text[at++] - '0');
      // Testing after each digit keeps value within 32 bits before the next multiplication, so the
      // 64-bit sum cannot wrap.
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    parts.push_back(uint32_t(value));
    if (at == text.size()) break;
    if (text[at++] != '.') return std::nullopt;
  }
  parts.resize(4, 0);
  return parts;
}

std::optional<int> CompareVersions(const std::string& own, const std::string& offered) {
  const auto a = ParseVersion(own), b = ParseVersion(offered);
  if (!a || !b) return std::nullopt;
  for (size_t i = 0; i < 4; ++i)
    if ((*a)[i] != (*b)[i]) return (*a)[i] < (*b)[i] ? -1 : 1;
  return 0;
}

bool CBodyAssembler::Begin(uint64_t announced) {
  m_body.clear();
  m_begun = announced != 0 && announced <= kMaxDownload;
  m_announced = m_begun ? announced : 0;
  // The extra byte leaves space for the zero that TakeBody appends, without a reallocation.
  if (m_begun) m_body.reserve(size_t(announced) + 1);
  return m_begun;
}

bool CBodyAssembler::Append(const void* data, size_t size) {
  if (!m_begun || size > Room()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  m_body.insert(m_body.end(), bytes, bytes + size);
  return true;
}

std::vector<uint8_t> CBodyAssembler::TakeBody() {
  std::vector<uint8_t> body = std::move(m_body);
  body.push_back(0);
  m_body.clear();
  m_begun = false;
  m_announced = 0;
  return body;
}

}  // namespace z4::update
