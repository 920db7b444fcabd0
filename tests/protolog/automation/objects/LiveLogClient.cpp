// A client process of the automation server that knows it only by ProgID
// and by the event interface's IID: makes "Z4Tool.Z4LiveLog" out of
// process, advises an _IZ4LiveLogEvents sink, calls the methods by name
// through IDispatch and prints what it gets, one line each:
//   call <name> 0x<HRESULT>
//   event 2 type=<Type> from=<From> group=<Group> part=<Part> info=<Info>
//       alarm=<Alarm> values=<Values.Count, -1 without>   (newMessage)
//   event 1 type=-1 from=<From> part=<PartNumber>         (newValue)
//   events <count>
// Arguments: COM number, seconds to wait for events, and optionally
// "GROUP.PART": wait for that part's end (a seam end with info 1) instead of
// two events.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const IID kLiveLogEvents = {0xE8D6D29E, 0x1B4A, 0x4511, {0x9F, 0x7A, 0x6B, 0xF7, 0xA0, 0x2B, 0xB5, 0x20}};

// IZ4LiveLog as its type library lays it out, to see HRESULTs unchanged.
const IID kLiveLog = {0x5DFAC2DE, 0xFCC0, 0x4131, {0x8E, 0xAB, 0x43, 0xFC, 0x2C, 0x05, 0xFF, 0xF1}};
struct ILiveLog : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_IsLogable(BSTR, short, short, long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SvrList(IDispatch**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SvrInfo(BSTR, short, IDispatch**) = 0;
  virtual HRESULT STDMETHODCALLTYPE Start(BSTR, short, short) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
};

HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params{args, nullptr, count, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

std::string Narrow(BSTR text) {
  std::string out;
  for (UINT i = 0; text && i < SysStringLen(text); ++i) out += char(text[i]);
  return out;
}

std::atomic<int> g_events{0};
std::atomic<bool> g_partEnded{false};
int g_untilGroup = -1, g_untilPart = -1;

short ShortOf(IDispatch* object, const wchar_t* name) {
  VARIANT v;
  VariantInit(&v);
  Call(object, name, DISPATCH_PROPERTYGET, nullptr, 0, &v);
  const short value = v.vt == VT_I2 ? v.iVal : -1;
  VariantClear(&v);
  return value;
}

// The sample count of a message's Values, -1 when it has none.
long ValuesOf(IDispatch* message) {
  VARIANT v, count;
  VariantInit(&v);
  VariantInit(&count);
  long n = -1;
  if (Call(message, L"Values", DISPATCH_PROPERTYGET, nullptr, 0, &v) == S_OK && v.vt == VT_DISPATCH &&
      v.pdispVal && Call(v.pdispVal, L"Count", DISPATCH_PROPERTYGET, nullptr, 0, &count) == S_OK &&
      count.vt == VT_I4)
    n = count.lVal;
  VariantClear(&count);
  VariantClear(&v);
  return n;
}

class CSink : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != kLiveLogEvents) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }  // static lifetime
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    if (params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_BADPARAMCOUNT;
    IDispatch* object = params->rgvarg[0].pdispVal;
    VARIANT from;
    VariantInit(&from);
    Call(object, L"From", DISPATCH_PROPERTYGET, nullptr, 0, &from);
    const std::string source = from.vt == VT_BSTR ? Narrow(from.bstrVal) : "";
    VariantClear(&from);
    if (id == 2) {
      const short type = ShortOf(object, L"Type"), info = ShortOf(object, L"Info");
      const short group = ShortOf(object, L"Group"), part = ShortOf(object, L"Part");
      std::printf("event 2 type=%d from=%s group=%d part=%d info=%d alarm=%d values=%ld\n", type,
                  source.c_str(), group, part, info, ShortOf(object, L"Alarm"), ValuesOf(object));
      if (type == 5 && info == 1 && group == g_untilGroup && part == g_untilPart) g_partEnded = true;
    } else {
      std::printf("event %ld type=-1 from=%s part=%d\n", long(id), source.c_str(),
                  ShortOf(object, L"PartNumber"));
    }
    std::fflush(stdout);
    ++g_events;
    return S_OK;
  }
};

CSink g_sink;

void Report(const char* name, HRESULT hr) {
  std::printf("call %s 0x%08lX\n", name, static_cast<unsigned long>(hr));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const short com = short(std::atoi(argv[1]));
  const int seconds = std::atoi(argv[2]);
  if (argc > 3) std::sscanf(argv[3], "%d.%d", &g_untilGroup, &g_untilPart);
  const bool untilPart = g_untilPart >= 0;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(L"Z4Tool.Z4LiveLog", &clsid);
  Report("CLSIDFromProgID", hr);
  IDispatch* live = nullptr;
  if (SUCCEEDED(hr))
    hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&live));
  Report("CoCreateInstance", hr);
  if (FAILED(hr)) return 1;

  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  DWORD cookie = 0;
  hr = live->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(kLiveLogEvents, &point);
  Report("FindConnectionPoint", hr);
  if (SUCCEEDED(hr)) hr = point->Advise(&g_sink, &cookie);
  Report("Advise", hr);
  std::printf("cookie %lu\n", static_cast<unsigned long>(cookie));

  // The dual interface where it marshals (it does not under Wine), else by
  // name through IDispatch, which answers S_OK for S_FALSE.
  ILiveLog* vtable = nullptr;
  Report("QueryInterface", live->QueryInterface(kLiveLog, reinterpret_cast<void**>(&vtable)));
  auto start = [&](const wchar_t* host) {
    BSTR text = SysAllocString(host);
    HRESULT result;
    if (vtable) {
      result = vtable->Start(text, 5551, com);
    } else {
      VARIANT args[3];  // reversed order
      args[2].vt = VT_BSTR;
      args[2].bstrVal = text;
      args[1].vt = VT_I2;
      args[1].iVal = 5551;
      args[0].vt = VT_I2;
      args[0].iVal = com;
      result = Call(live, L"Start", DISPATCH_METHOD, args, 3, nullptr);
    }
    SysFreeString(text);
    return result;
  };
  auto stop = [&] {
    return vtable ? vtable->Stop() : Call(live, L"Stop", DISPATCH_METHOD, nullptr, 0, nullptr);
  };
  Report("StopNeverStarted", stop());
  Report("StartUnknownHost", start(L"no-such-host.invalid"));
  Report("Start", start(L"127.0.0.1"));
  for (int i = 0; i < seconds * 10 && (untilPart ? !g_partEnded : g_events < 2); ++i) Sleep(100);
  Report("Stop", stop());
  if (vtable) vtable->Release();
  std::printf("events %d\n", int(g_events));
  std::fflush(stdout);

  if (point) {
    Report("Unadvise", point->Unadvise(cookie));
    Report("UnadviseAgain", point->Unadvise(cookie));
    point->Release();
  }
  if (container) container->Release();
  live->Release();
  CoUninitialize();
  return 0;
}
