// The program's own path helpers, from tables of cases.
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "foundation/paths/PathHelpers.h"

using namespace z4path;

namespace {

// Runs the z4path helpers over tables of input and expected text, creating no files. Helpers that
// edit a path in place work on a Buffer, which gives them kPathMax characters to grow into; those
// that only look at a path get the literal. N narrows wide text for comparison and messages, which
// suits the ASCII tables. The length cases rely on kPathMax being 260 with the terminator, so 259
// characters is the longest path.
std::string N(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Input longer than kPathMax - 1 is cut, and the zero fill keeps the text terminated in any case.
struct Buffer {
  wchar_t text[kPathMax];
  explicit Buffer(const wchar_t* s) {
    std::wmemset(text, 0, kPathMax);
    std::wcsncpy(text, s, kPathMax - 1);
  }
  std::wstring str() const { return text; }
};

}  // namespace

// A file part with a leading backslash keeps only the root of the folder, "C:\" or "\\srv\share".
// One with its own drive or server replaces the folder altogether.
TEST(PathHelpers, Combine) {
  struct Case {
    const wchar_t* dir;
    const wchar_t* file;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\A\\B", L"..\\C", L"C:\\A\\C"},
      {L"C:\\A", L"\\X", L"C:\\X"},
      {L"C:\\A", L"B.txt", L"C:\\A\\B.txt"},
      {L"C:\\A\\", L"B", L"C:\\A\\B"},
      {L"C:\\A", L"D:\\Z", L"D:\\Z"},
      {L"C:\\A", L"\\\\srv\\share\\f", L"\\\\srv\\share\\f"},
      {L"\\\\srv\\share\\dir", L"\\x", L"\\\\srv\\share\\x"},
      {L"C:\\A", L".\\B\\.\\C", L"C:\\A\\B\\C"},
      {L"C:\\A", L"..\\..\\..\\B", L"C:\\B"},  // never above the root
      {L"C:\\A", L"", L"C:\\A"},
      {L"", L"B", L"B"},
      {L"C:", L"", L"C:\\"},
  };
  for (const Case& c : cases) {
    wchar_t out[kPathMax];
    ASSERT_NE(PathCombine(out, c.dir, c.file), nullptr) << N(c.dir) << " + " << N(c.file);
    EXPECT_EQ(N(out), N(c.expected)) << N(c.dir) << " + " << N(c.file);
  }
  wchar_t out[kPathMax];
  // 3 + 250 characters, a backslash and the 12 of the file name make 266, over the limit of 259.
  // The call then returns null and leaves an empty string instead of a cut path.
  std::wstring longDir = L"C:\\" + std::wstring(250, L'd');
  EXPECT_EQ(PathCombine(out, longDir.c_str(), L"filename.ext"), nullptr);
  EXPECT_EQ(out[0], 0);
}

// In the first row "." is dropped and ".." takes "B" with it, leaving "C:\A\C". At a root ".." has
// nothing to remove. An empty path becomes "\", and a trailing backslash is kept.
TEST(PathHelpers, Canonicalize) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"C:\\A\\.\\B\\..\\C", L"C:\\A\\C"}, {L"", L"\\"},          {L"C:", L"C:\\"},
      {L"C:\\..", L"C:\\"},                 {L"\\\\..", L"\\\\"},   {L"\\A\\..", L"\\"},
      {L"A\\B\\..", L"A"},                  {L"C:\\A\\", L"C:\\A\\"},
  };
  for (const Case& c : cases) {
    wchar_t out[kPathMax];
    ASSERT_TRUE(PathCanonicalize(out, c.in)) << N(c.in);
    EXPECT_EQ(N(out), N(c.out)) << N(c.in);
  }
  wchar_t out[kPathMax];
  EXPECT_FALSE(PathCanonicalize(nullptr, L"C:\\"));
  EXPECT_FALSE(PathCanonicalize(out, nullptr));
}

