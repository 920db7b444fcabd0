#pragma once
// The file name pattern of a logging job: literal characters and %-tags that
// become the path of a new log file when the file is opened. Plain code.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kMaxLogPath = 4095;
inline const wchar_t kDefaultLogNamePattern[] = L"%IP\\%Z4[%COM] - %YYYY-%MON-%DD %H24.%MIN.%SS.LOG";

struct Pro2NameValues {
  uint32_t ipv4 = 0;  // network byte order
  uint16_t port = 0;
  std::wstring serverName;
  std::wstring deviceName;
  std::wstring plcText;  // %PNS: the PLC data as text (see PlcTextBytes)
  const uint8_t* plcData = nullptr;
  int plcCount = 0;  // bytes fetched, 0 when none
  uint8_t com = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // local time
};

// The PLC data as narrow text: up to its first NUL, at most `count` bytes.
std::string PlcTextBytes(const uint8_t* data, int count);

// Characters the shell calls invalid in a path, or wildcards.
bool IsUnusablePathChar(wchar_t c);

// A value from a machine, a PLC or a server made into one harmless path
// piece: separators and runs of dots cannot climb out of the log folder.
std::wstring HarmlessPathPiece(const std::wstring& value);

// Expands `pattern` into `out`. Tags compare without regard to case; a "%"
// that begins no tag stays; "/" becomes "\", unusable characters "_", and
// every ":" after the drive ".". FALSE (out empty) when the path would be
// longer than kMaxLogPath characters.
bool ExpandPro2LogFileName(const std::wstring& pattern, const Pro2NameValues& values,
                           std::wstring& out);

// The name to try when `path` exists already: stem + "_%04d" + extension.
std::wstring NumberedLogPath(const std::wstring& path, int number);
