#pragma once
// The window handler inside every log worker: turns records into lines of
// the worker's live log list.
#include "protolog/handlers/Pro2LogHandler.h"
#include "protolog/handlers/Pro2LogListMsg.h"

// A line of the handler's current record.
PRO2LOGLISTMSG MakeLogListLine(const PRO2SOURCEID& source, const PRO2LOGREC& record);

class CPro2WndLogHandler : public CPro2LogHandler {
 public:
  explicit CPro2WndLogHandler(IPro2LogListSink* list) : m_list(list) {}
  ~CPro2WndLogHandler() override;
  int GetKind() const override { return kHandlerWindow; }
  const char* GetClassName() const override { return "CPro2WndLogHandler"; }
  bool BeginPart(uint64_t time) override;
  bool EmitRecord() override;
  bool EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples, uint32_t count) override;
  bool EndPart(uint64_t time) override;

 private:
  void Post(uint8_t kind);
  IPro2LogListSink* m_list;
};
