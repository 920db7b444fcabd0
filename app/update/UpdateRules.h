#pragma once
// What the update check accepts from the update site, as plain code: the
// folder address of "z4toolurl.txt", the offered version of "version.txt",
// the order of versions, and a download body that must match its announced
// length.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace z4::update {

// The largest download accepted: the setup program is far smaller.
constexpr uint64_t kMaxDownload = 64ull * 1024 * 1024;
// "version.txt" holds a version of exactly this many bytes, e.g. "5.1.2.3".
constexpr size_t kVersionTextBytes = 7;

// A folder address: "HTTP://" or "HTTPS://" (any case) and a host, printable
// ASCII without blanks, quotes or backslashes. A trailing "/" is dropped.
std::optional<std::string> CheckFolderAddress(const std::string& text);

// An offered version: exactly kVersionTextBytes bytes of digits and dots
// (it becomes part of a file name).
bool IsVersionText(const std::string& text);

// The four numbers of "a.b.c.d" (missing parts count 0); nullopt for
// anything else.
std::optional<std::vector<uint32_t>> ParseVersion(const std::string& text);

// -1, 0 or 1 as `own` is older than, equal to or newer than `offered`,
// number by number; nullopt when either is no version.
std::optional<int> CompareVersions(const std::string& own, const std::string& offered);

// Collects a body of announced length: no append goes past that length.
class CBodyAssembler {
 public:
  // False for a length of 0 or above kMaxDownload.
  bool Begin(uint64_t announced);
  // The bytes a next read may bring at most (0 when the body is complete).
  size_t Room() const { return size_t(m_announced - m_body.size()); }
  // False (and nothing kept) when the bytes do not fit the announced length.
  bool Append(const void* data, size_t size);
  bool Complete() const { return m_begun && m_body.size() == m_announced; }
  uint64_t Announced() const { return m_announced; }
  size_t Received() const { return m_body.size(); }
  // The body followed by a zero byte (text files are read as strings).
  std::vector<uint8_t> TakeBody();

 private:
  bool m_begun = false;
  uint64_t m_announced = 0;
  std::vector<uint8_t> m_body;
};

}  // namespace z4::update
