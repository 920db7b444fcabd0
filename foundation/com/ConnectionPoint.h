#pragma once
// The connection point of one outgoing interface of an object: a member of
// its container, whose references it counts as its own, over a sink table
// that may outlive the object (its event thread keeps it).
#include <windows.h>
#include <ocidl.h>

#include <memory>

#include "foundation/com/SinkTable.h"

namespace z4::com {

class CConnectionPoint : public IConnectionPoint {
 public:
  CConnectionPoint(IConnectionPointContainer* container, std::shared_ptr<CSinkTable> sinks)
      : m_container(container), m_sinks(std::move(sinks)) {}
  CConnectionPoint(const CConnectionPoint&) = delete;
  CConnectionPoint& operator=(const CConnectionPoint&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_container->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_container->Release(); }

  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override { return m_sinks->Advise(sink, cookie); }
  STDMETHODIMP Unadvise(DWORD cookie) override { return m_sinks->Unadvise(cookie); }
  STDMETHODIMP EnumConnections(IEnumConnections** out) override;

  CSinkTable& Sinks() { return *m_sinks; }

 private:
  IConnectionPointContainer* m_container;
  std::shared_ptr<CSinkTable> m_sinks;
};

// FindConnectionPoint / EnumConnectionPoints of a container with this one
// point.
HRESULT FindSingleConnectionPoint(CConnectionPoint& point, REFIID riid, IConnectionPoint** out);
HRESULT EnumSingleConnectionPoint(CConnectionPoint& point, IEnumConnectionPoints** out);

}  // namespace z4::com
