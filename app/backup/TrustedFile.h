#pragma once
// Whether a file that steers the LocalSystem service may be changed only by
// administrators and the system: its owner and every grant of its access
// list that allows writing, appending, deleting or changing its owner or
// permissions.
#include <string>

// The service's own account counts among them: what it may write it could
// also ask for itself.
enum class FileTrust {
  kOnlyAdministrators,
  kChangedByOthers,  // *who: the first other account that may change it
  kUnreadable,       // *who: the error text of reading its permissions
};
FileTrust WhoMayChange(const std::wstring& path, std::wstring* who);
