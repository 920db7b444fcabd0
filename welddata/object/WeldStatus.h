#pragma once
// Where the sheet's status messages go (the status bar's error pane in the
// program; nowhere in windowless tools unless a sink is installed).
#include <string>

class IWeldStatus {
 public:
  virtual ~IWeldStatus() = default;
  // Flashes the text and lists it in the error history.
  virtual void FlashError(const std::wstring& text) = 0;
  virtual void ClearError() = 0;
};

void SetWeldStatus(IWeldStatus* sink);  // null: messages go nowhere
IWeldStatus* WeldStatus();

// The text of a string id with its "%d" fields replaced by the numbers in
// order.
std::wstring FormatWeldText(unsigned id, int a = 0, int b = 0);