TEST(PathHelpers, BackslashesAndExtensions) {
  Buffer b(L"C:\\A");
  wchar_t* end = PathAddBackslash(b.text);
  EXPECT_EQ(b.str(), L"C:\\A\\");
  // The result points at the terminator: four characters plus the backslash put it at index 5. The
  // second call adds nothing and returns the same place.
  EXPECT_EQ(end, b.text + 5);
  EXPECT_EQ(PathAddBackslash(b.text), b.text + 5);  // already ends with one
  // An empty path stays empty; a backslash would turn it into the root.
  Buffer empty(L"");
  EXPECT_EQ(PathAddBackslash(empty.text), empty.text);
  EXPECT_EQ(empty.str(), L"");
  // 259 characters and the terminator fill the buffer, so there is no room; 258 leave space for
  // exactly one backslash.
  Buffer full(std::wstring(259, L'x').c_str());
  EXPECT_EQ(PathAddBackslash(full.text), nullptr);
  Buffer almost(std::wstring(258, L'x').c_str());
  EXPECT_NE(PathAddBackslash(almost.text), nullptr);

  struct RemoveCase {
    const wchar_t* in;
    const wchar_t* out;
  } removes[] = {{L"C:\\A\\", L"C:\\A"}, {L"C:\\", L"C:\\"}, {L"\\", L"\\"}, {L"A", L"A"}};
  // The backslash of a root stays, since "C:" without it means the current folder of the drive.
  for (const RemoveCase& c : removes) {
    Buffer r(c.in);
    PathRemoveBackslash(r.text);
    EXPECT_EQ(N(r.str()), N(c.out));
  }

  // The dot in "dir.x" belongs to a folder, so the name still counts as having no extension.
  Buffer e(L"C:\\dir.x\\name");
  EXPECT_TRUE(PathAddExtension(e.text, L".bin"));
  EXPECT_EQ(e.str(), L"C:\\dir.x\\name.bin");
  EXPECT_FALSE(PathAddExtension(e.text, L".zip"));  // has one already
  EXPECT_FALSE(PathAddExtension(e.text, nullptr));
  // 256 + 4 characters make 260, one more than fits.
  Buffer longName(std::wstring(256, L'n').c_str());
  EXPECT_FALSE(PathAddExtension(longName.text, L".bin"));

  struct ExtCase {
    const wchar_t* in;
    const wchar_t* ext;
  } exts[] = {{L"a.txt", L".txt"}, {L"a.b.c", L".c"}, {L"dir.x\\name", L""},
              {L"name.x y", L""},  {L"name", L""},    {L".hidden", L".hidden"}};
  // A blank after the dot rules out an extension, as in "name.x y". Without one the result is an
  // empty string, not null.
  for (const ExtCase& c : exts) EXPECT_EQ(N(PathFindExtension(c.in)), N(c.ext)) << N(c.in);

  // Only the last extension goes; ".tar" stays.
  Buffer cut(L"C:\\A\\file.tar.gz");
  PathRemoveExtension(cut.text);
  EXPECT_EQ(cut.str(), L"C:\\A\\file.tar");
}

TEST(PathHelpers, FileNamesAndPatterns) {
  struct NameCase {
    const wchar_t* in;
    const wchar_t* name;
  } names[] = {{L"C:\\A\\b.txt", L"b.txt"}, {L"C:\\A\\", L"A\\"}, {L"C:b", L"b"},
               {L"a/b", L"b"},             {L"plain", L"plain"}, {L"C:\\", L"C:\\"}};
  // A trailing backslash does not begin a new name, so "C:\A\" yields "A\".
  for (const NameCase& c : names) EXPECT_EQ(N(PathFindFileName(c.in)), N(c.name)) << N(c.in);

  struct RemoveCase {
    const wchar_t* in;
    bool removed;
    const wchar_t* out;
  } removals[] = {
      {L"C:\\", false, L"C:\\"},          {L"C:\\A", true, L"C:\\"},
      {L"C:\\A\\B", true, L"C:\\A"},      {L"\\", false, L"\\"},
      {L"\\\\", false, L"\\\\"},          {L"\\A", true, L"\\"},
      {L"\\\\srv\\share", true, L"\\\\srv"}, {L"\\\\srv", true, L"\\\\"},
      {L"name", true, L""},               {L"", false, L""},
  };
  // The result tells whether anything was removed, so repeated calls climb from "C:\A\B" to "C:\A"
  // to "C:\" and then report false.
  for (const RemoveCase& c : removals) {
    Buffer b(c.in);
    EXPECT_EQ(PathRemoveFileSpec(b.text), c.removed) << N(c.in);
    EXPECT_EQ(N(b.str()), N(c.out)) << N(c.in);
  }

  Buffer strip(L"C:\\A\\B\\file.bin");
  PathStripPath(strip.text);
  EXPECT_EQ(strip.str(), L"file.bin");

  struct RootCase {
    const wchar_t* in;
    bool ok;
    const wchar_t* out;
  } roots[] = {{L"C:\\A\\B", true, L"C:\\"},
               {L"\\\\srv\\share\\a\\b", true, L"\\\\srv\\share"},
               {L"\\A\\B", true, L"\\"},
               {L"rel\\dir", false, L""}};
  for (const RootCase& c : roots) {
    Buffer b(c.in);
    EXPECT_EQ(PathStripToRoot(b.text), c.ok) << N(c.in);
    // The text is compared only on success; for a path without a root the table's out column is
    // not used.
    if (c.ok) EXPECT_EQ(N(b.str()), N(c.out)) << N(c.in);
  }
}

