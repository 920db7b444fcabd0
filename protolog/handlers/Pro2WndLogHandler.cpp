/*
 * Each output first lets the base handler update its state, then wraps the current record in a
 * list line and passes it to the sink. A refusal by the base posts nothing, and a null sink is
 * tolerated.
 */
#include "protolog/handlers/Pro2WndLogHandler.h"

#include <cstring>

PRO2LOGLISTMSG MakeLogListLine(const PRO2SOURCEID& source, const PRO2LOGREC& record) {
  PRO2LOGLISTMSG line{};
  line.source = source;
  line.record = record;
  return line;
}

// Closing here, while the overrides still apply, lets the final stop record reach the list.
CPro2WndLogHandler::~CPro2WndLogHandler() { Close(); }

void CPro2WndLogHandler::Post(uint8_t kind) {
  if (!m_list) return;
  PRO2LOGLISTMSG line = MakeLogListLine(Source(), m_record);
  // Only the line's kind changes; m_record keeps the event that began or ended the part.
  line.record.kind = kind;
  m_list->AddLogListMessage(line);
}

bool CPro2WndLogHandler::BeginPart(uint64_t time) {
  if (!CPro2LogHandler::BeginPart(time)) return false;
  Post(kRecPartBegin);
  return true;
}

bool CPro2WndLogHandler::EmitRecord() {
  if (!CPro2LogHandler::EmitRecord()) return false;
  // Sync progress is accepted but kept out of the list.
  if (!(m_record.kind == kRecState && m_record.code == kStateSyncProgress)) Post(m_record.kind);
  return true;
}

bool CPro2WndLogHandler::EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples,
                                           uint32_t count) {
  if (!CPro2LogHandler::EmitMeasureValues(time, samples, count)) return false;
  if (m_list) {
    PRO2LOGLISTMSG line = MakeLogListLine(Source(), m_record);
    std::memcpy(line.partName, m_block.record + 176, sizeof(line.partName));
    line.count = count;
    line.extra = m_block.flags & 0xFF;
    m_list->AddLogListMessage(line);
  }
  return true;
}

bool CPro2WndLogHandler::EndPart(uint64_t time) {
  if (!CPro2LogHandler::EndPart(time)) return false;
  Post(kRecPartEnd);
  return true;
}
