#pragma once
// Blocks of the workspace's clipboard formats on the system clipboard: the
// formats registered once, blocks given to the clipboard as movable global
// memory and read back as copies with their real size, which the caller
// checks against its format before using a byte.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct ClipboardFormats {
  UINT machine = 0;  // one machine's memory image
  UINT part = 0;     // one part's welding bytes
};
const ClipboardFormats& WorkspaceClipboardFormats();

// The clipboard, open for the owner window while the object lives.
class CClipboardSession {
 public:
  explicit CClipboardSession(HWND owner) : m_open(::OpenClipboard(owner) != FALSE) {}
  ~CClipboardSession() {
    if (m_open) ::CloseClipboard();
  }
  CClipboardSession(const CClipboardSession&) = delete;
  CClipboardSession& operator=(const CClipboardSession&) = delete;
  bool IsOpen() const { return m_open; }

  // Empties the clipboard and gives it a copy of the bytes as format.
  bool Put(UINT format, const void* data, size_t size, bool zeroInit);
  // A copy of the block of format; false when the clipboard holds none.
  bool Read(UINT format, std::vector<uint8_t>& out) const;

 private:
  bool m_open;
};
