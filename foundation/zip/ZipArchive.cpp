/*
 * Reads and writes ZIP archives in one of three working states: reading from a complete copy in
 * memory, writing to a file, or writing to a memory buffer. Opening for reading parses the end
 * record and the central directory into m_entries; extraction then goes from an entry to its local
 * header and data. Writing sends each entry's header, name and body through Emit, which advances
 * m_written, the source of the offsets. Close adds the central directory from the collected
 * m_entries, so an archive being written is incomplete until then.
 */
#include "foundation/zip/ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <random>
#include <system_error>

#include "foundation/zip/ZipCrypto.h"

using namespace z4zip;

namespace {

constexpr uint16_t kVersionNeeded = 20;  // deflate and traditional encryption
constexpr uint16_t kVersionMadeBy = 20;  // host MS-DOS, version 2.0
constexpr std::size_t kMaxField = 0xFFFF;
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;  // no ZIP64

std::string Quoted(const std::string& name) { return "entry \"" + name + "\""; }

// A name with bytes above 0x7F that form valid UTF-8 gets the UTF-8 flag.
bool IsNonAsciiUtf8(std::string_view s) {
  bool nonAscii = false;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<uint8_t>(s[i]);
    // The lead byte tells the length: 0xC3 means 2 bytes, 0xE2 means 3. A byte that cannot lead,
    // such as 0x80, gives 0 and makes the name invalid.
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                  : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    nonAscii |= n > 1;
    i += n;
  }
  return nonAscii;
}

// Deflate's compression-option bits of the general purpose flags.
uint16_t DeflateLevelFlags(int level) {
  if (level >= 8) return 0x0002;  // maximum
  if (level == 2) return 0x0004;  // fast
  if (level == 1) return 0x0006;  // super fast
  // Levels 3 to 7, and -1 for zlib's default, set no bits.
  return 0;
}

// Copies the record byte for byte, so Record must have the file's layout and byte order in memory.
template <class Record>
void Append(std::vector<uint8_t>& to, const Record& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  to.insert(to.end(), p, p + sizeof(Record));
}

}  // namespace

// Finishes an archive still being written, but the result is lost here; a caller who needs it must
// call Close.
CZipArchive::~CZipArchive() { Close(); }

bool CZipArchive::Fail(ZipError e, const std::string& detail) {
  m_error = e;
  m_errorText = ZipErrorText(e);
  if (!detail.empty()) m_errorText += " (" + detail + ")";
  return false;
}

bool CZipArchive::Succeed() {
  m_error = ZipError::None;
  m_errorText.clear();
  return true;
}

// Leaves m_output and the error alone: the bytes of a finished memory archive outlast Close, and a
// failed Open or Close can reset without losing its reason.
void CZipArchive::Reset() {
  m_state = State::Closed;
  m_entries.clear();
  m_comment.clear();
  m_data.clear();
  m_data.shrink_to_fit();
  m_centralDirStart = 0;
  m_prefix = 0;
  m_written = 0;
  m_writeFailed = false;
}

// ---------------------------------------------------------------- opening

bool CZipArchive::Open(const std::filesystem::path& path, int mode) {
  if (IsOpen()) return Fail(ZipError::AlreadyOpen);
  Reset();
  if (mode == zipCreate) {
    m_file.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!m_file) return Fail(ZipError::FileOpen, path.string());
    m_path = path;
    m_output.clear();
    m_state = State::WritingFile;
    return Succeed();
  }
  if (mode != zipOpen && mode != zipOpenReadOnly) return Fail(ZipError::InvalidArgument, "mode");

  // Reading loads the whole file into m_data and keeps no handle; m_file serves writing only.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(ZipError::FileOpen, path.string());
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Fail(ZipError::FileRead, path.string());
  if (size > kMaxOffset || size > std::numeric_limits<std::size_t>::max())
    return Fail(ZipError::TooLarge, path.string());
  try {
    m_data.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return Fail(ZipError::OutOfMemory, path.string());
  }
  if (size > 0 && !in.read(reinterpret_cast<char*>(m_data.data()), static_cast<std::streamsize>(size)))
    return Fail(ZipError::FileRead, path.string());
  if (!ParseArchive()) {
    Reset();
    return false;
  }
  m_state = State::Reading;
  return Succeed();
}

