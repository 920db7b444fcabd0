// A command-line front end of the ZIP kit, for the checks against Info-ZIP
// and Python and for the benchmark script.
//   ziptool create ARCHIVE [-P password] [-z commentfile] [-l level] NAME=FILE...
//   ziptool list ARCHIVE
//   ziptool extract ARCHIVE INDEX OUTFILE [-P password] [-m maxsize]
//   ziptool comment ARCHIVE OUTFILE
// Errors: "error N: text" on stderr and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/zip/ZipArchive.h"

namespace {

// Takes number and text from the archive object itself, so the call has to come while that object
// still exists. The returned 1 is passed up as the exit status.
int Failed(const CZipArchive& zip) {
  std::fprintf(stderr, "error %d: %s\n", static_cast<int>(zip.GetLastError()),
               zip.GetLastErrorText().c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr, "usage: ziptool create|list|extract|comment ARCHIVE ...\n");
  return 2;
}

// Binary mode keeps line ends as they are. An empty file is a success with an empty text; only a
// failed open returns false.
bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A size of 0 still creates or empties the file, as for an archive with no comment.
bool WriteAll(const std::string& path, const void* data, std::size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

// Arguments are worked off from left to right, so an option acts from its place on: "-l 9 a=x -l 1
// b=y" adds a at level 9 and b at level 1.
int Create(const std::string& archive, const std::vector<std::string>& args) {
  CZipArchive zip;
  if (!zip.Open(archive, CZipArchive::zipCreate)) return Failed(zip);
  int level = CZipArchive::kDefaultLevel;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option standing last has no value; it falls through to the NAME=FILE branch and, having
    // no '=', ends in the usage text.
    if ((a == "-P" || a == "-z" || a == "-l") && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (a == "-P") {
        zip.SetPassword(v);
      } else if (a == "-l") {
        level = std::atoi(v.c_str());
      } else {
        std::string comment;
        if (!ReadAll(v, comment)) return std::fprintf(stderr, "cannot read %s\n", v.c_str()), 1;
        if (!zip.SetGlobalComment(comment)) return Failed(zip);
      }
      continue;
    }
    // The first '=' splits the argument, so a path may hold more of them but a name may not:
    // "a=b=c" stores file "b=c" as "a".
    std::size_t eq = a.find('=');
    if (eq == std::string::npos) return Usage();
    if (!zip.AddNewFileFromPath(a.substr(eq + 1), a.substr(0, eq), level)) return Failed(zip);
  }
  // Closed explicitly because its result decides the exit status.
  return zip.Close() ? 0 : Failed(zip);
}

int List(const std::string& archive) {
  CZipArchive zip;
  if (!zip.Open(archive, CZipArchive::zipOpenReadOnly)) return Failed(zip);
  std::printf("prefix %u\n", zip.GetPrefixSize());
  for (std::size_t i = 0; i < zip.GetCount(); ++i) {
    CZipFileHeader h;
    if (!zip.GetFileInfo(i, h)) return Failed(zip);
    // Tabs keep a name with spaces in one field for the scripts that split the line.
    std::printf("%zu\t%s\t%u\t%u\t%u\t%08x\t%u\t%d\n", i, h.m_name.c_str(), h.m_method, h.m_comprSize,
                h.m_uncomprSize, h.m_crc32, h.m_flags, h.IsEncrypted() ? 1 : 0);
  }
  return 0;
}

int Extract(const std::string& archive, const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  CZipArchive zip;
  // 64 x 1048576 = 67108864 bytes unless -m gives another bound.
  std::size_t maxSize = 64u << 20;
  // Options come in pairs behind INDEX and OUTFILE; testing i + 1 keeps the value inside the list.
  for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
    if (args[i] == "-P") zip.SetPassword(args[i + 1]);
    else if (args[i] == "-m") maxSize = std::strtoul(args[i + 1].c_str(), nullptr, 10);
    else return Usage();
  }
  if (!zip.Open(archive, CZipArchive::zipOpenReadOnly)) return Failed(zip);
  std::vector<uint8_t> data;
  if (!zip.ExtractToMemory(std::strtoul(args[0].c_str(), nullptr, 10), data, maxSize))
    return Failed(zip);
  return WriteAll(args[1], data.data(), data.size()) ? 0 : 1;
}

int Comment(const std::string& archive, const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  CZipArchive zip;
  if (!zip.Open(archive, CZipArchive::zipOpenReadOnly)) return Failed(zip);
  const std::string& c = zip.GetGlobalComment();
  // Written by size, so a zero byte within the comment does not end it.
  return WriteAll(args[0], c.data(), c.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // With at least three arguments, argv + 3 is at most the end of the array, and args may be
  // empty.
  if (argc < 3) return Usage();
  const std::string command = argv[1], archive = argv[2];
  std::vector<std::string> args(argv + 3, argv + argc);
  if (command == "create") return Create(archive, args);
  if (command == "list") return List(archive);
  if (command == "extract") return Extract(archive, args);
  if (command == "comment") return Comment(archive, args);
  return Usage();
}
