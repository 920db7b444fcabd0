#pragma once
// The tree of the log option dialogs: jobs, their servers and COM ports,
// with the program's small images and three overlays that show an item's
// switch (off or excluded), a server or port that did not answer, and the
// item being pinged.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "classlib/window/WindowLib.h"

namespace logtree {
// Item data: the kind in the high bits, an index or COM number below.
constexpr DWORD kRoot = 0x1000;
constexpr DWORD kJob = 0x8000;
constexpr DWORD kServer = 0x4000;
constexpr DWORD kCom = 0x2000;
constexpr DWORD kKindMask = 0xF000;
constexpr DWORD kIndexMask = 0x0FFF;

// Images of the program's small image list.
constexpr int kImageComLogged = 2;
constexpr int kImageRoot = 21;
constexpr int kImageServer = 24;
constexpr int kImageComNotLogged = 25;
constexpr int kImageJob = 28;

constexpr UINT kOverlayOff = 1;
constexpr UINT kOverlayNoAnswer = 2;
constexpr UINT kOverlayPinging = 3;
}  // namespace logtree

class CPro2LogTreeCtrl : public CTreeCtrl {
 public:
  ~CPro2LogTreeCtrl() override;
  // Takes the dialog's tree control and gives it the images.
  void Setup(HWND tree);
  HTREEITEM InsertItem(const std::wstring& text, int image, DWORD data, HTREEITEM parent, UINT state = 0);
  void SetOverlay(HTREEITEM item, UINT overlay);
  UINT Overlay(HTREEITEM item) const;
  int Image(HTREEITEM item) const;
  void SetImage(HTREEITEM item, int image);
  // The item under the point (client coordinates) when it lies on its icon.
  HTREEITEM IconAt(POINT client) const;

 private:
  HIMAGELIST m_images = nullptr;
};