bool CZipArchive::OpenMemory(const void* data, std::size_t size) {
  if (IsOpen()) return Fail(ZipError::AlreadyOpen);
  Reset();
  if (size > kMaxOffset) return Fail(ZipError::TooLarge);
  // A null pointer passes only with size 0, which then fails in ParseArchive for want of an end
  // record.
  if (size > 0 && !data) return Fail(ZipError::InvalidArgument);
  try {
    const auto* p = static_cast<const uint8_t*>(data);
    // A copy, so the caller's buffer may go once this returns.
    m_data.assign(p, p + size);
  } catch (const std::bad_alloc&) {
    return Fail(ZipError::OutOfMemory);
  }
  if (!ParseArchive()) {
    Reset();
    return false;
  }
  m_state = State::Reading;
  return Succeed();
}

bool CZipArchive::CreateMemory() {
  if (IsOpen()) return Fail(ZipError::AlreadyOpen);
  Reset();
  m_output.clear();
  m_state = State::WritingMemory;
  return Succeed();
}

// Finds the end record (the last one whose comment fits the file), works out
// how many bytes lie in front of the archive's own offsets, and reads the
// central directory.
bool CZipArchive::ParseArchive() {
  const std::size_t size = m_data.size();
  const uint8_t* d = m_data.data();
  constexpr std::size_t kEnd = sizeof(EndOfCentralDir);
  std::size_t endPos = std::numeric_limits<std::size_t>::max();
  if (size >= kEnd) {
    // The end record may be followed by a comment of up to 65535 bytes, so the search need not go
    // further back. With 22 bytes for the record, a file of 100000 bytes is searched from 99978
    // down to 34443.
    std::size_t lowest = size - kEnd > kMaxField ? size - kEnd - kMaxField : 0;
    // Starts one above the first position because the condition also decrements: the body sees
    // size - kEnd first and lowest last, even when lowest is 0.
    for (std::size_t p = size - kEnd + 1; p-- > lowest;) {
      auto r = ReadRecord<EndOfCentralDir>(d + p);
      if (r.signature == kEndOfCentralDirSignature && p + kEnd + r.commentLength <= size) {
        endPos = p;
        break;
      }
    }
  }
  if (endPos == std::numeric_limits<std::size_t>::max()) {
    // A file that begins like an archive but has lost its end.
    if (size >= 4 && ReadRecord<uint32_t>(d) == kLocalHeaderSignature)
      return Fail(ZipError::Truncated, "no end of central directory");
    return Fail(ZipError::NotAnArchive);
  }
  auto end = ReadRecord<EndOfCentralDir>(d + endPos);
  if (end.diskNumber != 0 || end.centralDirDisk != 0 || end.entriesOnDisk != end.entriesTotal)
    return Fail(ZipError::Unsupported, "archive split over several disks");
  if (endPos >= sizeof(Zip64EndLocator) &&
      ReadRecord<uint32_t>(d + endPos - sizeof(Zip64EndLocator)) == kZip64EndLocatorSignature)
    return Fail(ZipError::Unsupported, "ZIP64 archive");
  if (end.centralDirSize > endPos)
    return Fail(ZipError::Damaged, "central directory larger than the file");
  // The start is counted back from the end record, not taken from the offset field, so bytes put
  // in front of the archive are tolerated. With endPos 1500, a directory size of 300 and an offset
  // field of 1000, cdStart is 1200 and m_prefix 200. An offset above cdStart means that bytes are
  // lacking.
  const std::size_t cdStart = endPos - end.centralDirSize;
  if (end.centralDirOffset > cdStart)
    return Fail(ZipError::Truncated, "central directory outside the file");
  m_prefix = static_cast<uint32_t>(cdStart - end.centralDirOffset);
  m_centralDirStart = cdStart;
  m_comment.assign(reinterpret_cast<const char*>(d + endPos + kEnd), end.commentLength);
  return ParseCentralDirectory(cdStart, endPos, end.entriesTotal);
}

