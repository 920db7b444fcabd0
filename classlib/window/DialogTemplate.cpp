#include "classlib/window/DialogTemplate.h"

#include <cstring>

namespace wndlib {
namespace {

// Offsets of the parts of a template header, as far as the font.
struct Layout {
  bool ex = false;
  DWORD style = 0;
  size_t fontOffset = 0;   // where the point size starts (valid with DS_SETFONT)
  size_t faceOffset = 0;   // where the face name starts
  size_t itemsOffset = 0;  // the first item, DWORD aligned
};

bool SkipString(const BYTE* p, size_t size, size_t& at) {
  for (;;) {
    if (at + 2 > size) return false;
    WORD c;
    memcpy(&c, p + at, 2);
    at += 2;
    if (c == 0) return true;
  }
}

bool SkipSzOrOrdOrString(const BYTE* p, size_t size, size_t& at) {
  if (at + 2 > size) return false;
  WORD first;
  memcpy(&first, p + at, 2);
  if (first == 0xFFFF) { at += 4; return at <= size; }
  return SkipString(p, size, at);
}

bool ReadLayout(const void* tpl, size_t size, Layout& out) {
  const BYTE* p = static_cast<const BYTE*>(tpl);
  if (!p || size < 18) return false;
  WORD ver, sig;
  memcpy(&ver, p, 2);
  memcpy(&sig, p + 2, 2);
  size_t at;
  if (ver == 1 && sig == 0xFFFF) {
    out.ex = true;
    if (size < 26) return false;
    memcpy(&out.style, p + 12, 4);
    at = 26;  // dlgVer, signature, helpID, exStyle, style, cDlgItems, x, y, cx, cy
  } else {
    memcpy(&out.style, p, 4);
    at = 18;  // style, exStyle, cdit, x, y, cx, cy
  }
  if (!SkipSzOrOrdOrString(p, size, at)) return false;  // menu
  if (!SkipSzOrOrdOrString(p, size, at)) return false;  // class
  if (!SkipString(p, size, at)) return false;           // title
  out.fontOffset = at;
  if (out.style & DS_SETFONT) {
    at += out.ex ? 6 : 2;  // point size (+ weight, italic, charset)
    out.faceOffset = at;
    if (!SkipString(p, size, at)) return false;
  }
  out.itemsOffset = (at + 3) & ~size_t(3);
  if (out.itemsOffset > size) out.itemsOffset = size;
  return true;
}

}  // namespace

DialogTemplateFont GetDialogTemplateFont(const void* tpl, size_t size) {
  DialogTemplateFont f;
  Layout l;
  if (!ReadLayout(tpl, size, l) || !(l.style & DS_SETFONT)) return f;
  const BYTE* p = static_cast<const BYTE*>(tpl);
  f.present = true;
  memcpy(&f.pointSize, p + l.fontOffset, 2);
  for (size_t at = l.faceOffset; at + 2 <= size; at += 2) {
    wchar_t c;
    memcpy(&c, p + at, 2);
    if (!c) break;
    f.face += c;
  }
  return f;
}

std::vector<BYTE> SetDialogTemplateFont(const void* tpl, size_t size, LPCWSTR face, WORD pointSize) {
  std::vector<BYTE> out;
  Layout l;
  if (!ReadLayout(tpl, size, l) || !(l.style & DS_SETFONT)) return out;
  const BYTE* p = static_cast<const BYTE*>(tpl);
  out.assign(p, p + l.fontOffset);
  out.push_back(BYTE(pointSize & 0xFF));
  out.push_back(BYTE(pointSize >> 8));
  if (l.ex) out.insert(out.end(), p + l.fontOffset + 2, p + l.fontOffset + 6);
  for (const wchar_t* c = face;; ++c) {
    out.push_back(BYTE(*c & 0xFF));
    out.push_back(BYTE(*c >> 8));
    if (!*c) break;
  }
  while (out.size() % 4) out.push_back(0);
  // The items keep their layout: they start DWORD aligned in both copies.
  out.insert(out.end(), p + l.itemsOffset, p + size);
  return out;
}

std::vector<BYTE> SetDialogTemplateStyle(const void* tpl, size_t size, DWORD remove, DWORD add) {
  std::vector<BYTE> out;
  Layout l;
  if (!ReadLayout(tpl, size, l)) return out;
  const BYTE* p = static_cast<const BYTE*>(tpl);
  out.assign(p, p + size);
  DWORD style = (l.style & ~remove) | add;
  memcpy(out.data() + (l.ex ? 12 : 0), &style, 4);
  return out;
}

const DLGTEMPLATE* LoadDialogTemplate(HINSTANCE inst, LPCWSTR name, DWORD* size) {
  HRSRC res = ::FindResourceW(inst, name, (LPCWSTR)RT_DIALOG);
  if (!res) return nullptr;
  HGLOBAL g = ::LoadResource(inst, res);
  if (!g) return nullptr;
  if (size) *size = ::SizeofResource(inst, res);
  return static_cast<const DLGTEMPLATE*>(::LockResource(g));
}

}  // namespace wndlib
