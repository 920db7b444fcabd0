#pragma once
// Where a part copied into a group lands: the lowest free part number of
// the run of numbers that begins at the group's first part, right after
// that run. Plain code.
#include <cstdint>

#include "workspace/model/WorkspaceModel.h"

// The insert-after position for a new item below parent that is to follow
// `after` (parent itself: the end). For a part record the search for a free
// number starts after that position (at the first child for the end); the
// record's index gets the number found, or 0 when the first candidate is no
// part. Other items go to the start position.
uint32_t NextFreePartSlot(const CWorkspaceModel& model, uint32_t parent, uint32_t after, PartRecord* record);
