#pragma once
// The program's ten image lists: the image strips in colour at 16, 22, 32, 48
// and 64 pixels, then in grey at the same sizes (the tool bar uses the
// 32-pixel pair, the trees the smaller ones).
#include <windows.h>
#include <commctrl.h>

namespace z4 {

class CProgramImageLists {
 public:
  static constexpr int kCount = 10;

  CProgramImageLists() = default;
  ~CProgramImageLists() { Destroy(); }
  CProgramImageLists(const CProgramImageLists&) = delete;
  CProgramImageLists& operator=(const CProgramImageLists&) = delete;

  // Fills every list from its strip resource of the program file; false when
  // a strip is missing (its list stays null).
  bool Load();
  void Destroy();
  // Index 0-4 colour, 5-9 grey, in the order of the sizes; null outside.
  HIMAGELIST Get(int index) const { return index >= 0 && index < kCount ? m_lists[index] : nullptr; }
  // The list of one size (16, 22, 32, 48 or 64); null for another size.
  HIMAGELIST Get(int size, bool grey) const;

 private:
  HIMAGELIST m_lists[kCount] = {};
};

}  // namespace z4
