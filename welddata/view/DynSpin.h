#pragma once
// The number editor with up and down arrows: a container window with its
// own vertical scroll arrows around the number edit. Each arrow press is
// handed to the edit as a one-step vertical scroll, which first snaps a
// typed value to the nearest step, then steps; the focus on the container
// goes to the edit, and the edit's end takes the container with it.
#include <windows.h>

class CDynSpin {
 public:
  // The container at the rectangle (screen pixels of the parent); the inner
  // edit is made by the caller with CreateInner.
  static HWND Create(DWORD style, const RECT& rect, HWND parent, UINT id);
  // The edit filling the container's client area, with control id + 1.
  static HWND CreateInner(HWND container, DWORD editStyle, UINT id);
  static HWND Inner(HWND container);

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
};
