#pragma once
// What the data model asks of the windows that show it: the unsaved edits of
// the record shown in the right pane, redrawing, re-selection and sorting in
// the tree, and progress during long reads. The container window implements
// it; without windows CNoWindows answers "nothing shown".
#include <cstdint>
#include <string>

#include "welddata/record/WeldRecord.h"

class IWorkspaceWindows {
 public:
  virtual ~IWorkspaceWindows() = default;
  // The item the right pane shows and its sheet kind (0-10 parts, 247 machine
  // settings, 249 material); kTreeItemNone when the pane shows no record.
  virtual uint32_t ShownItem(int* sheetKind) const = 0;
  // The 256 bytes the pane shows, an edit in progress included.
  virtual bool ShownRecord(uint8_t out[256]) = 0;
  virtual bool ShownGasEntry(GasEntry& out) = 0;
  virtual bool ShownMaterial(uint8_t out[32]) = 0;
  // Stores the pane's pending edits and shows the folder view instead, so that
  // a machine can be turned into an image; the item is selected again after.
  virtual void StoreShownEdits() = 0;
  // The item's label, image or overlay changed.
  virtual void ItemChanged(uint32_t item) = 0;
  // Select the item anew so that the right pane shows its new state.
  virtual void Reselect(uint32_t item) = 0;
  // The parent's children were added or renamed: sort them in the tree.
  virtual void SortChildren(uint32_t parent) = 0;
  // Frees run-time objects a payload names (undo buffers, port threads).
  virtual void ReleasePayload(uint32_t item, uint32_t flags, void* payload) = 0;
  // Long reads: "%d%%" in the status bar and waiting messages let through.
  virtual void Progress(unsigned percent) = 0;
  // A line in the status bar.
  virtual void ShowStatus(const std::wstring&) {}
  // The difference marks of a machine on a COM port changed: its group
  // directory goes to the machine.
  virtual void DirectoryChanged(uint32_t) {}
};

class CNoWindows : public IWorkspaceWindows {
 public:
  uint32_t ShownItem(int* sheetKind) const override {
    if (sheetKind) *sheetKind = -1;
    return 0xFFFFFFFF;
  }
  bool ShownRecord(uint8_t*) override { return false; }
  bool ShownGasEntry(GasEntry&) override { return false; }
  bool ShownMaterial(uint8_t*) override { return false; }
  void StoreShownEdits() override {}
  void ItemChanged(uint32_t) override {}
  void Reselect(uint32_t) override {}
  void SortChildren(uint32_t) override {}
  void ReleasePayload(uint32_t, uint32_t, void*) override {}
  void Progress(unsigned) override {}
};
