#pragma once
// The address mask of a device network and the names of stored presets.
// A mask is a text of 512 "0"/"1" characters, one per address index
// node * 2 + channel; nodes 1-255 with channels 0 and 1 give indexes 2-511.
#include <string>
#include <string_view>
#include <vector>

namespace netmask {

constexpr size_t kMaskLength = 512;
constexpr int kFirstIndex = 2;
constexpr int kLastIndex = 511;

inline int NodeOf(int index) { return index / 2; }
inline int ChannelOf(int index) { return index % 2; }

// 512 "0".
std::wstring EmptyMask();
// The checked state of indexes 2-511 (510 values) as a mask; indexes 0
// and 1 stay "0".
std::wstring MaskFromChecks(const std::vector<bool>& checks);
// The 510 checked states a mask gives; false for a mask of another length
// (then every address is unchecked).
bool ChecksFromMask(std::wstring_view mask, std::vector<bool>& checks);

// Why a preset cannot be kept under this name in the profile, as the id of
// the text that says it, or 0:
// empty, holding "=", starting with "[" or ";", a line break, or the name of
// another preset in any letter case. `others` are the names of the other
// presets (the renamed one left out).
unsigned PresetNameProblem(std::wstring_view name, const std::vector<std::wstring>& others);

}  // namespace netmask