// "C:" is neither relative nor a root. A UNC path is a root as long as it names no more than
// server and share.
TEST(PathHelpers, Predicates) {
  struct Case {
    const wchar_t* path;
    bool relative, root, unc;
  } cases[] = {
      {L"", true, false, false},
      {L"a\\b", true, false, false},
      {L"C:\\", false, true, false},
      {L"C:\\A", false, false, false},
      {L"C:", false, false, false},
      {L"\\", false, true, false},
      {L"\\\\", false, true, true},
      {L"\\\\srv", false, true, true},
      {L"\\\\srv\\share", false, true, true},
      {L"\\\\srv\\share\\x", false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathIsRelative(c.path), c.relative) << N(c.path);
    EXPECT_EQ(PathIsRoot(c.path), c.root) << N(c.path);
    EXPECT_EQ(PathIsUNC(c.path), c.unc) << N(c.path);
  }
}

// The types are bits: 1 for long names, 2 for short names, 4 for wildcards, 8 for separators, 0
// for characters not allowed. A letter is 1 + 2 = 3, a blank only 1.
TEST(PathHelpers, CharTypesBlanksQuotesAppend) {
  struct Case {
    wchar_t c;
    unsigned type;
  } cases[] = {{L' ', 1}, {L',', 1}, {L';', 1}, {L'"', 0}, {L'/', 0}, {L'<', 0}, {L'>', 0},
               {L'|', 0}, {L'*', 4}, {L'?', 4}, {L':', 8}, {L'\\', 8}, {L'a', 3}, {L'.', 3},
               {L'\t', 0}, {wchar_t(0xE4), 3}};
  for (const Case& c : cases) EXPECT_EQ(PathGetCharType(c.c), c.type) << int(c.c);

  Buffer blanks(L"   a b  ");
  PathRemoveBlanks(blanks.text);
  EXPECT_EQ(blanks.str(), L"a b");

  Buffer q(L"C:\\Program Files\\x.exe");
  EXPECT_TRUE(PathQuoteSpaces(q.text));
  EXPECT_EQ(q.str(), L"\"C:\\Program Files\\x.exe\"");
  Buffer noBlank(L"C:\\x.exe");
  // False also means that there was nothing to quote, not only that the quotes would not fit.
  EXPECT_FALSE(PathQuoteSpaces(noBlank.text));
  Buffer longBlank((std::wstring(200, L'a') + L" " + std::wstring(57, L'b')).c_str());
  EXPECT_FALSE(PathQuoteSpaces(longBlank.text));  // 258 + 2 quotes would not fit

  // Unlike PathCombine, where "\X" goes to the root, PathAppend drops the leading backslash and
  // stays below the folder.
  Buffer a(L"C:\\A");
  EXPECT_TRUE(PathAppend(a.text, L"\\B\\C"));
  EXPECT_EQ(a.str(), L"C:\\A\\B\\C");
  Buffer u(L"C:\\A");
  EXPECT_TRUE(PathAppend(u.text, L"\\\\srv\\share"));  // a UNC part stays absolute
  EXPECT_EQ(u.str(), L"\\\\srv\\share");
}
