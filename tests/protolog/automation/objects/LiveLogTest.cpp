// The live log object in process: a log worker feeds it the messages of a
// source, C++ sinks receive its events on the object's own thread.
#include <winsock2.h>
#include <windows.h>
#include <olectl.h>

#include <Z4Logs.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "devicelink/client/ClientHooks.h"
#include "foundation/com/DualObject.h"
#include "protolog/automation/objects/Z4LiveLog.h"
#include "protolog/wiring/ProtocolLogging.h"
#include "tests/protolog/handlers/Pro2Msgs.h"

using namespace pro2test;
using namespace std::chrono_literals;
using z4::automation::CZ4LiveLog;

namespace {

// Declared first in each test, so it is destroyed last, after the COM objects have been released.
struct ComApartment {
  ComApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// Queues one message through the client hook as if it had arrived from the given COM number. The
// copy is there because the hook gets a writable pointer while the message is const.
void Deliver(uint16_t com, const Msg& m) {
  const PRO2SOURCEID source{com, 0, 0xFFFFFFFF};
  std::vector<uint8_t> body = m;
  GetZ4ClientHooks().queueLogMessage(source, body.data(), uint32_t(body.size()));
}

// One event as the sink saw it. Fields that do not apply to the event keep the -1 set in Invoke,
// so a test can tell "not given" from a real 0.
struct Seen {
  DISPID id;
  short type;         // newMessage: record kind
  long values;        // newMessage of kind 1: its samples
  short part, group;  // newValue
};

// An _IZ4LiveLogEvents sink that records what it is given. `onEvent` runs
// inside the first Invoke (to block there, stop or release the object).
class CSink : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__IZ4LiveLogEvents) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  // Only counts, since the sinks are locals of the tests. The count starts at 0, so a return to 0
  // shows that the live log object has dropped its references.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Reads the event's object during the call, records the result, wakes waiters and only then runs
  // the hook. Id 2 carries a message, id 1 a value; an object without the expected interface is
  // still recorded, with its fields at -1.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    Seen seen{id, -1, -1, -1, -1};
    IDispatch* object = params->cArgs == 1 ? params->rgvarg[0].pdispVal : nullptr;
    IZ4LogMsg* message = nullptr;
    IZ4LogValue* value = nullptr;
    if (object && id == 2 &&
        SUCCEEDED(object->QueryInterface(IID_IZ4LogMsg, reinterpret_cast<void**>(&message)))) {
      message->get_Type(&seen.type);
      IZ4LogValues* values = nullptr;
      // Compared with S_OK, not SUCCEEDED: an S_FALSE answer counts as having no values, and the
      // count stays -1.
      if (seen.type == 1 && message->get_Values(&values) == S_OK) {
        values->get_Count(&seen.values);
        values->Release();
      }
      message->Release();
    }
    if (object && id == 1 &&
        SUCCEEDED(object->QueryInterface(IID_IZ4LogValue, reinterpret_cast<void**>(&value)))) {
      value->get_PartNumber(&seen.part);
      value->get_Group(&seen.group);
      value->Release();
    }
    // The atomic increment lets exactly one call be the first, even if calls overlap.
    const bool first = calls++ == 0;
    {
      std::lock_guard<std::mutex> hold(lock);
      events.push_back(seen);
    }
    changed.notify_all();
    // Runs after the event is stored and the lock released, so Events and WaitFor still work from
    // the test thread while the hook blocks.
    if (first && onEvent) onEvent();
    return S_OK;
  }

  std::vector<Seen> Events() {
    std::lock_guard<std::mutex> hold(lock);
    return events;
  }
  // Waits for at least count events, not exactly that many. Events that came before the call count
  // too, because the predicate is checked first; false means the timeout ran out.
  bool WaitFor(size_t count, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, timeout, [&] { return events.size() >= count; });
  }

  std::atomic<long> refs{0};
  std::atomic<int> calls{0};
  // Set it before Advise: Invoke reads it on another thread without taking the lock.
  std::function<void()> onEvent;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Seen> events;
};

