/*
 * Answers a client's search for an object's outgoing interface and lists its connections. One
 * template supplies both enumerators: one walks a snapshot of the sink table, the other a list
 * holding the single connection point. Each enumerator owns a reference to every item it holds, so
 * its list stays valid while sinks come and go.
 */
#include "foundation/com/ConnectionPoint.h"

#include <olectl.h>

#include "foundation/com/RefCount.h"

#include <atomic>
#include <new>
#include <utility>
#include <vector>

namespace z4::com {
namespace {

// A snapshot enumerator over items of type Item that need AddRef/Release
// through `Ref`/`Unref`.
template <class Enum, class Item, const IID* kIid, void (*Ref)(Item&), void (*Unref)(Item&)>
class CSnapshotEnum : public Enum {
 public:
  // Takes over one reference per item, which the caller must already have added; the destructor
  // gives them back.
  explicit CSnapshotEnum(std::vector<Item> items, size_t at = 0) : m_items(std::move(items)), m_at(at) {}
  virtual ~CSnapshotEnum() {
    for (Item& item : m_items) Unref(item);
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IUnknown && riid != *kIid) return E_NOINTERFACE;
    *out = static_cast<Enum*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.Add(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Drop(this); }
  STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
    // A missing fetched is accepted only for a count of at most 1, where the return code alone
    // tells whether an item came.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    while (given < count && m_at < m_items.size()) {
      out[given] = m_items[m_at++];
      // The caller gets a reference of its own and must release it, independent of the
      // enumerator's.
      Ref(out[given++]);
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    const size_t left = m_items.size() - m_at;
    // Comparing with what is left keeps the position within the list: with 2 items left, Skip(5)
    // moves to the end and returns S_FALSE.
    m_at += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_at = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Enum** out) override {
    if (!out) return E_POINTER;
    std::vector<Item> copy = m_items;
    // The copied items are plain pointers, so the clone needs references of its own before its
    // destructor may release them. It continues at the same position.
    for (Item& item : copy) Ref(item);
    *out = new (std::nothrow) CSnapshotEnum(std::move(copy), m_at);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  CRefCount m_refs;
  std::vector<Item> m_items;
  size_t m_at;
};

void RefData(CONNECTDATA& d) {
  d.pUnk->AddRef();
}
void UnrefData(CONNECTDATA& d) {
  d.pUnk->Release();
}
void RefPoint(IConnectionPoint*& p) {
  p->AddRef();
}
void UnrefPoint(IConnectionPoint*& p) {
  p->Release();
}

using CEnumConnections =
    CSnapshotEnum<IEnumConnections, CONNECTDATA, &IID_IEnumConnections, RefData, UnrefData>;
using CEnumPoints =
    CSnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, &IID_IEnumConnectionPoints, RefPoint, UnrefPoint>;

}  // namespace

STDMETHODIMP CConnectionPoint::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
  *out = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = m_sinks->SinkIid();
  return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = m_container;
  m_container->AddRef();
  return S_OK;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CEnumConnections(m_sinks->Snapshot());
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT FindSingleConnectionPoint(CConnectionPoint& point, REFIID riid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (riid != point.Sinks().SinkIid()) return CONNECT_E_NOCONNECTION;
  *out = &point;
  point.AddRef();
  return S_OK;
}

HRESULT EnumSingleConnectionPoint(CConnectionPoint& point, IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  // Added first because the enumerator takes this reference over. If it cannot be made, no
  // destructor runs and the reference is dropped here by hand.
  point.AddRef();
  *out = new (std::nothrow) CEnumPoints(std::vector<IConnectionPoint*>{&point});
  if (!*out) {
    point.Release();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace z4::com
