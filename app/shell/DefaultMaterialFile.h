#pragma once
// The default material list "Z4DefMat.Bin": nothing but 32-byte material
// descriptors one after the other. A missing file is created empty (an empty
// list); a damaged one brings up the file-error dialog.
#include <windows.h>

#include <memory>

#include "welddata/compute/Materials.h"

class CWnd;

namespace z4 {

// Reads the file; throws the file exception (a pointer the caller deletes)
// when it cannot be opened or read, or when its size is not a multiple of 32
// (generic kind, error number 64156). A missing file is created empty only
// when createMissing is set; otherwise it is a file-not-found error.
DefaultMaterialList ReadDefaultMaterialFile(LPCWSTR path, bool createMissing);

// The list, asking the user on every file error: retry, the backup file (which
// is read only when it exists, never created), or no list (null).
std::shared_ptr<const DefaultMaterialList> LoadDefaultMaterialFile(LPCWSTR path, CWnd* parent);

}  // namespace z4
