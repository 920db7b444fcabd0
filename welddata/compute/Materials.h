#pragma once
// The material sources the computations read: the built-in material table
// (count byte, then 256-byte entries) and the default material list, and the
// conversions between a record and a material.
#include <memory>
#include <vector>

#include "welddata/record/WeldRecord.h"

constexpr int kMaterialEntrySize = 256;
constexpr int kBuiltinMaterialCount = 12;
constexpr int kMaterialNotFound = 127;

// Curve offsets inside a table entry (16 bytes each).
namespace Curve {
constexpr int Slope = 64, Voltage = 80, Current = 96, BaseTime = 112, PulseTime = 128,
              BaseCurrent = 144, PulseCurrent = 160;
}

// The built-in table: 1 + 12 x 256 bytes.
const uint8_t* BuiltinMaterialTable();

// The process-wide table; tests may install their own (null restores the
// built-in one). The table is constant while installed.
void SetMaterialTable(const uint8_t* table);
const uint8_t* GetMaterialTable();
int MaterialTableCount(const uint8_t* table);
const uint8_t* MaterialTableEntry(const uint8_t* table, int position);  // null when out of range

using DefaultMaterialList = std::vector<MaterialDescriptor>;
// The default material list is handed out as a shared snapshot, so a worker
// thread may keep normalizing with the old list while another replaces it.
std::shared_ptr<const DefaultMaterialList> GetDefaultMaterials();
void SetDefaultMaterials(std::shared_ptr<const DefaultMaterialList> list);
// The stored block {u32 count; count x 32 bytes}; false when it is shorter
// than its count says. Trailing bytes beyond the count are ignored.
bool ParseDefaultMaterialBlock(const void* data, size_t size, DefaultMaterialList& out);
std::vector<uint8_t> DefaultMaterialBlock(const DefaultMaterialList& list);

// The nine material values A0-A8 for each of the six diameter classes.
struct DerivedMaterialValues {
  int a[9][6] = {};
};
void DeriveMaterialValues(const uint8_t* record, DerivedMaterialValues& out);

bool MaterialFitsProcess(const uint8_t* record, const MaterialDescriptor& d);
bool EntryFitsProcess(const uint8_t* record, const uint8_t* entry);
bool ProcessFitsMaterial(int process, const uint8_t* record);

// 0 differ in a parameter the process uses, 2 equal with equal names, 1 else.
int CompareMaterials(int process, const MaterialDescriptor& a, const MaterialDescriptor& b);
bool FindDefaultMaterial(int process, MaterialDescriptor& d, int& index);
const uint8_t* FindMaterialEntry(const uint8_t* record);
int MaterialEntryIndex(const uint8_t* table, const uint8_t* entry);  // -1 when absent

void GetMaterialBlock(const uint8_t* record, MaterialDescriptor& d, int& index);
bool SetMaterialBlock(uint8_t* record, const MaterialDescriptor& d, int index);
bool SetMaterialEntry(uint8_t* record, const uint8_t* entry);
void ApplyMaterialDefaults(uint8_t* record);
