/*
 * Creates, hands out and frees the image lists; Load destroys the old ones first, so it may be
 * called again.
 */
#include "app/shell/ImageLists.h"

#include "foundation/imaging/ImageStrips.h"

namespace z4 {

bool CProgramImageLists::Load() {
  Destroy();
  bool all = true;
  for (int i = 0; i < kCount; ++i) {
    // For i = 7 this is the third size (7 % 5 = 2) in grey.
    m_lists[i] = CreateStripImageList(kImageStripSizes[i % 5], i >= 5);
    all = all && m_lists[i];
  }
  return all;
}

void CProgramImageLists::Destroy() {
  for (HIMAGELIST& list : m_lists) {
    if (list) ImageList_Destroy(list);
    list = nullptr;
  }
}

HIMAGELIST CProgramImageLists::Get(int size, bool grey) const {
  for (int i = 0; i < 5; ++i)
    if (kImageStripSizes[i] == size) return m_lists[grey ? i + 5 : i];
  return nullptr;
}

}  // namespace z4
