#pragma once
// One log file as a line list, one line per record, followed while it grows:
// once a second the window looks at the file's size and reads it again when
// the size or the path changed. A file that cannot be opened yet, or is not
// yet a log file, stays the one to show, so it is tried again each second.
#include <cstdint>
#include <vector>

#include "foundation/lists/ListWnd.h"

class CPro2LogWnd : public CListWnd {
  DECLARE_DYNAMIC(CPro2LogWnd)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT_PTR kReloadTimer = 1;
  static constexpr uint64_t kSizeUnknown = 0xFFFFFFFF;

  CPro2LogWnd();
  ~CPro2LogWnd() override;

  // Shows the file; false when nothing new was read (same size and path,
  // no log file, or a record still being written at its end).
  bool LoadFile(LPCWSTR path);
  const CString& Path() const { return m_path; }

  CString GetHeaderText() override;
  // Forgets the file and its lines.
  BOOL Reset() override;
  int GetLineCount() override;
  BOOL GetLines(int first, int count, CStringArray* lines) override;
  BOOL OnLineClick(int line) override;

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnTimer(UINT_PTR id);

 private:
  void StartTimer();
  void StopTimer();

  CString m_path;
  uint64_t m_size = kSizeUnknown;
  std::vector<uint32_t> m_offsets;
};
