#pragma once
// The ZIP archive kit: reads and writes archives of the PKWARE format with
// the methods stored and deflate and the traditional PKWARE encryption.
//
// Reading: Open (a file) or OpenMemory (a buffer), SetPassword, GetCount,
// GetFileInfo, ExtractToMemory with a size bound. Writing: Open with
// zipCreate (a file) or CreateMemory, SetPassword, AddNewFile,
// SetGlobalComment, Close (writes the central directory).
//
// Every operation returns false on failure and leaves the reason in
// GetLastError()/GetLastErrorText(); nothing throws. An extraction that
// fails leaves the output empty: no partial data.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zip/ZipError.h"
#include "foundation/zip/ZipRecords.h"

// The information of one entry, from the central directory.
struct CZipFileHeader {
  std::string m_name;     // as stored: bytes of CP437, or UTF-8 with the UTF-8 flag
  std::string m_comment;  // the entry's comment
  uint16_t m_versionMadeBy = 0;
  uint16_t m_versionNeeded = 0;
  uint16_t m_flags = 0;   // general purpose bit flags
  uint16_t m_method = 0;  // 0 stored, 8 deflated
  uint16_t m_modTime = 0; // MS-DOS time and date
  uint16_t m_modDate = 0;
  uint32_t m_crc32 = 0;
  uint32_t m_comprSize = 0;    // includes the 12-byte encryption header
  uint32_t m_uncomprSize = 0;
  uint32_t m_externalAttributes = 0;
  uint32_t m_localHeaderOffset = 0;  // in the file, after adjusting for data in front

  bool IsEncrypted() const { return (m_flags & z4zip::kFlagEncrypted) != 0; }
  bool HasDataDescriptor() const { return (m_flags & z4zip::kFlagDataDescriptor) != 0; }
  bool IsDirectory() const { return !m_name.empty() && m_name.back() == '/'; }
  // Calendar parts of the MS-DOS stamp.
  int Year() const { return 1980 + (m_modDate >> 9); }
  int Month() const { return (m_modDate >> 5) & 0x0F; }
  int Day() const { return m_modDate & 0x1F; }
  int Hour() const { return m_modTime >> 11; }
  int Minute() const { return (m_modTime >> 5) & 0x3F; }
  int Second() const { return (m_modTime & 0x1F) * 2; }
};

// A growable byte buffer: the memory file that entries are added from and
// extracted into.
class CZipMemFile {
 public:
  CZipMemFile() = default;
  CZipMemFile(const void* data, std::size_t size) { Write(data, size); }

  void Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
  }
  std::size_t GetLength() const { return m_bytes.size(); }
  const uint8_t* GetData() const { return m_bytes.data(); }
  std::vector<uint8_t>& Bytes() { return m_bytes; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  std::vector<uint8_t> Detach() { return std::move(m_bytes); }

 private:
  std::vector<uint8_t> m_bytes;
};

class CZipArchive {
 public:
  enum OpenMode {
    zipOpen = 0,          // an existing archive; this kit opens it for reading only
    zipOpenReadOnly = 1,  // an existing archive, for reading
    zipCreate = 2,        // a new archive (an existing file is replaced)
  };
  // Compression levels for AddNewFile: 0 stores, 1-9 deflate, -1 zlib's default.
  static constexpr int kStore = 0;
  static constexpr int kDefaultLevel = -1;
  static constexpr int kBestCompression = 9;

  CZipArchive() = default;
  ~CZipArchive();  // closes an open archive (a created one is completed)
  CZipArchive(const CZipArchive&) = delete;
  CZipArchive& operator=(const CZipArchive&) = delete;

  bool Open(const std::filesystem::path& path, int mode = zipOpenReadOnly);
  // Reads an archive held in memory (the bytes are copied).
  bool OpenMemory(const void* data, std::size_t size);
  // Starts a new archive in memory; after Close, DetachMemory returns it.
  bool CreateMemory();
  bool IsOpen() const { return m_state != State::Closed; }
  bool IsReadOnly() const { return m_state == State::Reading; }

