/*
 * Stores rasterised images in a growing pointer array, searches it linearly, and frees the entries
 * when the array object is destroyed.
 */
#include "foundation/imaging/SvgImageCache.h"

#include <cmath>
#include <cstdlib>

CSvgImgArray g_svgImages;

CSvgImgArray::~CSvgImgArray() {
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
    auto* e = static_cast<CSvgImage*>(m_entries[i]);
    std::free(e->pixels);
    delete e;
  }
  m_entries.RemoveAll();
}

INT_PTR CSvgImgArray::Find(LPCWSTR name, double scale) const {
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
    const CSvgImage* e = GetAt(i);
    // A scale of 1.005 matches an entry made at 1.0; 1.02 does not.
    if (std::fabs(e->scale - scale) < 0.01 && e->name == name) return i;
  }
  return -1;
}

INT32 CSvgImgArray::Add(UINT32 width, UINT32 height, LPCWSTR name, double scale, uint8_t* pixels) {
  auto* e = new CSvgImage{width, height, CString(name), scale, pixels};
  m_entries.Add(e);
  // A 16 x 16 image books 16 x 16 x 4 + 32 = 1056 bytes.
  INT32 booked = static_cast<INT32>(width * height * 4 + 32);
  m_total += booked;
  return booked;
}
