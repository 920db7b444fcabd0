#include "protolog/automation/objects/MessagePictures.h"

#include <array>
#include <cstring>
#include <new>

#include "devicelink/protocol/PollMessages.h"
#include "foundation/imaging/DibWriter.h"
#include "protolog/automation/logdata/LogMessage.h"
#include "protolog/automation/objects/HandleLogFileSource.h"
#include "welddata/draw/SheetPainter.h"
#include "welddata/layout/SheetExport.h"
#include "welddata/object/SchweissDaten.h"
#include "workspace/views/win/MessView.h"

namespace z4::automation {
namespace {

// The unit of the application's display font size: what a client gets does
// not depend on the settings of whoever runs the server.
constexpr int kPictureFontSize = 120;

// Saves and deletes the bitmap.
HRESULT SaveAndDelete(HBITMAP bitmap, const std::wstring& path) {
  if (!bitmap) return S_FALSE;
  HRESULT result;
  {
    CClientRights asClient;
    result = FAILED(asClient.Refusal())                           ? asClient.Refusal()
             : SaveBitmapAsBmpWithoutAsking(bitmap, path.c_str()) ? S_OK
                                                                  : S_FALSE;
  }
  ::DeleteObject(bitmap);
  return result;
}

// A sheet over a copy of the message's part record (the sheet may
// normalize what it shows; the message stays as it came).
class CPartSheet {
 public:
  explicit CPartSheet(const std::vector<uint8_t>& message) : m_painter(m_sheet) {
    std::array<uint8_t, kPartRecordSize> record;
    std::memcpy(record.data(), message.data() + kPartRecordOffset, record.size());
    m_sheet.SetData(record.data());
  }
  SchweissDaten& Sheet() { return m_sheet; }
  CSheetPainter& Painter() { return m_painter; }

 private:
  SchweissDaten m_sheet;
  CSheetPainter m_painter;
};

}  // namespace

HRESULT SavePartRecordBitmap(const std::vector<uint8_t>& message, const std::wstring& path) {
  if (!IsValuesMessage(message)) return S_FALSE;
  CPartSheet part(message);
  return SaveAndDelete(part.Painter().RenderToBitmap(kPictureFontSize), path);
}

HRESULT SaveSamplesBitmap(const std::vector<uint8_t>& message, const std::wstring& path) {
  if (!IsValuesMessage(message)) return S_FALSE;
  const uint64_t need = RequiredMessageLength(message.data(), message.size());
  if (need == 0 || need > message.size()) return S_FALSE;
  uint32_t count;
  std::memcpy(&count, message.data() + kMessageRecordSize, 4);
  CMessView diagram;
  {
    std::vector<uint8_t> record;
    try {
      record.resize(kMeasureRecordHead + size_t(count) * sizeof(Z4MESSWERT));
    } catch (const std::bad_alloc&) {
      return E_FAIL;
    }
    auto* head = reinterpret_cast<MeasureRecord*>(record.data());
    std::memcpy(&head->time, message.data(), sizeof head->time);
    head->part = message[offsetof(PRO2LOGREC, part)];
    head->bank = message[offsetof(PRO2LOGREC, groupBank)];
    std::memcpy(head->record, message.data() + kPartRecordOffset, kPartRecordSize);
    head->count = count;
    std::memcpy(record.data() + kMeasureRecordHead, message.data() + kMessageValuesHeadSize,
                size_t(count) * sizeof(Z4MESSWERT));
    // The diagram keeps a copy of its own.
    if (!diagram.SetRecord(record.data(), record.size())) return S_FALSE;
  }
  return SaveAndDelete(diagram.RenderBitmap(kPictureFontSize), path);
}

std::wstring PartRecordHtmlTable(const std::vector<uint8_t>& message) {
  CPartSheet part(message);
  // The table follows the laid-out grid. Laid out at the pictures' size: the
  // width cache that every thread shares knows no font sizes.
  part.Painter().CreateFonts(kPictureFontSize);
  part.Painter().GetSheetSize();
  return SheetHtml(part.Sheet());
}

}  // namespace z4::automation
