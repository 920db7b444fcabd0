#pragma once
// The gas list and the material list under their top items: gases by code
// with aliases under the gas of the same code, materials by name.
#include <cstdint>
#include <vector>

#include "workspace/model/WorkspaceModel.h"

// The parent a new gas entry gets, or kTreeItemNone when it is there already.
uint32_t FindGasParent(const CWorkspaceModel& model, const GasEntry& entry);
bool AddGasItem(CWorkspaceModel& model, const GasEntry& entry, bool isDefault);
// The nine gases of the block, in order, as default gases (the ninth: code 0xFF).
void AddDefaultGases(CWorkspaceModel& model, const DefaultGasBlock& block);
// Entries of a gas array (u32 byte count, then 9-byte entries) as user gases.
bool AddGasesFromArray(CWorkspaceModel& model, const uint8_t* array, size_t size);
// Every gas below the gas top item in pre-order, with the shown gas's
// edits: u32 byte count then the entries; empty when there is none.
std::vector<uint8_t> BuildGasArray(const CWorkspaceModel& model);

bool AddMaterialItem(CWorkspaceModel& model, const MaterialDescriptor& descriptor, uint32_t extraFlags);
void AddDefaultMaterials(CWorkspaceModel& model, const MaterialDescriptor* list, size_t count);
