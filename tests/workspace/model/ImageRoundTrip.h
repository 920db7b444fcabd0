#pragma once
// The checks of a machine that went from an image through its items to a
// built image and back to a record: the settings field by field, and each
// field the rules rewrite with its rule.
#include <gtest/gtest.h>

#include <cstring>

#include "workspace/model/Records.h"

namespace imagetest {

template <class T>
T V(T x) {  // a copy of a packed field, so that no misaligned reference is bound
  return x;
}

// first: the machine item's record; second: the record of its built image.
inline void ExpectSettingsBackFromBuiltImage(const DeviceRecord& first, const DeviceRecord& second) {
  const DeviceSettingsBlock &s1 = first.settings, &s2 = second.settings;
  EXPECT_EQ(std::memcmp(s1.head, s2.head, sizeof(s1.head)), 0);
  EXPECT_EQ(std::memcmp(s1.address, s2.address, 3), 0);
  EXPECT_EQ(V(s1.byte6), V(s2.byte6));
  EXPECT_EQ(V(s1.createdStamp), V(s2.createdStamp));
  EXPECT_EQ(V(s1.accessedStamp), V(s2.accessedStamp));
  for (size_t at : {offsetof(DeviceSettingsBlock, name), offsetof(DeviceSettingsBlock, factory),
                    offsetof(DeviceSettingsBlock, department), offsetof(DeviceSettingsBlock, production),
                    offsetof(DeviceSettingsBlock, machineId), offsetof(DeviceSettingsBlock, createdBy),
                    offsetof(DeviceSettingsBlock, accessedBy)})
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&s1) + at, reinterpret_cast<const uint8_t*>(&s2) + at, 30), 0)
        << at;
  EXPECT_EQ(V(s1.createdVersion), V(s2.createdVersion));
  EXPECT_EQ(V(s1.accessedVersion), V(s2.accessedVersion));
  EXPECT_EQ(V(s1.byte255), V(s2.byte255));
  // A machine built from an image is built back with the identification it
  // came with: the same data version and model, its network identity and
  // the settings of its extension block.
  EXPECT_EQ(V(s2.dataVersion), V(s1.dataVersion));
  EXPECT_EQ(V(s2.model), V(s1.model));
  EXPECT_EQ(std::memcmp(s1.mac, s2.mac, 6), 0);
  EXPECT_EQ(std::memcmp(s1.ipv4, s2.ipv4, 4), 0);
  EXPECT_EQ(V(s2.udpPort), V(s1.udpPort));
  EXPECT_EQ(std::memcmp(s1.extension, s2.extension, 6), 0);
  EXPECT_EQ(std::memcmp(first.marks, second.marks, sizeof(first.marks)), 0);
  EXPECT_EQ(std::memcmp(first.parts, second.parts, sizeof(first.parts)), 0);
  EXPECT_EQ(std::memcmp(first.lines, second.lines, sizeof(first.lines)), 0);
}

}  // namespace imagetest