// The one reference belongs to the interface pointer in itf. The returned class pointer carries
// none of its own, so it must not be used after that interface's last Release.
CZ4LiveLog* NewLiveLog(IZ4LiveLog** itf) {
  CZ4LiveLog* object = nullptr;
  EXPECT_EQ(z4::com::NewObject(&object, itf), S_OK);
  return object;
}

// Connects the sink and gives back the connection point and container at once; the connection
// lasts without them. The tests ignore the cookie and rely on the object's end to revoke the sink.
DWORD Advise(IZ4LiveLog* live, CSink& sink) {
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  EXPECT_EQ(live->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  EXPECT_EQ(container->FindConnectionPoint(DIID__IZ4LiveLogEvents, &point), S_OK);
  EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
  point->Release();
  container->Release();
  return cookie;
}

// A seam of part 3, group 1: one sample of it, one of another group.
std::vector<Msg> Seam(uint8_t sampleInterval) {
  // The interval byte decides whether the seam yields a values message: the tests expect one for 5
  // and none for 0.
  Msg block = Block();
  block[3 + 160] = sampleInterval;
  return {Name("LIVE Z4", 631, 12), Status(5),        block,      Event(2),
          Sample(3, 1, 40),         Sample(3, 2, 41), Event(5, 0)};
}

// The object is neither attached to the worker nor given a client, so well-formed calls answer
// S_FALSE instead of an error.
TEST(LiveLog, AnswersWithoutAClientObject) {
  ComApartment com;
  IZ4LiveLog* live = nullptr;
  CZ4LiveLog* object = NewLiveLog(&live);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetKind(), kHandlerLive);
  EXPECT_STREQ(object->GetClassName(), "CZ4LiveLog");
  BSTR host = SysAllocString(L"127.0.0.1");
  long logable = 7;
  EXPECT_EQ(live->Start(host, 5551, 3), S_FALSE);
  EXPECT_EQ(live->Stop(), S_FALSE);
  // Bad arguments are reported even without a client, so this check comes ahead of the S_FALSE
  // answer.
  EXPECT_EQ(live->get_IsLogable(nullptr, 5551, 3, &logable), E_INVALIDARG);
  EXPECT_EQ(live->get_IsLogable(host, 5551, 3, nullptr), E_INVALIDARG);
  EXPECT_EQ(live->get_IsLogable(host, 5551, 3, &logable), S_FALSE);
  IZ4SvrList* list = nullptr;
  IZ4SvrInfo* info = nullptr;
  EXPECT_EQ(live->get_SvrList(&list), S_FALSE);
  EXPECT_EQ(live->get_SvrInfo(nullptr, 5551, &info), E_INVALIDARG);
  EXPECT_EQ(live->get_SvrInfo(host, 5551, &info), S_FALSE);
  SysFreeString(host);

  IProvideClassInfo* provide = nullptr;
  ASSERT_EQ(live->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provide)), S_OK);
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(provide->GetClassInfo(&coclass), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_Z4LiveLog));
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  coclass->ReleaseTypeAttr(attr);
  coclass->Release();
  provide->Release();

  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(live->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  IConnectionPoint* point = nullptr;
  // IDispatch is a valid interface but not the object's event interface, so no connection point is
  // found for it.
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
  container->Release();
  // Zero here proves that the interfaces queried above gave back their references.
  EXPECT_EQ(live->Release(), 0u);
}