// Each record is checked against cdEnd in two steps, first the fixed part and then name, extra
// field and comment, so p stays at or below cdEnd and the subtractions cannot wrap.
bool CZipArchive::ParseCentralDirectory(std::size_t cdStart, std::size_t cdEnd, std::size_t count) {
  const uint8_t* d = m_data.data();
  std::size_t p = cdStart;
  try {
    m_entries.reserve(count);
  } catch (const std::bad_alloc&) {
    return Fail(ZipError::OutOfMemory);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (cdEnd - p < sizeof(CentralFileHeader))
      return Fail(ZipError::Damaged, "central directory ends early");
    auto c = ReadRecord<CentralFileHeader>(d + p);
    if (c.signature != kCentralHeaderSignature)
      return Fail(ZipError::Damaged, "bad central directory record");
    std::size_t variable = std::size_t(c.nameLength) + c.extraLength + c.commentLength;
    if (cdEnd - p - sizeof(CentralFileHeader) < variable)
      return Fail(ZipError::Damaged, "central directory record too long");
    if (c.diskNumberStart != 0) return Fail(ZipError::Unsupported, "archive split over several disks");
    // All ones in one of these fields says that the real value is in a ZIP64 extra field.
    if (c.compressedSize == 0xFFFFFFFFu || c.uncompressedSize == 0xFFFFFFFFu ||
        c.localHeaderOffset == 0xFFFFFFFFu)
      return Fail(ZipError::Unsupported, "ZIP64 entry");
    CZipFileHeader h;
    const char* text = reinterpret_cast<const char*>(d + p + sizeof(CentralFileHeader));
    h.m_name.assign(text, c.nameLength);
    h.m_comment.assign(text + c.nameLength + c.extraLength, c.commentLength);
    h.m_versionMadeBy = c.versionMadeBy;
    h.m_versionNeeded = c.versionNeeded;
    h.m_flags = c.flags;
    h.m_method = c.method;
    h.m_modTime = c.modTime;
    h.m_modDate = c.modDate;
    h.m_crc32 = c.crc32;
    h.m_comprSize = c.compressedSize;
    h.m_uncomprSize = c.uncompressedSize;
    h.m_externalAttributes = c.externalAttributes;
    // From here on the offset counts from the start of m_data: a stored 50 with a prefix of 200
    // becomes 250. The test below keeps it under m_centralDirStart, which ExtractToMemory relies
    // on when it subtracts.
    uint64_t local = uint64_t(c.localHeaderOffset) + m_prefix;
    if (local >= cdStart) return Fail(ZipError::Damaged, "entry outside the archive");
    h.m_localHeaderOffset = static_cast<uint32_t>(local);
    m_entries.push_back(std::move(h));
    p += sizeof(CentralFileHeader) + variable;
  }
  return true;
}

// ---------------------------------------------------------------- reading

bool CZipArchive::GetFileInfo(std::size_t index, CZipFileHeader& info) {
  if (!IsOpen()) return Fail(ZipError::NotOpen);
  if (index >= m_entries.size()) return Fail(ZipError::NoSuchEntry, std::to_string(index));
  info = m_entries[index];
  return Succeed();
}

// Compares bytes exactly, so case counts; with duplicate names, which AddNewFile does not refuse,
// the first entry wins.
long CZipArchive::FindFile(std::string_view name) const {
  for (std::size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].m_name == name) return static_cast<long>(i);
  return -1;
}

bool CZipArchive::ExtractToMemory(std::size_t index, CZipMemFile& out, std::size_t maxSize) {
  return ExtractToMemory(index, out.Bytes(), maxSize);
}

