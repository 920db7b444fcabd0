#pragma once
// How reading or writing one store file ended, in the terms the file-error
// dialog shows: a cause and, for a generic error, the string id of its text.
#include <vector>

enum class FileCause {
  kNone = 0,
  kGeneric = 1,       // textId says what
  kNotFound = 2,      // an empty store file
  kEndOfFile = 14,    // a record runs past the end
  kDiskError = 100,   // the system refused an operation (see the system's code)
};

struct FileResult {
  bool ok = true;
  FileCause cause = FileCause::kNone;
  unsigned textId = 0;            // 64162 "Invalid file!", 64156 "Invalid file size!"
  std::vector<unsigned> warnings;  // boxes shown on the way (64177, 64178)

  static FileResult Fail(FileCause cause, unsigned textId = 0) {
    FileResult r;
    r.ok = false;
    r.cause = cause;
    r.textId = textId;
    return r;
  }
};

constexpr unsigned kTextInvalidFile = 64162;
constexpr unsigned kTextInvalidFileSize = 64156;
constexpr unsigned kTextInvalidMeasures = 64177;
constexpr unsigned kTextInvalidAlarms = 64178;
