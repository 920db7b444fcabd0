/*
 * Examines and edits backslash-separated paths in the caller's buffers; no size is passed, so
 * functions that lengthen or build a path rely on room for kPathMax characters. PathCombine is the
 * centre: it joins the parts in a string of its own, checks the length and has PathCanonicalize
 * tidy the result. PathAppend goes through it, and for a file part that starts at the root it
 * calls PathStripToRoot, which repeats PathRemoveFileSpec until PathIsRoot holds. Nothing here
 * touches the disk.
 */
#include "foundation/paths/PathHelpers.h"

#include <cwchar>
#include <string>
#include <vector>

#ifdef _WIN32
// The one Windows service this file needs; declared here so that the path
// code stays free of the Windows headers and builds natively.
extern "C" __declspec(dllimport) void __stdcall SetLastError(unsigned long code);
#endif

namespace z4path {

namespace {

void ReportBadArgument() {
#ifdef _WIN32
  SetLastError(87);
#endif
}

bool Copy(wchar_t* out, const std::wstring& text) {
  // 259 characters are the most that fit with the terminator; longer text leaves an empty string,
  // not a cut path.
  if (text.size() >= kPathMax) {
    out[0] = 0;
    return false;
  }
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Any first character passes, not only a letter; testing p[0] first keeps an empty string from
// being read past its end.
bool HasDrive(const wchar_t* p) { return p[0] && p[1] == L':'; }

}  // namespace

wchar_t* PathAddBackslash(wchar_t* path) {
  size_t len = std::wcslen(path);
  // A path of 258 characters can still grow to 259; one of 259 is refused even if it already ends
  // with a backslash.
  if (len >= kPathMax - 1) return nullptr;
  if (len && path[len - 1] != L'\\') {
    path[len++] = L'\\';
    path[len] = 0;
  }
  return path + len;
}

bool PathAddExtension(wchar_t* path, const wchar_t* extension) {
  if (!path || !extension) return false;
  // PathFindExtension points at the terminator when there is no extension, so any other character
  // there means one exists, even a lone final dot.
  if (*PathFindExtension(path)) return false;
  size_t len = std::wcslen(path), extLen = std::wcslen(extension);
  if (len + extLen >= kPathMax) return false;
  std::wmemcpy(path + len, extension, extLen + 1);
  return true;
}

bool PathAppend(wchar_t* path, const wchar_t* more) {
  if (!path || !more) return false;
  // PathCombine would take a leading backslash as a jump to the root: "C:\a" with "\b" must give
  // "C:\a\b", not "C:\b".
  if (!PathIsUNC(more))
    while (*more == L'\\') ++more;
  // One buffer is both input and output, which works because PathCombine copies before it writes.
  // A result that is too long leaves path empty, not unchanged.
  return PathCombine(path, path, more) != nullptr;
}

bool PathCanonicalize(wchar_t* out, const wchar_t* path) {
  if (!out || !path) {
    ReportBadArgument();
    return false;
  }
  // The root is kept apart from the components, so ".." has nothing to remove once they run out.
  // "C:\a\.\b\..\c" pushes a and b, drops b, pushes c and gives "C:\a\c".
  std::wstring root;
  const wchar_t* rest = path;
  if (path[0] == L'\\' && path[1] == L'\\') {
    root = L"\\\\";
    rest = path + 2;
  } else if (path[0] == L'\\') {
    root = L"\\";
    rest = path + 1;
  } else if (HasDrive(path)) {
    root.assign(path, 2);
    rest = path + 2;
    if (*rest == L'\\') {
      root += L'\\';
      ++rest;
    }
  }
  std::vector<std::wstring> parts;
  bool trailingSlash = false;
  while (*rest) {
    const wchar_t* end = rest;
    while (*end && *end != L'\\') ++end;
    std::wstring part(rest, end);
    // Set anew for each component, so only the last one decides: true for "a\", false for "a\b".
    trailingSlash = *end == L'\\' && end[1] == 0;
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != L"." && !part.empty()) {
      parts.push_back(part);
    }
    rest = *end ? end + 1 : end;
  }
  std::wstring result = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += L'\\';
    result += parts[i];
  }
  // Without components the root already has whatever backslash it needs.
  if (trailingSlash && !parts.empty()) result += L'\\';
  if (result.empty()) result = L"\\";
  if (result.size() == 2 && result[1] == L':') result += L'\\';
  return Copy(out, result);
}

wchar_t* PathCombine(wchar_t* out, const wchar_t* dir, const wchar_t* file) {
  if (!out) return nullptr;
  if (!dir && !file) {
    out[0] = 0;
    return nullptr;
  }
  std::wstring joined;
  if (file && *file && (PathIsUNC(file) || HasDrive(file))) {
    joined = file;
  } else if (file && file[0] == L'\\') {
    // A copy, because PathStripToRoot cuts its argument and dir must stay as it is. A dir without
    // a root leaves this empty, and file then stands alone.
    wchar_t root[kPathMax] = {};
    if (dir && std::wcslen(dir) < kPathMax) {
      std::wmemcpy(root, dir, std::wcslen(dir) + 1);
      if (!PathStripToRoot(root)) root[0] = 0;
    }
    joined = root;
    // file brings its own backslash: "C:\" and "\x" give "C:\x".
    if (!joined.empty() && joined.back() == L'\\') joined.pop_back();
    joined += file;
  } else if (!dir || !*dir) {
    joined = file ? file : L"";
  } else {
    joined = dir;
    if (file && *file) {
      if (joined.back() != L'\\') joined += L'\\';
      joined += file;
    }
  }
  // Measured before canonicalising, so a long text is refused even when ".." would have shortened
  // it.
  if (joined.size() >= kPathMax) {
    out[0] = 0;
    return nullptr;
  }
  wchar_t canonical[kPathMax];
  if (!PathCanonicalize(canonical, joined.c_str())) {
    out[0] = 0;
    return nullptr;
  }
  std::wmemcpy(out, canonical, std::wcslen(canonical) + 1);
  return out;
}