// Works in the order record checks, local header, decryption, decompression, CRC. The bytes go
// into a local buffer that is swapped into out at the very end, so a failure reported on the way
// leaves out empty.
bool CZipArchive::ExtractToMemory(std::size_t index, std::vector<uint8_t>& out, std::size_t maxSize) {
  out.clear();
  if (m_state != State::Reading) return Fail(IsOpen() ? ZipError::InvalidArgument : ZipError::NotOpen,
                                             "the archive is not open for reading");
  if (index >= m_entries.size()) return Fail(ZipError::NoSuchEntry, std::to_string(index));
  const CZipFileHeader& h = m_entries[index];
  const std::string what = Quoted(h.m_name);

  // Everything that can be checked from the records comes first.
  if (h.m_flags & kFlagStrongEncryption) return Fail(ZipError::Unsupported, "strong encryption, " + what);
  if (h.m_method != kMethodStored && h.m_method != kMethodDeflated)
    return Fail(ZipError::Unsupported, "compression method " + std::to_string(h.m_method) + ", " + what);
  // Checked before the buffer is allocated; since Inflate cannot write past the declared size,
  // maxSize also bounds the memory for the result.
  if (h.m_uncomprSize > maxSize)
    return Fail(ZipError::TooLarge, std::to_string(h.m_uncomprSize) + " bytes declared, at most " +
                                        std::to_string(maxSize) + " allowed, " + what);
  if (h.IsEncrypted() && m_password.empty()) return Fail(ZipError::PasswordRequired, what);

  const uint8_t* d = m_data.data();
  const std::size_t limit = m_centralDirStart;
  const std::size_t lp = h.m_localHeaderOffset;
  if (limit - lp < sizeof(LocalFileHeader)) return Fail(ZipError::Damaged, "local header cut, " + what);
  auto lh = ReadRecord<LocalFileHeader>(d + lp);
  if (lh.signature != kLocalHeaderSignature) return Fail(ZipError::Damaged, "no local header, " + what);
  // The code below goes by the central directory, so a local header that disagrees on method or
  // encryption is refused.
  if (lh.method != h.m_method || (lh.flags & kFlagEncrypted) != (h.m_flags & kFlagEncrypted))
    return Fail(ZipError::Damaged, "local header differs from the central directory, " + what);
  // With the data descriptor flag the sizes follow the data and the local fields may be zero, so
  // only the central ones count.
  if (!(lh.flags & kFlagDataDescriptor) &&
      (lh.compressedSize != h.m_comprSize || lh.uncompressedSize != h.m_uncomprSize))
    return Fail(ZipError::Damaged, "local sizes differ from the central directory, " + what);
  // The local lengths are used, as the local extra field may differ from the central one. A header
  // at 250 with 30 fixed bytes, an 8-byte name and no extra field puts the data at 288.
  const std::size_t dataStart = lp + sizeof(LocalFileHeader) + lh.nameLength + lh.extraLength;
  if (dataStart > limit || limit - dataStart < h.m_comprSize)
    return Fail(ZipError::Truncated, "entry data cut, " + what);

  std::vector<uint8_t> payload;
  const uint8_t* in = d + dataStart;
  std::size_t inSize = h.m_comprSize;
  if (h.IsEncrypted()) {
    if (inSize < kEncryptionHeaderSize) return Fail(ZipError::Damaged, "no encryption header, " + what);
    try {
      // Decrypted in a copy, because the cipher works in place and m_data must stay intact for
      // later extractions.
      payload.assign(in, in + inSize);
    } catch (const std::bad_alloc&) {
      return Fail(ZipError::OutOfMemory, what);
    }
    TraditionalCipher cipher(m_password);
    cipher.Decrypt(payload.data(), payload.size());
    // The check byte: the CRC's high byte, or with a data descriptor (the CRC
    // was not known when the header was written) the high byte of the time.
    uint8_t expected = (lh.flags & kFlagDataDescriptor) ? static_cast<uint8_t>(lh.modTime >> 8)
                                                        : static_cast<uint8_t>(h.m_crc32 >> 24);
    // One byte lets about 1 wrong password in 256 through; the CRC test at the end is there for
    // those.
    if (payload[kEncryptionHeaderSize - 1] != expected) return Fail(ZipError::WrongPassword, what);
    in = payload.data() + kEncryptionHeaderSize;
    inSize -= kEncryptionHeaderSize;
  }

  std::vector<uint8_t> result;
  if (h.m_method == kMethodStored) {
    if (inSize != h.m_uncomprSize) return Fail(ZipError::Damaged, "stored sizes differ, " + what);
    try {
      result.assign(in, in + inSize);
    } catch (const std::bad_alloc&) {
      return Fail(ZipError::OutOfMemory, what);
    }
  } else {
    try {
      result.resize(h.m_uncomprSize);
    } catch (const std::bad_alloc&) {
      return Fail(ZipError::OutOfMemory, what);
    }
    if (!Inflate(in, inSize, result, what)) return false;
  }

  uLong crc = crc32(0L, Z_NULL, 0);
  // The data of an empty entry may be a null pointer, for which zlib returns 0, the CRC of no
  // bytes.
  crc = crc32_z(crc, result.data(), result.size());
  if (static_cast<uint32_t>(crc) != h.m_crc32)
    return Fail(ZipError::CrcMismatch,
                h.IsEncrypted() ? "wrong password or damaged data, " + what : what);
  out.swap(result);
  return Succeed();
}

