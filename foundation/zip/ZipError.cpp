/*
 * Maps each error code to a fixed English phrase through one switch; the strings are literals, so
 * callers may keep the pointer and must not free it.
 */
#include "foundation/zip/ZipError.h"

namespace z4zip {

const char* ZipErrorText(ZipError e) {
  // There is no default case, which lets compilers that check enum switches warn when a new code
  // has no text.
  switch (e) {
    case ZipError::None: return "no error";
    case ZipError::NotOpen: return "no archive is open";
    case ZipError::AlreadyOpen: return "an archive is already open";
    case ZipError::ReadOnly: return "the archive is open for reading only";
    case ZipError::InvalidArgument: return "invalid argument";
    case ZipError::FileOpen: return "the file cannot be opened";
    case ZipError::FileRead: return "the file cannot be read";
    case ZipError::FileWrite: return "the archive cannot be written";
    case ZipError::NotAnArchive: return "not a ZIP archive";
    case ZipError::Truncated: return "the archive is truncated";
    case ZipError::Damaged: return "the archive is damaged";
    case ZipError::Unsupported: return "unsupported ZIP feature";
    case ZipError::NoSuchEntry: return "no such entry";
    case ZipError::PasswordRequired: return "the entry is encrypted and needs a password";
    case ZipError::WrongPassword: return "wrong password";
    case ZipError::CrcMismatch: return "CRC mismatch";
    case ZipError::TooLarge: return "the entry is too large";
    case ZipError::OutOfMemory: return "out of memory";
  }
  // Reached only by a value outside the enumerators, such as an integer cast to ZipError.
  return "unknown error";
}

}  // namespace z4zip
