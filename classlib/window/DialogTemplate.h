#pragma once
// Reading and rewriting in-memory dialog templates (DLGTEMPLATE and
// DLGTEMPLATEEX): their font, in particular.
#include <windows.h>

#include <string>
#include <vector>

namespace wndlib {

struct DialogTemplateFont {
  bool present = false;  // the template names a font (DS_SETFONT)
  WORD pointSize = 0;
  std::wstring face;
};

// The font named by a template; present = false for a template without one
// or a template that cannot be read.
DialogTemplateFont GetDialogTemplateFont(const void* tpl, size_t size);

// A copy of the template with its font replaced by face at pointSize; the
// rest (weight, italic, charset of an extended template, every item) is kept.
// Empty when the template names no font or cannot be read.
std::vector<BYTE> SetDialogTemplateFont(const void* tpl, size_t size, LPCWSTR face, WORD pointSize);

// A dialog template of the resources, found by id; null when missing.
const DLGTEMPLATE* LoadDialogTemplate(HINSTANCE inst, LPCWSTR name, DWORD* size);

}  // namespace wndlib

namespace wndlib {
// A copy of the template with the given style bits removed and added (the
// dialog's own style, not its items'); empty when it cannot be read.
std::vector<BYTE> SetDialogTemplateStyle(const void* tpl, size_t size, DWORD remove, DWORD add);
}  // namespace wndlib