  // The password for the entries extracted and added from now on; empty =
  // none. Bytes are used as given (the format has no character set for it).
  void SetPassword(std::string_view password) { m_password.assign(password); }
  const std::string& GetPassword() const { return m_password; }

  std::size_t GetCount() const { return m_entries.size(); }
  bool GetFileInfo(std::size_t index, CZipFileHeader& info);
  // Index of the first entry with exactly this name, or -1.
  long FindFile(std::string_view name) const;
  // Bytes in front of the first entry (e.g. a self-extractor stub) that the
  // archive's offsets do not count.
  uint32_t GetPrefixSize() const { return m_prefix; }

  // Extracts entry index into out. Entries whose declared size exceeds
  // maxSize are refused before anything is decompressed; never more than the
  // declared size is produced; the CRC-32 is verified.
  bool ExtractToMemory(std::size_t index, std::vector<uint8_t>& out, std::size_t maxSize);
  bool ExtractToMemory(std::size_t index, CZipMemFile& out, std::size_t maxSize);

  // Adds an entry (encrypted when a password is set). level as above; a
  // deflated result that is not smaller than the data is stored instead.
  bool AddNewFile(const void* data, std::size_t size, std::string_view name,
                  int level = kDefaultLevel);
  bool AddNewFile(const CZipMemFile& data, std::string_view name, int level = kDefaultLevel);
  // Adds the contents of a file of the disk.
  bool AddNewFileFromPath(const std::filesystem::path& file, std::string_view name,
                          int level = kDefaultLevel);
  // The stamp of the entries added from now on (default: the time of adding).
  void SetEntryTime(z4zip::DosStamp stamp) { m_fixedStamp = stamp, m_useFixedStamp = true; }

  // The archive's global comment (raw bytes, at most 65535).
  const std::string& GetGlobalComment() const { return m_comment; }
  bool SetGlobalComment(std::string_view comment);

  // Ends the work with the archive. For a created archive, writes the central
  // directory; when writing failed, the incomplete file is removed and Close
  // reports FileWrite. Closing a closed archive succeeds.
  bool Close();
  // The bytes of an archive made with CreateMemory, after Close.
  std::vector<uint8_t> DetachMemory() { return std::move(m_output); }

  z4zip::ZipError GetLastError() const { return m_error; }
  // The error's text with its detail, e.g. "wrong password (entry "V4o.dat")".
  const std::string& GetLastErrorText() const { return m_errorText; }

 private:
  enum class State { Closed, Reading, WritingFile, WritingMemory };

  bool Fail(z4zip::ZipError e, const std::string& detail = std::string());
  bool Succeed();
  bool ParseArchive();
  bool ParseCentralDirectory(std::size_t cdStart, std::size_t cdEnd, std::size_t count);
  bool Inflate(const uint8_t* in, std::size_t inSize, std::vector<uint8_t>& out,
               const std::string& name);
  bool Deflate(const uint8_t* in, std::size_t inSize, int level, std::vector<uint8_t>& out);
  bool Emit(const void* data, std::size_t n);
  bool WriteCentralDirectory();
  void Reset();

  State m_state = State::Closed;
  std::string m_password;
  std::string m_comment;
  std::vector<CZipFileHeader> m_entries;
  z4zip::ZipError m_error = z4zip::ZipError::None;
  std::string m_errorText;

  // Reading: the whole archive, and where its central directory starts.
  std::vector<uint8_t> m_data;
  std::size_t m_centralDirStart = 0;
  uint32_t m_prefix = 0;

  // Writing.
  std::filesystem::path m_path;
  std::ofstream m_file;
  std::vector<uint8_t> m_output;
  uint64_t m_written = 0;
  bool m_writeFailed = false;
  bool m_useFixedStamp = false;
  z4zip::DosStamp m_fixedStamp;
};