// A blank or backslash forgets the dot seen before it, so "C:\x.y\file" has no extension.
// Returning the terminator then lets PathRemoveExtension write there without a special case.
wchar_t* PathFindExtension(const wchar_t* path) {
  if (!path) return nullptr;
  const wchar_t* dot = nullptr;
  const wchar_t* p = path;
  for (; *p; ++p) {
    if (*p == L' ' || *p == L'\\')
      dot = nullptr;
    else if (*p == L'.')
      dot = p;
  }
  return const_cast<wchar_t*>(dot ? dot : p);
}

wchar_t* PathFindFileName(const wchar_t* path) {
  if (!path) return nullptr;
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p) {
    // A separator at the end starts no new name, so "C:\dir\" yields "dir\" and not an empty text.
    if ((*p == L'\\' || *p == L'/' || *p == L':') && p[1] && p[1] != L'\\' && p[1] != L'/')
      name = p + 1;
  }
  return const_cast<wchar_t*>(name);
}

unsigned PathGetCharType(wchar_t c) {
  switch (c) {
    case L' ':
    case L',':
    case L';':
      return kGctLfnChar;
    case L'"':
    case L'/':
    case L'<':
    case L'>':
    case L'|':
      return kGctInvalid;
    case L'*':
    case L'?':
      return kGctWild;
    case L':':
    case L'\\':
      return kGctSeparator;
    default:
      return c < 32 ? kGctInvalid : (kGctLfnChar | kGctShortChar);
  }
}

bool PathIsRelative(const wchar_t* path) {
  if (!path || !*path) return true;
  // A drive alone is enough: "C:name" counts as not relative.
  return !(path[0] == L'\\' || HasDrive(path));
}

bool PathIsRoot(const wchar_t* path) {
  if (!path || !*path) return false;
  if (path[0] == L'\\') {
    if (!path[1]) return true;
    if (path[1] != L'\\') return false;
    // \\server or \\server\share, with no further backslash.
    int slashes = 0;
    for (const wchar_t* p = path + 2; *p; ++p)
      if (*p == L'\\' && ++slashes > 1) return false;
    return true;
  }
  // "C:\" is a root, "C:" is not.
  return HasDrive(path) && path[2] == L'\\' && path[3] == 0;
}

bool PathIsUNC(const wchar_t* path) { return path && path[0] == L'\\' && path[1] == L'\\'; }

bool PathQuoteSpaces(wchar_t* path) {
  if (!path || !std::wcschr(path, L' ')) return false;
  size_t len = std::wcslen(path);
  // The longest path accepted has 257 characters: two quotes and the terminator fill the 260.
  if (len + 2 >= kPathMax) return false;
  std::wmemmove(path + 1, path, len);
  path[0] = L'"';
  path[len + 1] = L'"';
  path[len + 2] = 0;
  return true;
}

wchar_t* PathRemoveBackslash(wchar_t* path) {
  if (!path) return nullptr;
  size_t len = std::wcslen(path);
  if (!len) return path;
  wchar_t* last = path + len - 1;
  if (*last == L'\\' && !PathIsRoot(path)) *last = 0;
  // After a removal this points at the new terminator, where the backslash stood.
  return last;
}

void PathRemoveBlanks(wchar_t* path) {
  if (!path) return;
  wchar_t* start = path;
  while (*start == L' ') ++start;
  // The length is taken after the leading blanks, so a path of blanks only ends up empty.
  size_t len = std::wcslen(start);
  while (len && start[len - 1] == L' ') --len;
  std::wmemmove(path, start, len);
  path[len] = 0;
}

void PathRemoveExtension(wchar_t* path) {
  if (path) *PathFindExtension(path) = 0;
}

bool PathRemoveFileSpec(wchar_t* path) {
  if (!path || !*path) return false;
  size_t len = std::wcslen(path);
  // The roots that stay as they are.
  if ((len == 1 && path[0] == L'\\') || (len == 2 && PathIsUNC(path)) ||
      (len == 3 && HasDrive(path) && path[2] == L'\\'))
    return false;
  // A cut equal to len stands for "no backslash found".
  size_t cut = len;
  for (size_t i = len; i-- > 0;)
    if (path[i] == L'\\') {
      cut = i;
      break;
    }
  size_t keep;
  if (cut == len) {
    keep = HasDrive(path) ? 2 : 0;  // "C:name" keeps "C:", "name" becomes empty
  } else if (cut == 0) {
    keep = 1;  // "\name" keeps "\"
  } else if (cut == 1 && path[0] == L'\\') {
    keep = 2;  // "\\server" keeps "\\"
  } else if (cut == 2 && HasDrive(path)) {
    keep = 3;  // "C:\name" keeps "C:\"
  } else {
    keep = cut;
  }
  // Nothing would go, as with "C:"; the false also ends the loop in PathStripToRoot.
  if (keep >= len) return false;
  path[keep] = 0;
  return true;
}

void PathStripPath(wchar_t* path) {
  if (!path) return;
  wchar_t* name = PathFindFileName(path);
  if (name != path) std::wmemmove(path, name, std::wcslen(name) + 1);
}

bool PathStripToRoot(wchar_t* path) {
  if (!path) return false;
  // Every successful cut shortens the path, so the loop ends: "C:\a\b", "C:\a", "C:\". On failure
  // the path has already been cut; "name" ends up empty.
  while (!PathIsRoot(path))
    if (!PathRemoveFileSpec(path)) return false;
  return true;
}

}  // namespace z4path
