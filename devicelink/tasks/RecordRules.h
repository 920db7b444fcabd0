#pragma once
// What the port tasks need of the welding record layer, which lies beside
// the device link and not below it: the layer that creates task threads
// (it sees both) hands these in. Plain code.
#include <cstdint>

struct DeviceRecordRules {
  // Reconciles a record's kind byte with its marker bits.
  void (*syncRecordType)(uint8_t* record) = nullptr;
  // Decides and stamps the data version of a group's first two blocks; 0 = unknown.
  unsigned (*stampDataVersion)(uint8_t* first, uint8_t* second) = nullptr;
  // The 80-byte default gas table.
  const uint8_t* defaultGas = nullptr;
  // Adapts a record to the device; the result mask of the part adaptation.
  uint32_t (*adaptPart)(uint8_t* record, unsigned version, int bank, int page, int slot,
                        uint32_t kind, bool useGroups) = nullptr;
  // The device error (22, 17, 11) an adaptation result refuses with, 0 = send.
  uint8_t (*refusalError)(uint32_t result) = nullptr;
  // Parts labelled by group and part (else by seam number).
  bool (*useGroups)() = nullptr;
};
