#pragma once
// The gas files and the older alarm and measurement files, as bytes: the
// default gas block, the gas table of 9-byte entries, and the sequences of
// alarm blocks or measure lists that older versions kept per machine.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/files/FileResult.h"
#include "workspace/model/WorkspaceModel.h"

// The default gas block of an 80-byte file. An empty file (or none) leaves
// the built-in gases without an error (*replaced false); a block whose first
// gas name does not end in "9Ar" is refused, because the machines' settings
// pages are recognised by that name.
FileResult ParseDefaultGasFile(const uint8_t* data, size_t size, DefaultGasBlock& block, bool* replaced);

// Adds the table's entries as user gases (a multiple of 9 bytes).
FileResult ReadGasTable(CWorkspaceModel& model, const uint8_t* data, size_t size);
// The table's bytes: every gas item, the defaults too; empty when none.
std::vector<uint8_t> WriteGasTable(const CWorkspaceModel& model);

enum class LegacyKind { kAlarms, kMeasures };

struct LegacyResult {
  FileResult file;
  // The blocks whose machine is not in the device pool, as they were in the
  // file: what the file must keep (empty: it can go).
  std::vector<uint8_t> left;
  size_t taken = 0;
};

// Appends each block to the list of the pool machine of its name. A block
// that runs past the end fails the read, and every entry it appended so far
// is taken back.
LegacyResult ReadLegacyFile(CWorkspaceModel& model, const uint8_t* data, size_t size, LegacyKind kind);
