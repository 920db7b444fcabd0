#pragma once
// The right pane of alarm lists, measure lists and the surveillance log
// until their own windows exist: an empty pane with the view's child id
// that names what it stands for.
#include <string>

#include "classlib/window/WindowLib.h"

class CStandInView : public CWnd {
 public:
  BOOL CreateView(CWnd* parent, UINT id, const std::wstring& text);
};
