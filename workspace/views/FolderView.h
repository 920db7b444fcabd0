#pragma once
// The right pane of an item without a view of its own: its children as a
// list of large icons. Enter and a double click open an entry, Backspace
// goes up one level; both are posted to the workspace window as tree
// commands, which select the item in the tree. F2 or a click on the
// selected entry edits its name; the workspace window is told the list's
// label-edit notifications and decides, as for the tree's labels.
#include <cstdint>
#include <string>

#include "classlib/window/WindowLib.h"

class CFolderView : public CWnd {
 public:
  BOOL CreateView(CWnd* parent, UINT id);
  void ClearEntries();
  // The entry's parameter is the child's store item; the first entry of an
  // empty list is selected and focused.
  int AddEntry(const std::wstring& text, int image, uint32_t item);
  void RemoveEntry(uint32_t item);
  // The store item at the list's selection mark, or 0xFFFFFFFF.
  uint32_t GetFocusedEntry(int* index = nullptr) const;
  int EntryCount() const;
  HWND List() const { return m_list; }

 protected:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void PostToContainer(WPARAM code, uint32_t item);
  HWND m_list = nullptr;
};