// Inflates exactly out.size() bytes; less or more data than declared, or a
// stream that does not end where the entry ends, is damage.
bool CZipArchive::Inflate(const uint8_t* in, std::size_t inSize, std::vector<uint8_t>& out,
                          const std::string& what) {
  z_stream zs{};
  // Negative window bits mean raw deflate, without the zlib header and checksum, which is what ZIP
  // entries hold.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return Fail(ZipError::OutOfMemory, what);
  uint8_t spare = 0;
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(inSize);
  // zlib refuses a null output pointer, even when there is nothing to write.
  zs.next_out = out.empty() ? &spare : out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  if (rc != Z_STREAM_END && rc != Z_DATA_ERROR && zs.avail_out == 0 && zs.avail_in > 0) {
    // The output is full but the stream goes on: does it hold more data?
    zs.next_out = &spare;
    // One byte of room decides it: if a stream declared as 10 bytes makes an 11th, that byte lands
    // in spare and the entry is refused; if the stream had only its end mark left, spare stays
    // unused and rc becomes Z_STREAM_END.
    zs.avail_out = 1;
    rc = inflate(&zs, Z_FINISH);
    if (zs.avail_out == 0) {
      inflateEnd(&zs);
      return Fail(ZipError::Damaged, "more data than the declared size, " + what);
    }
  }
  const uLong produced = zs.total_out;
  inflateEnd(&zs);
  if (rc == Z_STREAM_END) {
    if (produced != out.size()) return Fail(ZipError::Damaged, "less data than the declared size, " + what);
    return true;
  }
  if (rc == Z_DATA_ERROR) return Fail(ZipError::Damaged, "bad compressed data, " + what);
  if (rc == Z_MEM_ERROR) return Fail(ZipError::OutOfMemory, what);
  return Fail(ZipError::Damaged, "compressed data end early, " + what);
}

// ---------------------------------------------------------------- writing

bool CZipArchive::Emit(const void* data, std::size_t n) {
  // After one failed write the output may end in the middle of a record, so nothing more is
  // appended, AddNewFile refuses further entries and Close discards the archive.
  if (m_writeFailed) return false;
  if (m_state == State::WritingFile) {
    m_file.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!m_file) m_writeFailed = true;
  } else {
    try {
      const auto* p = static_cast<const uint8_t*>(data);
      m_output.insert(m_output.end(), p, p + n);
    } catch (const std::bad_alloc&) {
      m_writeFailed = true;
    }
  }
  if (m_writeFailed) return false;
  m_written += n;
  return true;
}

bool CZipArchive::Deflate(const uint8_t* in, std::size_t inSize, int level, std::vector<uint8_t>& out) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Fail(ZipError::OutOfMemory);
  try {
    // deflateBound is the worst case, so Z_FINISH can complete in one call; the surplus is cut off
    // afterwards.
    out.resize(deflateBound(&zs, static_cast<uLong>(inSize)));
  } catch (const std::bad_alloc&) {
    deflateEnd(&zs);
    return Fail(ZipError::OutOfMemory);
  }
  uint8_t spare = 0;
  zs.next_in = const_cast<Bytef*>(inSize ? in : &spare);
  zs.avail_in = static_cast<uInt>(inSize);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return Fail(ZipError::OutOfMemory, "deflate");
  return true;
}

bool CZipArchive::AddNewFile(const CZipMemFile& data, std::string_view name, int level) {
  return AddNewFile(data.GetData(), data.GetLength(), name, level);
}

// The file is read completely before the archive is touched, so an unreadable file leaves the
// archive as it was.
bool CZipArchive::AddNewFileFromPath(const std::filesystem::path& file, std::string_view name,
                                     int level) {
  if (!IsOpen()) return Fail(ZipError::NotOpen);
  if (m_state == State::Reading) return Fail(ZipError::ReadOnly);
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(ZipError::FileOpen, file.string());
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return Fail(ZipError::FileRead, file.string());
  if (size >= kMaxOffset || size > std::numeric_limits<std::size_t>::max())
    return Fail(ZipError::TooLarge, file.string());
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return Fail(ZipError::OutOfMemory, file.string());
  }
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    return Fail(ZipError::FileRead, file.string());
  return AddNewFile(bytes.data(), bytes.size(), name, level);
}

