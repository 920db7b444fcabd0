#pragma once
// Finds a sheet cell by kind, record offset and (optionally) program.
#include <cstddef>

#include "welddata/object/SchweissDaten.h"

inline int FindCell(const SchweissDaten& s, int kind, int offset, int program = -1) {
  const auto& cells = s.Cells();
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i].kind == kind && cells[i].offset == offset && (program < 0 || cells[i].Program() == program))
      return int(i);
  return -1;
}
