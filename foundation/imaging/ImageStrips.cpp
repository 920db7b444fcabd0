/*
 * Builds an image list from a strip resource chosen by image size and grey variant.
 */
#include "foundation/imaging/ImageStrips.h"

#include <cwchar>

#include "foundation/imaging/BlendBitmap.h"

const int kImageStripSizes[5] = {16, 22, 32, 48, 64};

void ImageStripName(int size, bool grey, wchar_t (&name)[16]) {
  swprintf(name, 16, grey ? L"IMGLISTGY_%d" : L"IMGLIST_%d", size);
}

HIMAGELIST CreateStripImageList(int size, bool grey) {
  wchar_t name[16];
  ImageStripName(size, grey, name);
  int w = 0, h = 0;
  HBITMAP strip = LoadPngResource(name, L"PNG_FILE", w, h);
  if (!strip) return nullptr;
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 0, 1);
  // ImageList_Add copies the pixels and takes the image count from the strip's width, so the strip
  // can be deleted afterwards.
  if (list) ImageList_Add(list, strip, nullptr);
  DeleteObject(strip);
  return list;
}
