#pragma once
// The program's own path helpers on fixed buffers of kPathMax (260) wide
// characters. Each behaves as the shell path function of the same name, with
// the particulars noted. They live in a namespace because the shell library's
// header declares the same names (as macros and imports).
// Plain code apart from PathFileExists (see PathFileExists.h).
#include <cstddef>

namespace z4path {

constexpr size_t kPathMax = 260;

// Appends a backslash unless the path is empty or already ends with one.
// Returns the new end; NULL when the path has 259 or more characters.
wchar_t* PathAddBackslash(wchar_t* path);
// Adds the extension only when the path has none and the result stays below
// 260 characters; a NULL extension is refused.
bool PathAddExtension(wchar_t* path, const wchar_t* extension);
// Drops the leading backslashes of `more` (not those of a UNC path), then
// PathCombine into `path`.
bool PathAppend(wchar_t* path, const wchar_t* more);
// Removes "." components and resolves ".." against the previous component,
// never above a root. Empty result -> "\", a bare drive "X:" -> "X:\".
// NULL arguments: false (the Windows build also sets the last error to 87).
bool PathCanonicalize(wchar_t* out, const wchar_t* path);
// dir and file joined with one backslash and canonicalised; an absolute file
// part replaces dir, one starting with a single backslash goes to dir's root.
// At most 259 characters; NULL (and an empty out) when the result is longer.
wchar_t* PathCombine(wchar_t* out, const wchar_t* dir, const wchar_t* file);
// The last dot after the last blank or backslash; the end of the text when none.
wchar_t* PathFindExtension(const wchar_t* path);
// The text after the last backslash, slash or colon followed by a non-separator.
wchar_t* PathFindFileName(const wchar_t* path);

enum : unsigned {
  kGctInvalid = 0,
  kGctLfnChar = 1,
  kGctShortChar = 2,
  kGctWild = 4,
  kGctSeparator = 8,
};
unsigned PathGetCharType(wchar_t c);

bool PathIsRelative(const wchar_t* path);
bool PathIsRoot(const wchar_t* path);
bool PathIsUNC(const wchar_t* path);
// Encloses the path in double quotes when it holds a blank and the quoted text
// stays below 260 characters; true when it quoted.
bool PathQuoteSpaces(wchar_t* path);
// Removes one trailing backslash unless the path is a root; returns a pointer
// to the last character.
wchar_t* PathRemoveBackslash(wchar_t* path);
void PathRemoveBlanks(wchar_t* path);
void PathRemoveExtension(wchar_t* path);
// Cuts the last component; keeps the roots "X:\", "\" and "\\". True when
// something was removed.
bool PathRemoveFileSpec(wchar_t* path);
// Moves the file-name part to the start of the buffer.
void PathStripPath(wchar_t* path);
// Removes components until the path is a root; false when that never happens.
bool PathStripToRoot(wchar_t* path);

}  // namespace z4path
