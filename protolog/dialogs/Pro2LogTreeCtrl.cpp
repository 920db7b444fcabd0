/*
 * Wraps a tree-view control so that an item's picture and status live in the control and can be
 * read back from it. Setup has to run first, since it attaches the window and hands over the image
 * list that items and overlays refer to by index. A status change touches only the overlay bits of
 * the item's state and leaves its base image alone.
 */
#include "protolog/dialogs/Pro2LogTreeCtrl.h"

#include <uxtheme.h>

#include "foundation/imaging/ImageStrips.h"

using namespace logtree;

namespace {
constexpr int kOverlayImages[] = {61, 16, 59};  // overlays 1, 2, 3
}

CPro2LogTreeCtrl::~CPro2LogTreeCtrl() {
  // A tree view does not destroy the normal image list it was given, so it is freed here.
  if (m_images) ImageList_Destroy(m_images);
}

void CPro2LogTreeCtrl::Setup(HWND tree) {
  Attach(tree);
  m_images = CreateStripImageList(16, false);
  if (m_images) {
    // Overlay numbers start at 1: image 61 becomes overlay 1, image 16 overlay 2 and image 59
    // overlay 3.
    for (int i = 0; i < 3; ++i) ImageList_SetOverlayImage(m_images, kOverlayImages[i], i + 1);
    SetImageList(m_images, TVSIL_NORMAL);
  }
  SetWindowTheme(tree, L"Explorer", nullptr);
}

HTREEITEM CPro2LogTreeCtrl::InsertItem(const std::wstring& text, int image, DWORD data, HTREEITEM parent,
                                       UINT state) {
  TVINSERTSTRUCTW in{};
  in.hParent = parent ? parent : TVI_ROOT;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
  in.item.pszText = const_cast<LPWSTR>(text.c_str());
  in.item.iImage = in.item.iSelectedImage = image;
  in.item.lParam = data;
  in.item.state = state | TVIS_EXPANDED;
  in.item.stateMask = in.item.state;
  HTREEITEM item = (HTREEITEM)SendMessage(TVM_INSERTITEMW, 0, (LPARAM)&in);
  // An item without children cannot be expanded, so the parent is opened only after the insertion.
  if (parent) Expand(parent, TVE_EXPAND);
  return item;
}

void CPro2LogTreeCtrl::SetOverlay(HTREEITEM item, UINT overlay) {
  SetItemState(item, INDEXTOOVERLAYMASK(overlay), TVIS_OVERLAYMASK);
}

UINT CPro2LogTreeCtrl::Overlay(HTREEITEM item) const {
  // The overlay number sits in bits 8 to 11 of the state: 0x0200 gives 2, and 0 means no overlay.
  return (GetItemState(item, TVIS_OVERLAYMASK) & TVIS_OVERLAYMASK) >> 8;
}

int CPro2LogTreeCtrl::Image(HTREEITEM item) const {
  TVITEMW it{};
  it.mask = TVIF_IMAGE;
  it.hItem = item;
  SendMessage(TVM_GETITEMW, 0, (LPARAM)&it);
  return it.iImage;
}

void CPro2LogTreeCtrl::SetImage(HTREEITEM item, int image) {
  TVITEMW it{};
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = item;
  it.iImage = it.iSelectedImage = image;
  SendMessage(TVM_SETITEMW, 0, (LPARAM)&it);
}

HTREEITEM CPro2LogTreeCtrl::IconAt(POINT client) const {
  UINT flags = 0;
  HTREEITEM item = HitTest(client, &flags);
  return item && (flags & TVHT_ONITEMICON) ? item : nullptr;
}
