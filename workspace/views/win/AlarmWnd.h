#pragma once
// The alarm list of a machine: one report line per entry of its alarm block
// (time, group and part or seam, program, alarm code and text), and the
// list's CSV, HTML and text tables. The last column (the alarm text) takes
// the room the others leave.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "foundation/ui/ControlSubclasses.h"

class CAlarmWnd : public CWnd {
 public:
  static constexpr UINT kListId = 1;
  explicit CAlarmWnd(bool useGroups = true) : m_useGroups(useGroups) {}
  ~CAlarmWnd() override;

  BOOL CreateView(CWnd* parent, UINT id);
  void Clear();
  // Appends a line per entry; nothing for a null block or one whose count
  // runs past its size.
  void Fill(const uint8_t* block, size_t size);
  int GetSelectedCount() const;
  // buffer[0]: capacity in, selected count out, then the selected indices.
  DWORD GetSelection(uint32_t* buffer) const;
  std::wstring Csv(const std::wstring& prefix) const;
  std::wstring Html() const;
  std::wstring Text(const std::wstring& prefix) const;

  CListCtrl& List() { return m_list; }
  int Columns() const { return int(m_headings.size()); }

 protected:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd* old);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnHelp();
  LRESULT OnSettingsChange(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  // Room a heading and a cell take beside their text.
  static constexpr int kHeadingMargin = 16, kCellMargin = 12;
  void SizeColumns();
  void FillLastColumn();
  int TextWidth(const std::wstring& text) const;
  void SetListFont();
  std::vector<std::vector<std::wstring>> Lines() const;

  bool m_useGroups;
  CMyListCtrl m_list;
  HFONT m_font = nullptr;
  std::vector<std::wstring> m_headings;
  // What the last column's heading and cells need.
  int m_lastColumnNeed = 0;
};
