#pragma once
// The sheet's messages in the status bar: flashed and listed in its error
// history.
#include "welddata/object/WeldStatus.h"

class CStatusBarWeldStatus : public IWeldStatus {
 public:
  void FlashError(const std::wstring& text) override;
  void ClearError() override;
};
