#pragma once
// What the welding data object asks of the window that shows it. The view's
// parent (the device workspace) answers the record requests; a Windows
// adapter turns them into the synchronous WM_RECORD_REQUEST message.
#include <cstddef>
#include <string>
#include <vector>

#include "welddata/record/WeldRecord.h"

// WM_USER + 901 and its codes (wParam).
constexpr unsigned kWmRecordRequest = 0x0400 + 901;
enum RecordRequest : unsigned {
  kRequestRename = 1,      // lParam: the new name (wide text)
  kRequestGasList = 2,     // answer: heap block {u32 count; count x GasEntry} or null
  kRequestStore = 4,       // lParam: the 256-byte record
  kRequestCheckName = 5,   // lParam: the new name (wide text)
  kRequestEditorText = 6,  // to the view: the text of a snapped value
};

// WM_USER + 1 to the view: wParam 2, the layout is out of date (a cell
// appeared or went away, or the cells were rebuilt); a running editor opens
// again on its cell at the cell's new place.
constexpr unsigned kWmSheetRelayout = 0x0400 + 1;
constexpr unsigned kSheetRelayoutVisibility = 2;

class ISheetHost {
 public:
  virtual ~ISheetHost() = default;
  // False when no parent window exists (the requests 1, 2, 4, 5 go nowhere).
  virtual bool HasParent() const = 0;
  virtual bool RenamePart(const std::wstring& name) = 0;             // code 1
  virtual std::vector<GasEntry> GasList() = 0;                       // code 2
  virtual bool StoreRecord(const uint8_t* record) = 0;               // code 4
  virtual bool CheckName(const std::wstring& name) = 0;              // code 5
  virtual void PutEditorText(const std::wstring& text) = 0;          // code 6
  virtual void Beep() = 0;
  // The sheet's size or its cells changed: invalidate and re-lay out, once
  // the change is done (never from inside it: a running editor's value is
  // still being applied).
  virtual void Relayout() = 0;
  // Asks for the service password; false when the user cancelled.
  virtual bool AskServicePassword(std::wstring& entered) = 0;
  virtual void ShowMessage(unsigned textId) = 0;
};

// Reads the gas list block of request code 2. The count is checked against
// the block's size, so a short block is never read past its end.
std::vector<GasEntry> ParseGasListBlock(const void* block, size_t size);
