#pragma once
// The process-wide cache of rasterised SVG images: entries are added, never
// removed, and found by exact name and a scale within 0.01.
#include "classlib/core/ClassLib.h"

#include <cstdint>

struct CSvgImage {
  UINT32 width;
  UINT32 height;
  CString name;
  double scale;
  uint8_t* pixels;  // width x height x 4, blend-ready, owned (malloc)
};

class CSvgImgArray {
 public:
  CSvgImgArray() = default;
  ~CSvgImgArray();
  CSvgImgArray(const CSvgImgArray&) = delete;
  CSvgImgArray& operator=(const CSvgImgArray&) = delete;

  INT_PTR Find(LPCWSTR name, double scale) const;
  // Takes over the pixels; returns the bytes booked for the entry.
  INT32 Add(UINT32 width, UINT32 height, LPCWSTR name, double scale, uint8_t* pixels);
  const CSvgImage* GetAt(INT_PTR i) const { return static_cast<const CSvgImage*>(m_entries[i]); }
  INT_PTR GetSize() const { return m_entries.GetSize(); }
  INT32 TotalBytes() const { return m_total; }

 private:
  CPtrArray m_entries;
  INT32 m_total = 0;
};

// The one cache of the process; user-interface thread only.
extern CSvgImgArray g_svgImages;