// Checks, compression and encryption all finish before the first Emit, so a failure up to there
// writes nothing and the archive can go on. The CRC and the sizes are known by then, so the local
// header is final and needs no data descriptor.
bool CZipArchive::AddNewFile(const void* data, std::size_t size, std::string_view name, int level) {
  if (!IsOpen()) return Fail(ZipError::NotOpen);
  if (m_state == State::Reading) return Fail(ZipError::ReadOnly);
  if (m_writeFailed) return Fail(ZipError::FileWrite, "an earlier write failed");
  if (name.empty() || name.size() > kMaxField) return Fail(ZipError::InvalidArgument, "entry name");
  if (level < -1 || level > 9) return Fail(ZipError::InvalidArgument, "compression level");
  if (size > 0 && !data) return Fail(ZipError::InvalidArgument, "no data");
  if (m_entries.size() >= kMaxField) return Fail(ZipError::TooLarge, "too many entries");
  const std::string entryName(name);
  const std::string what = Quoted(entryName);
  if (size >= kMaxOffset - kEncryptionHeaderSize) return Fail(ZipError::TooLarge, what);
  const auto* bytes = static_cast<const uint8_t*>(data);

  uLong crc = crc32(0L, Z_NULL, 0);
  // Taken over the plain bytes, as ExtractToMemory checks it after decrypting and inflating.
  if (size) crc = crc32_z(crc, bytes, size);

  std::vector<uint8_t> body;  // encryption header and compressed data
  const bool encrypt = !m_password.empty();
  const std::size_t headerSize = encrypt ? kEncryptionHeaderSize : 0;
  uint16_t method = kMethodStored;
  uint16_t flags = 0;
  try {
    if (level != kStore) {
      std::vector<uint8_t> packed;
      if (!Deflate(bytes, size, level, packed)) return false;
      // Packed data are kept only when smaller. An empty entry would take 2 bytes packed against
      // 0, so it is stored.
      if (packed.size() < size) {
        method = kMethodDeflated;
        flags |= DeflateLevelFlags(level);
        // Keeps the front free for the encryption header, which is filled in below.
        body.resize(headerSize);
        body.insert(body.end(), packed.begin(), packed.end());
      }
    }
    if (method == kMethodStored) {
      body.resize(headerSize);
      body.insert(body.end(), bytes, bytes + size);
    }
  } catch (const std::bad_alloc&) {
    return Fail(ZipError::OutOfMemory, what);
  }
  if (encrypt) {
    // Eleven random bytes and the CRC's high byte as the password check.
    std::random_device random;
    for (std::size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i)
      body[i] = static_cast<uint8_t>(random());
    // ExtractToMemory expects the CRC byte here because the data descriptor flag is not set.
    body[kEncryptionHeaderSize - 1] = static_cast<uint8_t>(crc >> 24);
    TraditionalCipher cipher(m_password);
    // Header and data go through the cipher in one run: its keys change with each byte, so the
    // random bytes affect everything after them.
    cipher.Encrypt(body.data(), body.size());
    flags |= kFlagEncrypted;
  }
  if (IsNonAsciiUtf8(name)) flags |= kFlagUtf8Name;

  const uint64_t offset = m_written;
  const uint64_t after = offset + sizeof(LocalFileHeader) + name.size() + body.size();
  if (after > kMaxOffset) return Fail(ZipError::TooLarge, "archive above 4 GB, " + what);

  const DosStamp stamp = m_useFixedStamp ? m_fixedStamp : DosStampNow();
  LocalFileHeader lh{};
  lh.signature = kLocalHeaderSignature;
  lh.versionNeeded = kVersionNeeded;
  lh.flags = flags;
  lh.method = method;
  lh.modTime = stamp.time;
  lh.modDate = stamp.date;
  lh.crc32 = static_cast<uint32_t>(crc);
  // Counts the encryption header: 5 stored bytes with a password give 17 here and 5 below.
  lh.compressedSize = static_cast<uint32_t>(body.size());
  lh.uncompressedSize = static_cast<uint32_t>(size);
  lh.nameLength = static_cast<uint16_t>(name.size());
  lh.extraLength = 0;
  if (!Emit(&lh, sizeof lh) || !Emit(name.data(), name.size()) || !Emit(body.data(), body.size()))
    return Fail(ZipError::FileWrite, what);

  CZipFileHeader h;
  h.m_name = entryName;
  h.m_versionMadeBy = kVersionMadeBy;
  h.m_versionNeeded = kVersionNeeded;
  h.m_flags = flags;
  h.m_method = method;
  h.m_modTime = stamp.time;
  h.m_modDate = stamp.date;
  h.m_crc32 = lh.crc32;
  h.m_comprSize = lh.compressedSize;
  h.m_uncomprSize = lh.uncompressedSize;
  h.m_localHeaderOffset = static_cast<uint32_t>(offset);
  // Listed only after all three parts are written, so the central directory names no half-written
  // entry.
  m_entries.push_back(std::move(h));
  return Succeed();
}

