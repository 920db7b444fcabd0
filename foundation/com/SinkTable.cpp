/*
 * Keeps event sinks as registrations in the Global Interface Table and calls them through it.
 * Advise turns a sink into a registration, and the slot it lands in gives the connection cookie;
 * Unadvise and RevokeAll empty slots under the lock and revoke after releasing it. Fire and
 * Snapshot walk the slots by index and take a fresh reference for each through SinkAt, so the
 * table may change between two steps of a walk.
 */
#include "foundation/com/SinkTable.h"

#include <olectl.h>

namespace z4::com {

CSinkTable::CSinkTable(const IID& sinkIid) : m_sinkIid(sinkIid), m_slots(4, 0) {
  // When this fails m_git stays null and Advise refuses every sink, so no slot is ever filled and
  // the other methods never reach m_git.
  CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                   reinterpret_cast<void**>(&m_git));
}

CSinkTable::~CSinkTable() {
  // Must come before the release below, because revoking goes through m_git.
  RevokeAll();
  if (m_git) m_git->Release();
}

namespace {

// A sink of another process whose event interface cannot be marshalled (a
// dispinterface without its own proxy, as under Wine): its IDispatch takes
// the same calls. Only proxies answer IMultiQI.
bool RemoteDispatch(IUnknown* sink, IDispatch** out) {
  IMultiQI* proxy = nullptr;
  if (FAILED(sink->QueryInterface(IID_IMultiQI, reinterpret_cast<void**>(&proxy)))) return false;
  // Only the answer matters, so the reference is given back at once.
  proxy->Release();
  return SUCCEEDED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out)));
}

}  // namespace

HRESULT CSinkTable::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  // The sink must answer the event interface; it is kept and called as its
  // IDispatch, which marshals without registry entries of the events.
  IDispatch* events = nullptr;
  if (FAILED(sink->QueryInterface(m_sinkIid, reinterpret_cast<void**>(&events))) &&
      !RemoteDispatch(sink, &events))
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard<std::mutex> hold(m_lock);
  DWORD registration = 0;
  const HRESULT hr =
      m_git ? m_git->RegisterInterfaceInGlobal(events, IID_IDispatch, &registration) : E_UNEXPECTED;
  // The Global Interface Table holds its own reference after registering, so this one is dropped
  // on success and failure alike.
  events->Release();
  if (FAILED(hr)) return hr;
  size_t slot = 0;
  while (slot < m_slots.size() && m_slots[slot] != 0) ++slot;
  if (slot == m_slots.size()) {
    try {
      // With 4 slots taken, a fifth sink grows the table to 8, gets slot 4 and cookie 5.
      m_slots.resize(m_slots.size() * 2, 0);
    } catch (...) {
      // No slot holds this registration yet, so nothing else could revoke it later.
      m_git->RevokeInterfaceFromGlobal(registration);
      return CONNECT_E_ADVISELIMIT;
    }
  }
  m_slots[slot] = registration;
  *cookie = DWORD(slot + 1);
  return S_OK;
}

HRESULT CSinkTable::Unadvise(DWORD cookie) {
  DWORD registration = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Zero is tested first, so cookie - 1 cannot wrap.
    if (cookie == 0 || cookie > m_slots.size() || m_slots[cookie - 1] == 0) return CONNECT_E_NOCONNECTION;
    registration = m_slots[cookie - 1];
    // Cleared under the lock, so of two calls with one cookie only the first revokes.
    m_slots[cookie - 1] = 0;
  }
  m_git->RevokeInterfaceFromGlobal(registration);
  return S_OK;
}

void CSinkTable::RevokeAll() {
  std::vector<DWORD> registrations;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (DWORD& slot : m_slots) {
      if (slot) registrations.push_back(slot);
      slot = 0;
    }
  }
  for (DWORD registration : registrations) m_git->RevokeInterfaceFromGlobal(registration);
}

size_t CSinkTable::SlotCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_slots.size();
}

// Returns a reference the caller must release. The pointer is typed IUnknown but was asked for as
// IDispatch, which the cast in Fire relies on.
IUnknown* CSinkTable::SinkAt(size_t slot) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (slot >= m_slots.size() || m_slots[slot] == 0) return nullptr;
  IUnknown* sink = nullptr;
  if (FAILED(m_git->GetInterfaceFromGlobal(m_slots[slot], IID_IDispatch, reinterpret_cast<void**>(&sink))))
    return nullptr;
  return sink;
}

std::vector<CONNECTDATA> CSinkTable::Snapshot() {
  std::vector<CONNECTDATA> sinks;
  const size_t count = SlotCount();
  for (size_t slot = 0; slot < count; ++slot)
    if (IUnknown* sink = SinkAt(slot)) sinks.push_back(CONNECTDATA{sink, DWORD(slot + 1)});
  return sinks;
}

long CSinkTable::Fire(DISPID dispid, IDispatch* argument) {
  long last = 0;
  const size_t count = SlotCount();
  for (size_t slot = 0; slot < count; ++slot) {
    IUnknown* sink = SinkAt(slot);
    if (!sink) continue;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    // Borrowed from the caller: arg is never cleared, as that would release a reference not taken
    // here.
    arg.pdispVal = argument;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = static_cast<IDispatch*>(sink)->Invoke(
        dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    // A sink that fails, or whose result does not convert to a 32-bit integer, leaves the value of
    // an earlier sink in place.
    if (SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&result, &result, 0, VT_I4))) last = result.lVal;
    VariantClear(&result);
    sink->Release();
  }
  return last;
}

}  // namespace z4::com
