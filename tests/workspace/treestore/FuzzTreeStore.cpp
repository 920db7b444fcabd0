// Drives the tree store with operations taken from the input bytes and
// checks that its links, handle map and counts stay consistent.
#include <cstdlib>
#include <vector>

#include "workspace/treestore/TreeMgr.h"

// Reads the input as three-byte operations (op, a, b) on one fresh store: two of five op values
// insert, one deletes, one replaces data and one walks the whole tree to check it. Issued handles
// stay listed after their items are deleted, so later operations also meet stale ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kPayload[64] = {1, 2, 3};
  CTreeMgr s;
  std::vector<uint32_t> handles{kTreeInsertRoot};
  for (size_t i = 0; i + 3 <= size; i += 3) {
    uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
    uint32_t target = handles[a % handles.size()];
    switch (op % 5) {
      case 0:
      case 1: {
        uint32_t after = b % 3 == 0 ? kTreeInsertFirst : b % 3 == 1 ? kTreeInsertLast
                                                                   : handles[b % handles.size()];
        uint32_t h = s.InsertItem(op, b % 40, kPayload, target, after);
        if (h != kTreeItemNone) handles.push_back(h);
        break;
      }
      case 2: s.DeleteItem(target); break;
      case 3: s.SetItemData(target, op, b % 24, kPayload); break;
      default: {
        uint32_t n = 0;
        for (uint32_t h = s.Tree().GetNextItem(kTreeItemNone, kTreeItemNone); h != kTreeItemNone;
             h = s.Tree().GetNextItem(h, kTreeItemNone)) {
          // More steps than counted items means the links run in a circle, so this check also ends
          // the walk.
          if (++n > s.Tree().Count()) abort();
          uint32_t p = s.GetParentItem(h);
          if (p != kTreeItemNone && s.GetItemPosition(h) > s.GetChildCount(p)) abort();
        }
        if (n != s.Tree().Count()) abort();
      }
    }
  }
  return 0;
}
