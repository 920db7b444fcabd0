#pragma once
// The tool-bar and tree image strips: PNG resources of square images side by
// side, loaded into image lists.
#include <windows.h>
#include <commctrl.h>

// The five image sizes of the strips, in the order of the image lists.
extern const int kImageStripSizes[5];

// The resource name of a strip: "IMGLIST_<size>" or "IMGLISTGY_<size>".
void ImageStripName(int size, bool grey, wchar_t (&name)[16]);

// A 32-bit image list with mask (initial size 0, growth 1) holding the
// strip's images, added without mask; nullptr when the resource is missing.
HIMAGELIST CreateStripImageList(int size, bool grey);