TEST(LiveLog, EventsOfTheWorkersSource) {
  ComApartment com;
  protolog::StartProtocolLogging();
  for (uint8_t interval : {uint8_t(5), uint8_t(0)}) {
    SCOPED_TRACE(interval);
    // Hides the apartment object of the same name. Interval 5 runs on COM 3 and interval 0 on COM
    // 4, so the second round does not continue the first one's source.
    const uint16_t com = interval ? 3 : 4;
    IZ4LiveLog* live = nullptr;
    CZ4LiveLog* object = NewLiveLog(&live);
    CSink sink;
    Advise(live, sink);
    // The COM number must match the one given to Deliver, or the sink sees nothing of the seam.
    ASSERT_TRUE(protolog::AttachOwnLogHandler(object, 0xFFFFFFFF, 0, uint8_t(com)));
    for (const Msg& m : Seam(interval)) Deliver(com, m);
    // Without a values message: the records of started, established, seam
    // start, seam end and one value.
    ASSERT_TRUE(sink.WaitFor(interval ? 7 : 6));
    // WaitFor returns as soon as the count is reached; the pause lets surplus events show up
    // before the exact counts below.
    std::this_thread::sleep_for(300ms);  // nothing more comes
    std::vector<Seen> events = sink.Events();
    int values = 0, valueMessages = 0;
    for (const Seen& e : events) {
      if (e.id == 1) {
        ++values;
        EXPECT_EQ(e.part, 3);
        EXPECT_EQ(e.group, 1);
      }
      if (e.id == 2 && e.type == 1) {
        ++valueMessages;
        EXPECT_EQ(e.values, 2);  // both samples of the seam travel in its values message
      }
    }
    EXPECT_EQ(values, 1);  // the sample of group 2 is not of the current part
    EXPECT_EQ(valueMessages, interval ? 1 : 0);
    EXPECT_TRUE(protolog::DetachOwnLogHandler(object));
    EXPECT_FALSE(protolog::DetachOwnLogHandler(object));  // detached, still alive
    EXPECT_EQ(live->Release(), 0u);
    EXPECT_EQ(sink.refs, 0);  // the sink is revoked with the object
  }
  protolog::StopProtocolLogging();
}

// Two objects listen to the same source while one sink hangs in its first event. The other sink
// must still get its full set.
TEST(LiveLog, ASlowSinkDelaysNobodyElse) {
  ComApartment com;
  protolog::StartProtocolLogging();
  IZ4LiveLog* slowLive = nullptr;
  IZ4LiveLog* fastLive = nullptr;
  CZ4LiveLog* slow = NewLiveLog(&slowLive);
  CZ4LiveLog* fast = NewLiveLog(&fastLive);
  CSink slowSink, fastSink;
  std::mutex gate;
  gate.lock();
  // The test thread holds the gate, so the first event blocks here until gate.unlock(); later
  // events do not run the hook.
  slowSink.onEvent = [&] { std::lock_guard<std::mutex> wait(gate); };
  Advise(slowLive, slowSink);
  Advise(fastLive, fastSink);
  ASSERT_TRUE(protolog::AttachOwnLogHandler(slow, 0xFFFFFFFF, 0, 5));
  ASSERT_TRUE(protolog::AttachOwnLogHandler(fast, 0xFFFFFFFF, 0, 5));
  for (const Msg& m : Seam(5)) Deliver(5, m);
  EXPECT_TRUE(fastSink.WaitFor(7));
  // The count is 1 and not 0 because Invoke stores the event before it runs the hook.
  EXPECT_EQ(slowSink.Events().size(), 1u);  // still inside its first event
  // Detaching from the worker does not wait for the blocked sink.
  EXPECT_TRUE(protolog::DetachOwnLogHandler(slow));
  gate.unlock();
  // Events queued before the detach are still delivered: the six missing ones follow once the gate
  // opens.
  EXPECT_TRUE(slowSink.WaitFor(7));
  EXPECT_TRUE(protolog::DetachOwnLogHandler(fast));
  EXPECT_EQ(slowLive->Release(), 0u);
  EXPECT_EQ(fastLive->Release(), 0u);
  protolog::StopProtocolLogging();
}

