#pragma once
// Why an operation of the ZIP archive kit failed.

namespace z4zip {

enum class ZipError : int {
  None = 0,
  NotOpen,           // no archive is open
  AlreadyOpen,       // Open while another archive is still open
  ReadOnly,          // adding to an archive opened for reading
  InvalidArgument,   // empty or too long name, comment too long, bad level
  FileOpen,          // the file could not be opened or created
  FileRead,          // reading the file failed
  FileWrite,         // writing the archive failed (disk full, no rights)
  NotAnArchive,      // no end-of-central-directory record
  Truncated,         // the archive ends before its data does
  Damaged,           // inconsistent records, bad compressed data, wrong sizes
  Unsupported,       // split/ZIP64 archives, other methods, strong encryption
  NoSuchEntry,       // entry index out of range
  PasswordRequired,  // the entry is encrypted and no password is set
  WrongPassword,     // the password check byte does not match
  CrcMismatch,       // the extracted data do not have the stored CRC-32
  TooLarge,          // declared size above the caller's bound, or above 4 GB
  OutOfMemory,
};

// A short English text for the code, e.g. "wrong password".
const char* ZipErrorText(ZipError e);

}  // namespace z4zip
