#pragma once
// What decides a cell's measured width, as one 64-bit key of the width cache:
// the field kind and, by kind, its parameter word, caption word and record
// offset, each in a field of its own so that different texts never share a
// key; the indent in the low 16 bits. 0 means the width is not cached.
#include <cstdint>

#include "welddata/sheet/DispRect.h"

// valueOfKind49: for field kind 49, the program's computed value shown by
// field kind 41 plus 256 times its start-parameter value; unused otherwise.
uint64_t CellWidthKey(const DispRect& cell, uint32_t valueOfKind49 = 0);
