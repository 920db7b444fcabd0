#pragma once
// One printed page and one picture file of what the workspace's right pane
// shows: the record view's sheet or the measurement window's diagram and
// sheet, under a title and the identity block of the machine the shown item
// belongs to. The workspace window answers what is selected.
#include <windows.h>

#include <functional>
#include <string>

#include "workspace/model/Records.h"

class CMeasureWnd;
class CSchweissView;
namespace z4 {
class CProfile;
}

class IPrintSelection {
 public:
  virtual ~IPrintSelection() = default;
  // The right pane's view when it is one of these (else null).
  virtual CMeasureWnd* MeasureWindow() = 0;
  virtual CSchweissView* RecordView() = 0;
  // The machine above the shown item; false when there is none.
  virtual bool MachineRecord(DeviceRecord& out) = 0;
  // The shown item's display name (its name by kind, else its label).
  virtual std::wstring ItemTitle() = 0;
  virtual std::wstring ItemName() = 0;
  // The shown part's position; false for items that are no part.
  virtual bool PartPosition(int* bank, int* group, int* part) = 0;
};

// The printing user's stamp: user name, packed time, version word.
struct PrintStamp {
  std::string user;
  uint32_t time = 0;
  unsigned version = 0;
  static PrintStamp Now();
};

// Draws the page at the context's window origin; the size used.
SIZE PrintSelectionPage(HDC dc, IPrintSelection& selection, const PrintStamp& stamp);
// The page callback of the print job (context: the IPrintSelection).
SIZE PrintSelectionCallback(HDC dc, void* context);

// Saving a picture: path and 1-based filter index chosen (false: cancelled).
using PictureChooser = std::function<bool(HWND owner, std::wstring& path, int& filterIndex)>;
struct PictureSaving {
  PictureChooser choose;                            // empty: the save dialog
  z4::CProfile* profile = nullptr;                  // "Setup" "LastSavePath", "GrafixFilterIndex"
  std::function<void(HWND, unsigned)> reportError;  // empty: a message box
};
// True when a picture was written; failures after the dialog are reported.
bool SaveSelectionGraphics(HWND owner, IPrintSelection& selection, const PictureSaving& saving);
