/*
 * Moves raw byte blocks between the program and the system clipboard by copying in both
 * directions, so no caller keeps clipboard memory once the session has closed. Both transfers fail
 * at once when the constructor could not open the clipboard or the format is 0, the result of a
 * failed registration.
 */
#include "workspace/container/ClipboardData.h"

#include <cstring>

#include "welddata/view/SchweissView.h"
#include "workspace/model/ClipboardBlocks.h"

const ClipboardFormats& WorkspaceClipboardFormats() {
  static const ClipboardFormats formats{::RegisterClipboardFormatW(clipblock::kMachineFormatName),
                                        ::RegisterClipboardFormatW(kPartClipboardFormat)};
  return formats;
}

bool CClipboardSession::Put(UINT format, const void* data, size_t size, bool zeroInit) {
  if (!m_open || !format || !::EmptyClipboard()) return false;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | (zeroInit ? GMEM_ZEROINIT : 0), size);
  if (!block) return false;
  void* p = ::GlobalLock(block);
  if (!p) {
    ::GlobalFree(block);
    return false;
  }
  std::memcpy(p, data, size);
  ::GlobalUnlock(block);
  // Once it takes the block the clipboard owns it.
  if (::SetClipboardData(format, block)) return true;
  ::GlobalFree(block);
  return false;
}

bool CClipboardSession::Read(UINT format, std::vector<uint8_t>& out) const {
  out.clear();
  if (!m_open || !format || !::IsClipboardFormatAvailable(format)) return false;
  HANDLE block = ::GetClipboardData(format);
  if (!block) return false;
  size_t size = ::GlobalSize(block);
  const void* p = ::GlobalLock(block);
  // A block of no bytes cannot be locked but still counts as read: out stays empty and the
  // caller's size check decides.
  if (!p) return size == 0;
  out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
  ::GlobalUnlock(block);
  return true;
}
