#pragma once
// The rights file on disk: read whole (refusing what no rights file can be)
// and written through a temporary file that then takes its place, so that a
// reader never sees half a file and the file keeps its permissions.
#include <cstdint>
#include <vector>

#include "classlib/core/ClassLib.h"

bool ReadStoredRights(const CString& path, std::vector<uint8_t>& bytes);
bool WriteStoredRights(const CString& path, const std::vector<uint8_t>& bytes);
