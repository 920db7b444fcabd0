#pragma once
// A dialog that draws its title button (control 1002) itself, and the
// owner-drawn button that does the drawing, with check box, radio button
// and push button looks.
#include <windows.h>

#include <vector>

#include "classlib/window/WindowLib.h"
#include "foundation/imaging/Icon.h"

// The control id of the button that the kit draws.
constexpr UINT kZ4xTitleButtonId = 1002;

class CZ4xBtn : public CButton {
  DECLARE_MESSAGE_MAP()
 public:
  CZ4xBtn() = default;
  // Subclasses an existing button and remembers its style.
  explicit CZ4xBtn(HWND button);

  void Draw(CDC* dc, bool focused, bool selected, bool disabled);
  int GetCheckState() const { return m_check; }
  void SetCheckState(int s) { m_check = s; }
  // The designed style (before the kit made the button owner-drawn).
  UINT RememberedStyle() const { return m_style; }
  // The text height the glyphs were last loaded for (the glyph box's width).
  int GlyphSize() const { return m_glyphSize; }
  // The text format for DrawText from a button style.
  static UINT TextFormat(UINT style);
  // Face and text colours of a push button in a state.
  static void PushColors(UINT id, bool isDefault, bool focused, bool selected, bool disabled, COLORREF* face, COLORREF* text);

 protected:
  void PreSubclassWindow() override;
  int OnCreate(LPCREATESTRUCTW cs);
  void OnClicked();

 private:
  void DrawPush(CDC* dc, bool isDefault, bool focused, bool selected, bool disabled);
  void DrawCheck(CDC* dc, bool radio, bool focused, bool disabled);
  void SyncGlyphs(int textHeight);
  void ClearGroupSiblings();

  int m_check = 0;
  int m_glyphSize = 0;
  UINT m_style = 0;
  // unchecked box, indeterminate box, checked box, radio off, radio on
  CIcon m_glyphs[5];
};

class CZ4xDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CZ4xDialog(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
  ~CZ4xDialog() override;
  // Runs the dialog with its template font replaced by "MS Shell Dlg" at the
  // template's size times the UI scale; -1 when the template is missing.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  const std::vector<CZ4xBtn*>& Buttons() const { return m_buttons; }
  CFont& DialogFont() { return m_font; }

 protected:
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  void OnDestroy();

 private:
  std::vector<CZ4xBtn*> m_buttons;
  CFont m_font;
};

// The point size the kit gives a template font at a UI scale.
int ScaledTemplatePointSize(int pointSize, double scale);
// The cell height in pixels of the kit's dialog font for a text height.
int KitDialogFontHeight(int textHeight, double scale);
