#pragma once
// The five rights of the server object, their texts and the object's generic
// mapping: plain values shared by the checks, the editor and the prompt.
#include <cstdint>
#include <vector>

namespace rights {

constexpr uint32_t kRightEditSecurity = 0x01;
constexpr uint32_t kRightWriteProtection = 0x02;
constexpr uint32_t kRightConnectServer = 0x04;
constexpr uint32_t kRightLogSettings = 0x08;
constexpr uint32_t kRightLoggingOnOff = 0x10;
// Full control: the editor's "generic all" grants every low bit.
constexpr uint32_t kFullControl = 0xFFFF;

constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kGenericExecute = 0x20000000u;
constexpr uint32_t kGenericAll = 0x10000000u;

struct RightEntry {
  uint32_t mask;
  uint16_t nameId;  // string table id of the right's text
};

// The rights in the order the editor and the prompt list them.
inline constexpr RightEntry kServerRights[] = {
    {kRightEditSecurity, 64206}, {kRightWriteProtection, 64207}, {kRightConnectServer, 64208},
    {kRightLogSettings, 64209},  {kRightLoggingOnOff, 64210},
};

// The generic bits of a mask mapped as the object maps them: read, write and
// execute grant nothing, all grants 0xFFFF; the generic bits are cleared.
uint32_t MapServerRights(uint32_t mask);

// The string ids of the rights whose bit is set in the mask, in table order.
std::vector<uint16_t> RightNameIds(uint32_t mask);

}  // namespace rights
