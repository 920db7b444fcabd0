#pragma once
// Machines as items: a machine item with its groups, parts and lists built
// from an image, and the image built back from the items.
#include <cstdint>

#include "workspace/model/WorkspaceModel.h"

// The new machine item, inserted under parent after the given item;
// kTreeItemNone when it could not be inserted.
uint32_t UpdateDeviceFromImage(CWorkspaceModel& model, const uint8_t* image, uint32_t parent, uint32_t type,
                               uint32_t machineFlags, uint32_t partFlags, uint32_t measureFlags,
                               uint32_t alarmFlags, uint32_t after);

// The machine's image (zeroed first) from its record and parts, on what the
// machine item was built from when it was built from an image (its
// identification, extension block and the directory bytes the record does
// not give); false for a machine or part that is not current, unless
// evenNotCurrent (pool files).
bool BuildDeviceImage(CWorkspaceModel& model, uint32_t item, uint8_t* image, uint32_t msCounter = 0,
                      bool evenNotCurrent = false);
