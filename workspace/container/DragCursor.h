#pragma once
// The cursors of a drag in the workspace tree: the arrow, the "no" cursor,
// or the arrow with a mark that says what the drop would do.
#include <windows.h>

namespace dragcursor {

// What a drop of the effect shows (0 none, 1 move, 2 copy, 3 copy or move,
// 4 apply, 5 copy onto an item of the same kind): the bitmap of its mark,
// 0 for the bare arrow, or -1 for the "no" cursor.
int MarkFor(int effect, bool ctrl);

// A new cursor (the caller destroys it): the arrow with the bitmap copied
// into its bottom right quarter; null when the bitmap is missing.
HCURSOR MakeMarkedArrow(HINSTANCE resources, int bitmapId);

}  // namespace dragcursor
