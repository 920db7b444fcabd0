/*
 * Exercises the sink table and the connection point through which a COM object fires events at its
 * listeners. Each test enters a COM apartment, advises sinks, keeps the cookies it gets, and then
 * fires at the sinks or enumerates them. The sinks and the container live on the stack and are
 * never deleted: their AddRef and Release only count, so a count of zero shows that nobody holds
 * them any more. The connections therefore have to be given up before the test returns.
 */
#include <windows.h>
#include <objbase.h>
#include <olectl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/com/ConnectionPoint.h"

namespace {

// An outgoing interface of the test alone.
const IID kEvents = {0x6c1e2f40, 0x1d7a, 0x4b8e, {0x9a, 0x31, 0x52, 0x0b, 0x7e, 0x44, 0x19, 0xc2}};

// Declared first in each test, so it is destroyed last and COM outlives the table and the sinks. A
// second thread needs one of its own.
struct ComApartment {
  ComApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// A sink that records its calls; `answersEvents` false: it refuses the
// event interface; `failWith`: Invoke answers that error.
class CRecordingSink : public IDispatch {
 public:
  explicit CRecordingSink(bool answersEvents = true, HRESULT failWith = S_OK, long result = 0)
      : m_answersEvents(answersEvents), m_failWith(failWith), m_result(result) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    // The event interface is answered with the IDispatch pointer, because events arrive through
    // Invoke. A refusing sink still answers the two standard interfaces, so it fails only on the
    // question for kEvents.
    if (riid == IID_IUnknown || riid == IID_IDispatch || (m_answersEvents && riid == kEvents)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }  // lives on the test's stack
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    // Only the count adds up; the other fields keep the values of the latest call.
    ++calls;
    lastId = id;
    lastLcid = lcid;
    lastFlags = flags;
    // The pointer is kept without a reference, so it serves for comparing addresses and must not
    // be called later.
    if (params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH) lastArgument = params->rgvarg[0].pdispVal;
    // The caller may pass no result. When there is one it is filled even if the call then answers
    // an error, so a table that took a failing sink's value would be noticed.
    if (result) {
      result->vt = VT_I4;
      result->lVal = m_result;
    }
    return m_failWith;
  }

  // Starts at 0, not 1: the test doesn't count itself, so the number is exactly what others hold.
  // It is atomic because sinks are also called from a worker thread.
  std::atomic<long> refs{0};
  std::atomic<int> calls{0};
  DISPID lastId = 0;
  LCID lastLcid = 0;
  WORD lastFlags = 0;
  IDispatch* lastArgument = nullptr;