// Both hooks run on the thread that delivers the events, so a detach or release that waited for
// that thread would wait for itself.
TEST(LiveLog, StopAndLastReleaseFromInsideAHandler) {
  ComApartment com;
  protolog::StartProtocolLogging();
  IZ4LiveLog* stopLive = nullptr;
  IZ4LiveLog* releaseLive = nullptr;
  CZ4LiveLog* stopping = NewLiveLog(&stopLive);
  CZ4LiveLog* releasing = NewLiveLog(&releaseLive);
  CSink stopSink, releaseSink;
  std::atomic<bool> stopped{false}, released{false};
  // Stop needs a client object; detaching is the part that could wait.
  stopSink.onEvent = [&] {
    protolog::DetachOwnLogHandler(stopping);
    stopped = true;
  };
  releaseSink.onEvent = [&] {
    // Gives up the only reference while the object is still calling the sink. The test must not
    // touch releaseLive or releasing from here on.
    releaseLive->Release();
    released = true;
  };
  Advise(stopLive, stopSink);
  Advise(releaseLive, releaseSink);
  ASSERT_TRUE(protolog::AttachOwnLogHandler(stopping, 0xFFFFFFFF, 0, 6));
  ASSERT_TRUE(protolog::AttachOwnLogHandler(releasing, 0xFFFFFFFF, 0, 6));
  for (const Msg& m : Seam(5)) Deliver(6, m);
  // Polls for up to 400 times 25 ms, 10 seconds, so a deadlock in a hook shows as a failed
  // expectation below.
  for (int i = 0; i < 400 && !(stopped && released); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(released);
  // False because the hook has already detached this object.
  EXPECT_FALSE(protolog::DetachOwnLogHandler(stopping));
  // The released flag is set before the hook returns, so the object may still be finishing its
  // call into the sink; the pause gives it time to let go.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(releaseSink.refs, 0);  // the released object revoked its sink
  EXPECT_EQ(stopLive->Release(), 0u);
  EXPECT_EQ(stopSink.refs, 0);
  protolog::StopProtocolLogging();
}

// A sink that falls behind by more than the object's queue loses the oldest
// events, and is told so: a newMessage with the lag warning's kind before
// the events that follow the gap.
TEST(LiveLog, ASinkThatFallsBehindIsToldWhatWasDropped) {
  ComApartment com;
  protolog::StartProtocolLogging();
  IZ4LiveLog* live = nullptr;
  CZ4LiveLog* object = NewLiveLog(&live);
  CSink sink;
  std::mutex gate;
  gate.lock();
  sink.onEvent = [&] { std::lock_guard<std::mutex> wait(gate); };
  Advise(live, sink);
  ASSERT_TRUE(protolog::AttachOwnLogHandler(object, 0xFFFFFFFF, 0, 7));
  const std::vector<Msg> seam = Seam(5);
  // Leaves out the last message, the seam end, so that the samples sent below still belong to an
  // open part.
  for (size_t i = 0; i + 1 < seam.size(); ++i) Deliver(7, seam[i]);  // the part stays open
  // Makes sure the sink has entered its first event before the flood starts; otherwise it could
  // keep up for a while.
  ASSERT_TRUE(sink.WaitFor(1));
  constexpr int kSamples = 6000;
  // The sample value wraps at 256, so sample 256 carries 0 again; only the number of samples
  // matters here.
  for (int i = 0; i < kSamples; ++i) Deliver(7, Sample(3, 1, uint8_t(i)));
  std::this_thread::sleep_for(2s);  // the worker hands every sample on
  gate.unlock();
  // A lower bound only, as the number dropped depends on timing. The longer timeout allows for the
  // backlog.
  ASSERT_TRUE(sink.WaitFor(4000, 30s));
  std::this_thread::sleep_for(500ms);
  const std::vector<Seen> events = sink.Events();
  // The size serves as "not found": if the loop meets no warning, the ASSERT_LT below fails.
  size_t warning = events.size();
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].id == 2 && events[i].type == 242) {
      warning = i;
      break;
    }
  ASSERT_LT(warning, events.size()) << "nothing told the sink that events were dropped";
  // Without loss the 6000 samples alone would give at least 6000 events, so fewer proves that some
  // were dropped.
  EXPECT_LT(events.size(), size_t(kSamples));
  EXPECT_TRUE(protolog::DetachOwnLogHandler(object));
  EXPECT_EQ(live->Release(), 0u);
  protolog::StopProtocolLogging();
}

}  // namespace
