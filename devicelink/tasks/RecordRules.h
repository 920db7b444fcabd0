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
  // A copy of the program's 80-byte default gas table as it is now.
  void (*defaultGas)(uint8_t out[80]) = nullptr;
  // Adapts a record to the device; the result mask of the part adaptation.
  uint32_t (*adaptPart)(uint8_t* record, unsigned version, int bank, int page, int slot,
                        uint32_t kind, bool useGroups) = nullptr;
  // The device error (22, 17, 11) an adaptation result refuses with, 0 = send.
  uint8_t (*refusalError)(uint32_t result) = nullptr;
  // Parts labelled by group and part (else by seam number).
  bool (*useGroups)() = nullptr;
};