 private:
  bool m_answersEvents;
  HRESULT m_failWith;
  long m_result;
};

TEST(SinkTable, AdviseAndUnadviseKeepTheirCookies) {
  ComApartment com;
  z4::com::CSinkTable table(kEvents);
  CRecordingSink sinks[6];
  DWORD cookie = 99;
  EXPECT_EQ(table.Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(table.Advise(&sinks[0], nullptr), E_POINTER);
  CRecordingSink refuses(false);
  // The sink is asked for the event interface while it is being advised, and a refusal leaves
  // neither a connection nor a reference.
  EXPECT_EQ(table.Advise(&refuses, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(refuses.refs, 0);

  // The table has four slots before the first sink comes.
  EXPECT_EQ(table.SlotCount(), 4u);
  for (DWORD i = 0; i < 5; ++i) {
    ASSERT_EQ(table.Advise(&sinks[i], &cookie), S_OK);
    // A cookie is the slot's index plus one, so 0 is never a valid cookie.
    EXPECT_EQ(cookie, i + 1);
  }
  EXPECT_EQ(table.SlotCount(), 8u);  // the fifth sink doubled the table

  // Cookie 2 is the slot at index 1, the one that holds sinks[1].
  ASSERT_EQ(table.Unadvise(2), S_OK);
  EXPECT_EQ(sinks[1].refs, 0);  // revoked from the global table: no reference left
  ASSERT_EQ(table.Advise(&sinks[5], &cookie), S_OK);
  EXPECT_EQ(cookie, 2u);  // the first free slot again

  // With eight slots the valid cookies run from 1 to 8: 0 lies just below them, 9 just above, and
  // 100 far outside.
  for (DWORD bad : {DWORD(0), DWORD(9), DWORD(100)})
    EXPECT_EQ(table.Unadvise(bad), CONNECT_E_NOCONNECTION) << bad;
  EXPECT_EQ(table.Unadvise(3), S_OK);
  EXPECT_EQ(table.Unadvise(3), CONNECT_E_NOCONNECTION);  // twice

  std::vector<CONNECTDATA> now = table.Snapshot();
  std::vector<DWORD> cookies;
  for (CONNECTDATA& d : now) {
    cookies.push_back(d.dwCookie);
    // Each entry of a snapshot carries a reference of its own, which the caller has to release.
    d.pUnk->Release();
  }
  // Slot 2 was filled again and slot 3 is empty, so the cookies come in slot order with a gap at
  // 3.
  EXPECT_EQ(cookies, (std::vector<DWORD>{1, 2, 4, 5}));

  table.RevokeAll();
  for (CRecordingSink& s : sinks) EXPECT_EQ(s.refs, 0);
  EXPECT_EQ(table.Unadvise(1), CONNECT_E_NOCONNECTION);
}

TEST(SinkTable, FiresEverySinkFromAnotherThreadAndSkipsFailures) {
  ComApartment com;
  z4::com::CSinkTable table(kEvents);
  CRecordingSink first(true, S_OK, 7);
  CRecordingSink failing(true, E_FAIL, 0);
  CRecordingSink last(true, S_OK, -3);
  DWORD cookie = 0;
  ASSERT_EQ(table.Advise(&first, &cookie), S_OK);
  ASSERT_EQ(table.Advise(&failing, &cookie), S_OK);
  ASSERT_EQ(table.Advise(&last, &cookie), S_OK);

  CRecordingSink argument;  // any IDispatch stands for the event's object
  long result = 0;
  // The sinks were advised on the main thread and are fired at from here. The join below makes
  // result and the sinks' plain fields readable without a lock.
  std::thread worker([&] {
    ComApartment workerCom;
    result = table.Fire(2, &argument);
    table.Fire(1, &argument);
  });
  worker.join();
  // The sinks answer 7, an error and -3 in turn. The failure in the middle doesn't keep the last
  // one from being called.
  EXPECT_EQ(result, -3);  // the last sink's answer
  for (CRecordingSink* s : {&first, &failing, &last}) {
    EXPECT_EQ(s->calls, 2);
    // Event 2 was fired before event 1, so the latest id is 1.
    EXPECT_EQ(s->lastId, 1);
    EXPECT_EQ(s->lastLcid, LCID(0x0400));
    EXPECT_EQ(s->lastFlags, DISPATCH_METHOD);
    EXPECT_EQ(s->lastArgument, &argument);
  }
  EXPECT_EQ(table.Snapshot().size(), 3u);  // the failing sink stays advised
  for (CONNECTDATA& d : table.Snapshot()) d.pUnk->Release();
  // Revoked before the sinks leave the stack, so the table can't reach them afterwards.
  table.RevokeAll();
}

// A container with one point, as the objects that fire events hold it.
class CContainer : public IConnectionPointContainer {
 public:
  // The point is a member that knows its container by a plain pointer; the table is shared and
  // could outlive both.
  CContainer() : point(this, std::make_shared<z4::com::CSinkTable>(kEvents)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPointContainer) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override {
    return z4::com::EnumSingleConnectionPoint(point, out);
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    return z4::com::FindSingleConnectionPoint(point, riid, out);
  }
  std::atomic<long> refs{0};
  z4::com::CConnectionPoint point;
};

TEST(ConnectionPoint, FoundByItsInterfaceAndEnumeratesItsSinks) {
  ComApartment com;
  CContainer container;
  IConnectionPoint* point = nullptr;
  // The container's one point serves kEvents alone; a question for another interface finds no
  // connection point.
  EXPECT_EQ(container.FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container.FindConnectionPoint(kEvents, &point), S_OK);
  EXPECT_EQ(container.refs, 1);  // the point counts in its container

  IID iid{};
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, kEvents));
  IConnectionPointContainer* back = nullptr;
  ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back, &container);
  back->Release();

  CRecordingSink a, b;
  DWORD ca = 0, cb = 0;
  ASSERT_EQ(point->Advise(&a, &ca), S_OK);
  ASSERT_EQ(point->Advise(&b, &cb), S_OK);
  IEnumConnections* connections = nullptr;
  ASSERT_EQ(point->EnumConnections(&connections), S_OK);
  // The enumerator was made before this, so it still lists the first sink and holds a reference
  // that keeps its pointer usable.
  ASSERT_EQ(point->Unadvise(ca), S_OK);  // the snapshot keeps what it saw
  CONNECTDATA data[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two are there, so the answer is S_FALSE with fetched set to 2.
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, ca);
  EXPECT_EQ(data[1].dwCookie, cb);
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  connections->Release();

  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(container.EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* listed = nullptr;
  // COM allows a null count only when exactly one item is asked for.
  ASSERT_EQ(points->Next(1, &listed, nullptr), S_OK);
  EXPECT_EQ(listed, point);
  listed->Release();
  points->Release();

  // Unadvise comes first, while the point may still be used. After the last Release the container
  // and both sinks have to be back at zero.
  point->Unadvise(cb);
  point->Release();
  EXPECT_EQ(container.refs, 0);
  EXPECT_EQ(a.refs, 0);
  EXPECT_EQ(b.refs, 0);
}

}  // namespace
