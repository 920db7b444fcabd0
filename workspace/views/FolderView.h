#pragma once
// The right pane of an item without a view of its own: its children as a
// list of large icons. Enter and a double click open an entry, Backspace
// goes up one level; both are posted to the workspace window as tree
// commands, which select the item in the tree. F2 or a click on the
// selected entry edits its name; the workspace window is told the list's
// label-edit notifications and decides, as for the tree's labels. The
// entries show the workspace's large icons in the program's font; Tab leads
// back to the tree, the context menu is the workspace's for the entry.
#include <cstdint>
#include <string>

#include "classlib/window/WindowLib.h"

class CFolderView : public CWnd {
 public:
  BOOL CreateView(CWnd* parent, UINT id);
  void ClearEntries();
  // The entry's parameter is the child's store item; overlay holds the
  // overlay state bits of the child's tree item. The first entry of an
  // empty list is selected and focused.
  int AddEntry(const std::wstring& text, int image, uint32_t item, UINT overlay);
  void RemoveEntry(uint32_t item);
  // The store item at the list's selection mark, or 0xFFFFFFFF.
  uint32_t GetFocusedEntry(int* index = nullptr) const;
  int EntryCount() const;
  HWND List() const { return m_list; }
  // The icons of the entries (the view owns the list from now on).
  void SetImages(HIMAGELIST images);

 protected:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void PostToContainer(WPARAM code, uint32_t item);
  void SetListFont();
  void ShowContextMenu(LPARAM at);
  static LRESULT CALLBACK ListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);
  HWND m_list = nullptr;
  HIMAGELIST m_images = nullptr;
  HFONT m_font = nullptr;
};
