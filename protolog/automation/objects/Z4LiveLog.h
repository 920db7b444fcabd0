#pragma once
// Follows one machine live (class Z4LiveLog): a log handler of its own kind
// that Start attaches to the log worker of a source and Stop detaches; every
// record and every sample of the part being welded goes to the advised
// _IZ4LiveLogEvents sinks as a newMessage or newValue event. Events are
// queued and delivered by the object's own thread (LiveEventQueue), never
// on the worker's thread. The same interface hands out the server list and
// server information objects and tells whether a machine can log.
#include <Z4Logs.h>
#include <ocidl.h>

#include <memory>
#include <mutex>
#include <string>

#include "foundation/com/ConnectionPoint.h"
#include "foundation/com/DualObject.h"
#include "protolog/automation/objects/AutomationTexts.h"
#include "protolog/automation/objects/LiveEventQueue.h"
#include "protolog/handlers/Pro2LogHandler.h"

namespace z4::automation {

// The handler part comes first: the object's address is the handler pointer
// that the worker keeps.
class CZ4LiveLog : public CPro2LogHandler,
                   public com::CDualObject<IZ4LiveLog, &IID_IZ4LiveLog, &kZ4LogsTypeLib>,
                   public IConnectionPointContainer,
                   public IProvideClassInfo {
  using Dual = com::CDualObject<IZ4LiveLog, &IID_IZ4LiveLog, &kZ4LogsTypeLib>;

 public:
  CZ4LiveLog();
  ~CZ4LiveLog() override;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override { return Dual::QueryInterface(riid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Dual::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Dual::Release(); }

  // IZ4LiveLog
  STDMETHODIMP get_IsLogable(BSTR IPAddr, short Port, short ComPort, long* result) override;
  STDMETHODIMP get_SvrList(IZ4SvrList** result) override;
  STDMETHODIMP get_SvrInfo(BSTR HostName, short Port, IZ4SvrInfo** result) override;
  STDMETHODIMP Start(BSTR IPAddr, short Port, short ComPort) override;
  STDMETHODIMP Stop() override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override;
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** out) override;
  // IProvideClassInfo
  STDMETHODIMP GetClassInfo(ITypeInfo** out) override;

  // The log handler
  int GetKind() const override { return kHandlerLive; }
  const char* GetClassName() const override { return "CZ4LiveLog"; }
  bool OnMeasureValue(const uint8_t* m, size_t n) override;
  bool EmitRecord() override;
  bool EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples, uint32_t count) override;

  com::CSinkTable& Sinks() { return m_point.Sinks(); }

 protected:
  HRESULT QueryOther(REFIID riid, void** out) override;

 private:
  void Queue(LiveEvent&& event);
  std::wstring SourceText();

  std::shared_ptr<com::CSinkTable> m_sinks;
  com::CConnectionPoint m_point;
  std::shared_ptr<CLiveEventQueue> m_events;
  std::mutex m_lock;  // Start and Stop
  std::mutex m_sourceLock;
  std::wstring m_source;  // "COM3@localhost:5551"
};

}  // namespace z4::automation
