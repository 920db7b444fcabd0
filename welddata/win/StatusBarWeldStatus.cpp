/*
 * Hands the sheet's errors to the status bar through "%s", so percent signs stay text.
 */
#include "welddata/win/StatusBarWeldStatus.h"

#include <windows.h>

#include "foundation/status/StatusTexts.h"

void CStatusBarWeldStatus::FlashError(const std::wstring& text) {
  FlashStatusBarErrorStr(kStatusAlsoList, L"%s", text.c_str());
}

void CStatusBarWeldStatus::ClearError() { ClearStatusBarError(); }
