#pragma once
// The value signature of a cell (state bits 0-25): a number that changes
// whenever the value the cell shows changes, so that after an edit only the
// cells whose signature or state changed are drawn again.
#include <cstdint>
#include <string>

#include "welddata/sheet/DispRect.h"

// kind: the record kind; shownText: the cell's text, for the computed
// values that are signed by what they show. -1 for a field kind that has no
// signature (such a cell never counts as changed).
int64_t CellValueSignature(const DispRect& cell, int kind, const uint8_t* record, const std::wstring& shownText);

// Computes the cell's new state word from its signature and its state bits
// (26-30, already current); true when it differs from the stored word.
bool UpdateCellStateWord(DispRect& cell, uint32_t stateBits, int64_t signature);
