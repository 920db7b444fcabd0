#pragma once
// A list of measurement records with the diagram of the selected record on
// the tab "Diagramm" and the part's welding sheet (read-only) on "Part".
// Embedded (a child, with a list of the records above the tabs) it is the
// workspace's right pane; stand-alone (top-level) it shows the first record
// of its list, keeps its placement and deletes itself when closed.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlib/window/WindowLib.h"
#include "foundation/ui/ControlSubclasses.h"
#include "workspace/views/measure/MeasureList.h"

class CMessView;
class CSchweissView;

class CMeasureWnd : public CWnd {
 public:
  static constexpr UINT kRecordListId = 100, kTabsId = 101, kDiagramId = 102, kSheetId = 103;
  static constexpr UINT kPrintPart = 34032, kPrintValues = 34033, kPrintBoth = 34004, kExport = 34074;
  static constexpr UINT kMetric = 34054, kEnglish = 34055, kFontLarger = 34020, kFontSmaller = 34021;
  static constexpr UINT kClose = 57665, kHelp = 57670;
  static constexpr UINT kMenuId = 1226;

  explicit CMeasureWnd(bool useGroups = true);
  ~CMeasureWnd() override;

  BOOL CreateEmbedded(CWnd* parent, UINT id);
  BOOL CreateStandAlone(const std::wstring& title);
  bool Embedded() const { return m_embedded; }

  // Copies and shows a measure list; false for a null list or one whose
  // records run past size (nothing shown then).
  bool SetData(const uint8_t* list, size_t size);
  bool ClearData();
  bool HasData() const { return !m_list.empty(); }
  bool CanPrint() const;
  static const uint8_t* GetRecord(const uint8_t* list, size_t size, uint32_t index) {
    return measure::GetRecord(list, size, index);
  }
  bool GetSelectedRecordPart(int* bank, int* group, int* part) const;
  // The record chosen in the record list, wherever the focus is; -1 when
  // the list is empty or none is chosen.
  int ChosenRecord() const;
  int HasActiveSelection() const;
  int GetActiveSelection() const;
  bool GetPartName(std::wstring& name) const;
  // The shown tab drawn for output into a context, or rendered as a bitmap.
  bool Print(HDC dc, int fontSize);
  HBITMAP RenderBitmap(int fontSize);
  // The stand-alone page: title, diagram and/or sheet; the size used.
  SIZE PrintPage(HDC dc, bool diagram, bool sheet);
  bool RestorePosition();
  static void DestroyAll();
  static size_t OpenWindows();

  // The window's commands first, then those of the shown view.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

  CMessView& Diagram() { return *m_diagram; }
  CSchweissView& Sheet() { return *m_sheet; }
  CMyComboBox& RecordList() { return m_records; }
  CMyTabCtrl& Tabs() { return m_tabs; }
  const std::vector<uint8_t>& ListCopy() const { return m_list; }
  int ShownTab() const;
  void SelectTab(int tab);

 protected:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

 private:
  int OnCreate();
  void Layout();
  void ShowTabViews();
  void ShowSelectedRecord();
  int SelectedRecord() const;
  void CutSamples(uint32_t first, uint32_t end);
  void OnKey(UINT key);
  void PrintWith(bool diagram, bool sheet);
  // Menu commands of the window; false for a command it leaves to others.
  bool OnWindowCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

  bool m_useGroups;
  bool m_embedded = false;
  CMyComboBox m_records;
  CMyTabCtrl m_tabs;
  std::unique_ptr<CMessView> m_diagram;
  std::unique_ptr<CSchweissView> m_sheet;
  std::vector<uint8_t> m_list;
  HICON m_smallIcon = nullptr, m_bigIcon = nullptr;
};
