#pragma once
// Resizable dialogs: CGeometryWnd<T> wraps a dialog, property sheet,
// property page or form view class T so that its bound controls move and
// grow by per-control rules when the window grows, and the window cannot be
// made smaller than designed.
//
// Rules come from T's own code (BindControl in its OnInitDialog) and from
// invisible button-class boxes whose caption is "$Geometry:" + a rule: such
// a box binds every control lying entirely inside it.
//
// A wrapped property sheet grows its tab control and pages and moves its
// buttons along the bottom with the lower-right corner.
#include <windows.h>

#include <list>
#include <memory>
#include <string>
#include <type_traits>

#include "classlib/window/WindowLib.h"

namespace Geometry {

enum ConstraintFlags : WORD {
  CX = 0x0001, CY = 0x0002, X = 0x0004, Y = 0x0008,
  CenterX = 0x0010, CenterY = 0x0020,
  MCX = 0x0100, MCY = 0x0200, MX = 0x0400, MY = 0x0800,
};

#pragma pack(push, 4)
struct Constraint {
  WORD flags = 0;
  float x = 1.0f, y = 1.0f, cx = 1.0f, cy = 1.0f;
};
#pragma pack(pop)
static_assert(sizeof(Constraint) == 20, "a constraint is 20 bytes");

// The rule text after "$Geometry:", e.g. "CX[0.5]+X[0.5]" or "x+CX".
// Numbers are read with '.' as the decimal point whatever the locale.
Constraint ParseConstraint(const wchar_t* text);

struct CBindCtlToConstraint {
  UINT id = 0;
  RECT initial{};
  Constraint constraint;
};

class CResizeCtlList : public std::list<std::unique_ptr<CBindCtlToConstraint>> {
 public:
  virtual ~CResizeCtlList() = default;
};

// The rectangle of a control under a rule, for a client size cx x cy
// against the initial client size ox x oy; never smaller and never left of
// or above the initial rectangle.
RECT ApplyConstraint(const RECT& initial, const Constraint& c, int cx, int cy, int ox, int oy);

enum class WindowKind { Dialog, PropertySheet, PropertyPage, FormView };

template <class T>
constexpr WindowKind KindOf() {
  if constexpr (std::is_base_of_v<CPropertySheet, T>) return WindowKind::PropertySheet;
  else if constexpr (std::is_base_of_v<CPropertyPage, T>) return WindowKind::PropertyPage;
  else if constexpr (std::is_base_of_v<CFormView, T>) return WindowKind::FormView;
  else return WindowKind::Dialog;
}

// The layout machinery, independent of the wrapped class.
class CGeometryCore {
 public:
  explicit CGeometryCore(WindowKind kind = WindowKind::Dialog) : m_kind(kind) {}
  WindowKind Kind() const { return m_kind; }
  // A top-level property sheet gets a sizing frame in place of its dialog frame.
  void OnCreate(HWND wnd);
  // A page becoming active is laid out again for its current size.
  void OnSetActive(HWND page);
  bool Bind(HWND dlg, UINT id, const Constraint& c);
  void Unbind(UINT id);
  // After the dialog initialised: binds the "$Geometry:" boxes and takes
  // every binding's rectangle from its control.
  void Init(HWND dlg);
  void Apply(HWND dlg, int cx, int cy);
  void OnMinMax(HWND dlg, MINMAXINFO* mmi) const;
  void OnSize(HWND dlg, UINT type, int cx, int cy);
  const CResizeCtlList& Bindings() const { return m_list; }
  RECT m_current{}, m_initial{};
 private:
  // The sheet's own constraint boxes, and every page made once.
  void PrepareSheet(HWND sheet);
  WindowKind m_kind;
  bool m_ready = false;  // initialised: sizes are laid out from here on
  CResizeCtlList m_list;
};

template <class T>
class CGeometryWnd : public T {
 public:
  using T::T;
  ~CGeometryWnd() override = default;

  bool BindControl(UINT id, const Constraint& c) override { return m_core.Bind(this->m_hWnd, id, c); }
  void UnbindControl(UINT id) override { m_core.Unbind(id); }
  const CGeometryCore& GeometryCore() const { return m_core; }

  BOOL OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* pResult) override {
    switch (msg) {
      case WM_CREATE:
        m_core.OnCreate(this->m_hWnd);
        break;
      case WM_INITDIALOG: {
        BOOL r = T::OnWndMsg(msg, w, l, pResult);
        m_core.Init(this->m_hWnd);
        return r;
      }
      case WM_GETMINMAXINFO:
        m_core.OnMinMax(this->m_hWnd, reinterpret_cast<MINMAXINFO*>(l));
        break;
      case WM_SIZE:
        m_core.OnSize(this->m_hWnd, (UINT)w, (short)LOWORD(l), (short)HIWORD(l));
        break;
      default:
        break;
    }
    return T::OnWndMsg(msg, w, l, pResult);
  }

  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* pResult) override {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(l);
    if (hdr->code == (UINT)PSN_SETACTIVE && hdr->hwndFrom == ::GetParent(this->m_hWnd)) m_core.OnSetActive(this->m_hWnd);
    BOOL r = T::OnNotify(w, l, pResult);
    // A notification of the window itself or of its parent is answered
    // here. The result the base set stays: a page's refusal must hold.
    if (hdr->hwndFrom == this->m_hWnd || hdr->hwndFrom == ::GetParent(this->m_hWnd)) return TRUE;
    return r;
  }

 private:
  CGeometryCore m_core{KindOf<T>()};
};

}  // namespace Geometry