bool CZipArchive::SetGlobalComment(std::string_view comment) {
  if (!IsOpen()) return Fail(ZipError::NotOpen);
  if (m_state == State::Reading) return Fail(ZipError::ReadOnly);
  if (comment.size() > kMaxField) return Fail(ZipError::InvalidArgument, "comment above 65535 bytes");
  // Only kept; Close writes it after the end record, so the last call counts.
  m_comment.assign(comment);
  return Succeed();
}

bool CZipArchive::WriteCentralDirectory() {
  const uint64_t cdOffset = m_written;
  std::vector<uint8_t> cd;
  for (const CZipFileHeader& h : m_entries) {
    // The zeroed fields say no extra field and no entry comment, so the name alone follows each
    // record.
    CentralFileHeader c{};
    c.signature = kCentralHeaderSignature;
    c.versionMadeBy = h.m_versionMadeBy;
    c.versionNeeded = h.m_versionNeeded;
    c.flags = h.m_flags;
    c.method = h.m_method;
    c.modTime = h.m_modTime;
    c.modDate = h.m_modDate;
    c.crc32 = h.m_crc32;
    c.compressedSize = h.m_comprSize;
    c.uncompressedSize = h.m_uncomprSize;
    c.nameLength = static_cast<uint16_t>(h.m_name.size());
    c.externalAttributes = h.m_externalAttributes;
    c.localHeaderOffset = h.m_localHeaderOffset;
    Append(cd, c);
    cd.insert(cd.end(), h.m_name.begin(), h.m_name.end());
  }
  if (cdOffset + cd.size() + sizeof(EndOfCentralDir) + m_comment.size() > kMaxOffset)
    return Fail(ZipError::TooLarge, "archive above 4 GB");
  EndOfCentralDir end{};
  end.signature = kEndOfCentralDirSignature;
  end.entriesOnDisk = end.entriesTotal = static_cast<uint16_t>(m_entries.size());
  end.centralDirSize = static_cast<uint32_t>(cd.size());
  end.centralDirOffset = static_cast<uint32_t>(cdOffset);
  end.commentLength = static_cast<uint16_t>(m_comment.size());
  Append(cd, end);
  cd.insert(cd.end(), m_comment.begin(), m_comment.end());
  if (!Emit(cd.data(), cd.size())) return Fail(ZipError::FileWrite, "central directory");
  return true;
}

// Ends every state: a reading or closed archive is only reset, a writing one first gets its
// central directory.
bool CZipArchive::Close() {
  bool ok = true;
  if (m_state == State::WritingFile || m_state == State::WritingMemory) {
    ok = WriteCentralDirectory();
    if (m_state == State::WritingFile) {
      // Buffered bytes may reach the disk only now, so flush and close are both tested.
      m_file.flush();
      if (!m_file) m_writeFailed = true;
      m_file.close();
      if (m_file.fail()) m_writeFailed = true;
      if (m_writeFailed || !ok) {
        // An incomplete archive must not be taken for a good one later.
        std::error_code ec;
        // Removed after closing, since Windows may refuse to delete a file that is still open.
        std::filesystem::remove(m_path, ec);
        // A failure in WriteCentralDirectory has set its own error, which stays.
        if (ok) Fail(ZipError::FileWrite, m_path.string());
        ok = false;
      }
    } else if (m_writeFailed) {
      m_output.clear();
      if (ok) Fail(ZipError::OutOfMemory);
      ok = false;
    }
  }
  Reset();
  if (!ok) return false;
  return Succeed();
}
