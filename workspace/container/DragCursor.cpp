/*
 * Chooses and builds the cursors of a tree drag. MarkFor turns a drop effect into a bitmap id, and
 * MakeMarkedArrow draws that bitmap over the system arrow and returns a new cursor.
 */
#include "workspace/container/DragCursor.h"

#include "resources/ids/treedrag.h"

namespace dragcursor {

int MarkFor(int effect, bool ctrl) {
  switch (effect) {
    case 1:
      return 0;
    case 2:
      return IDB_DRAG_COPY;
    // Only here does Ctrl decide: effect 3 gives the copy mark with it and the bare arrow without
    // it.
    case 3:
      return ctrl ? IDB_DRAG_COPY : 0;
    case 4:
      return IDB_DRAG_APPLY;
    case 5:
      return IDB_DRAG_ONTO;
    default:
      return -1;
  }
}

HCURSOR MakeMarkedArrow(HINSTANCE resources, int bitmapId) {
  HBITMAP mark = (HBITMAP)::LoadImageW(resources, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, 0);
  // Checked before anything else is created, so this return has nothing to release.
  if (!mark) return nullptr;
  BITMAP markSize{};
  ::GetObjectW(mark, sizeof(markSize), &markSize);
  HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  ICONINFO arrowInfo{};
  // GetIconInfo makes new bitmaps that belong to this function and are deleted below; the shared
  // system arrow itself is not destroyed.
  const bool hasInfo = ::GetIconInfo(arrow, &arrowInfo) != FALSE;
  const int width = ::GetSystemMetrics(SM_CXCURSOR), height = ::GetSystemMetrics(SM_CYCURSOR);

  HDC screen = ::GetDC(nullptr);
  HDC image = ::CreateCompatibleDC(screen), mask = ::CreateCompatibleDC(screen),
      source = ::CreateCompatibleDC(screen);
  HBITMAP colour = ::CreateCompatibleBitmap(screen, width, height);
  // One bit per pixel: white lets the screen through, black shows the image. Hence the mask starts
  // all white and the mark's rectangle is blackened.
  HBITMAP andMask = ::CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ oldImage = ::SelectObject(image, colour), oldMask = ::SelectObject(mask, andMask);
  // The arrow as it is, its image and its mask apart.
  ::PatBlt(image, 0, 0, width, height, BLACKNESS);
  ::PatBlt(mask, 0, 0, width, height, WHITENESS);
  ::DrawIconEx(image, 0, 0, arrow, width, height, 0, nullptr, DI_IMAGE);
  ::DrawIconEx(mask, 0, 0, arrow, width, height, 0, nullptr, DI_MASK);
  // The mark, opaque, in the bottom right quarter.
  const int x = width - markSize.bmWidth, y = height - markSize.bmHeight - height / 8;
  HGDIOBJ oldSource = ::SelectObject(source, mark);
  ::BitBlt(image, x, y, markSize.bmWidth, markSize.bmHeight, source, 0, 0, SRCCOPY);
  ::PatBlt(mask, x, y, markSize.bmWidth, markSize.bmHeight, BLACKNESS);
  ::SelectObject(source, oldSource);
  ::SelectObject(image, oldImage);
  ::SelectObject(mask, oldMask);

  // The arrow's hotspot is kept so the tip still points. CreateIconIndirect copies both bitmaps,
  // so they can be deleted afterwards.
  ICONINFO made{};
  made.fIcon = FALSE;
  made.xHotspot = hasInfo ? arrowInfo.xHotspot : 0;
  made.yHotspot = hasInfo ? arrowInfo.yHotspot : 0;
  made.hbmMask = andMask;
  made.hbmColor = colour;
  HCURSOR cursor = (HCURSOR)::CreateIconIndirect(&made);

  ::DeleteObject(colour);
  ::DeleteObject(andMask);
  ::DeleteObject(mark);
  if (arrowInfo.hbmColor) ::DeleteObject(arrowInfo.hbmColor);
  if (arrowInfo.hbmMask) ::DeleteObject(arrowInfo.hbmMask);
  ::DeleteDC(image);
  ::DeleteDC(mask);
  ::DeleteDC(source);
  ::ReleaseDC(nullptr, screen);
  return cursor;
}

}  // namespace dragcursor
