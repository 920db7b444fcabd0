/*
 * Builds a complete measure list in memory for a single seam and shows it in a window of its own.
 * OpenValuesWindow first lays out the bytes with SeamValuesList, then creates the window under the
 * text from ValuesWindowTitle and hands it the list. The caller's pointers are read only during
 * the call.
 */
#include "protolog/logwnd/ValuesWindow.h"

#include <cstring>
#include <cwchar>

#include "foundation/texts/Texts.h"
#include "workspace/views/measure/MeasureList.h"
#include "workspace/views/win/MeasureWnd.h"

namespace {

constexpr UINT kTimeFormat = 61625, kGroupPartLabel = 64144, kSeamLabel = 64239;
constexpr size_t kNameOffset = 176, kNameLength = 20, kListNameLength = 30;

uint64_t LocalFileTime(uint64_t utc) {
  FILETIME in{DWORD(utc), DWORD(utc >> 32)}, out;
  if (!FileTimeToLocalFileTime(&in, &out)) return utc;
  return uint64_t(out.dwHighDateTime) << 32 | out.dwLowDateTime;
}

std::wstring PartName(const uint8_t* record) {
  const char* name = reinterpret_cast<const char*>(record + kNameOffset);
  // The field has no NUL when the name fills all 20 bytes, so the search is bounded.
  const int length = int(strnlen(name, kNameLength));
  std::wstring out(size_t(length), L'\0');
  // An empty name skips the call, which fails for a length of 0. Double-byte characters give fewer
  // wide characters than bytes, hence the resize to the count returned.
  const int got = length ? MultiByteToWideChar(CP_ACP, 0, name, length, out.data(), length) : 0;
  out.resize(got > 0 ? size_t(got) : 0);
  const size_t end = out.find_last_not_of(L' ');
  out.resize(end == std::wstring::npos ? 0 : end + 1);
  return out;
}

}  // namespace

std::wstring ValuesWindowTitle(const SeamValues& v, bool useGroups) {
  std::wstring title = v.partRecord ? PartName(v.partRecord) : std::wstring();
  if (uint32_t(v.time) == 0 || uint32_t(v.time >> 32) == 0) return title;
  const std::wstring time = measure::FormatTime(std::wstring((LPCWSTR)LoadResString(kTimeFormat)),
                                                measure::CivilFromFileTime(LocalFileTime(v.time)));
  // Without groups, group and part merge into one number: groupBank 2 and part 5 give 2 * 31 + 5 =
  // 67.
  wchar_t where[64] = {};
  // A translated label is used only with the conversions of the program's.
  if (useGroups)
    std::swprintf(where, 64, (LPCWSTR)LoadResFormat(kGroupPartLabel), int(v.groupBank), int(v.part));
  else
    std::swprintf(where, 64, (LPCWSTR)LoadResFormat(kSeamLabel), int(v.groupBank) * 31 + int(v.part));
  return title + L" - " + time + L" - " + where;
}

std::vector<uint8_t> SeamValuesList(const SeamValues& v) {
  // Zero-filled, so a short device name is padded and a missing part record or missing samples
  // read as zeros.
  std::vector<uint8_t> list(measure::kListHead + measure::RecordBytes(v.count), 0);
  if (v.deviceName) std::memcpy(list.data(), v.deviceName, strnlen(v.deviceName, kListNameLength));
  const uint32_t one = 1;
  // Offset 30 is not a multiple of four, so the number is copied bytewise.
  std::memcpy(list.data() + 30, &one, 4);
  uint8_t* r = list.data() + measure::kListHead;
  std::memcpy(r, &v.time, 8);
  r[8] = v.part;
  r[9] = v.groupBank;
  if (v.partRecord) std::memcpy(r + measure::kRecordPartRecord, v.partRecord, 256);
  std::memcpy(r + measure::kRecordCountOffset, &v.count, 4);
  if (v.count && v.samples) std::memcpy(r + measure::kRecordHead, v.samples, size_t(v.count) * 8);
  return list;
}

CMeasureWnd* OpenValuesWindow(const SeamValues& v, bool useGroups) {
  const std::vector<uint8_t> list = SeamValuesList(v);
  auto* w = new CMeasureWnd(useGroups);
  // On failure the object is still owned here and must be deleted.
  if (!w->CreateStandAlone(ValuesWindowTitle(v, useGroups))) {
    delete w;
    return nullptr;
  }
  w->SetData(list.data(), list.size());
  w->RestorePosition();
  // RestorePosition may already have shown the window, in which case its state is left alone.
  if (!::IsWindowVisible(w->m_hWnd)) w->ShowWindow(SW_SHOWNORMAL);
  return w;
}
