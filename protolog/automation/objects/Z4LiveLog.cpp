/*
 * Attaches the object as a log handler to one source, turns what the handler base accepts into
 * events and queues them for the advised sinks. Start detaches, clears the queue, sets the source
 * text and attaches again; Stop detaches and clears. In between, the Emit and On methods let
 * CPro2LogHandler do its work first and then build an event from its m_record or m_block. Queue
 * stamps each event with the source text, which Start writes under a lock of its own. The server
 * queries go through the global CZ4ToolClient instead and do not need a started log.
 */
#include <winsock2.h>

#include "protolog/automation/objects/Z4LiveLog.h"

#include <cstring>
#include <cwchar>

#include "devicelink/client/Z4ToolClient.h"
#include "foundation/hosts/HostAddress.h"
#include "foundation/texts/Texts.h"
#include "protolog/automation/objects/Z4SvrInfo.h"
#include "protolog/automation/objects/Z4SvrList.h"
#include "protolog/wiring/ProtocolLogging.h"

namespace z4::automation {
namespace {

constexpr uint32_t kNotFound = 0xFFFFFFFF;  // also the own server of a log source

bool IsLoopback(uint32_t ipv4) {
  return ipv4 == htonl(INADDR_LOOPBACK);
}

std::string WideToAnsi(BSTR text) {
  const std::wstring wide = BstrText(text);
  if (wide.empty()) return {};
  // The first call only measures. Because the length is passed in, no terminator is counted, and
  // the string gets exactly n bytes.
  const int n =
      WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

uint32_t Resolve(BSTR host) {
  const std::wstring text = BstrText(host);
  return ResolveIPv4Address(text.c_str());
}

}  // namespace

CZ4LiveLog::CZ4LiveLog()
    : m_sinks(std::make_shared<com::CSinkTable>(DIID__IZ4LiveLogEvents)),
      m_point(this, m_sinks),
      m_events(CLiveEventQueue::Start(m_sinks)) {}

// The order matters: detach first so that the worker has no handler to feed, then shut the queue
// down, then revoke the sinks it delivers to.
CZ4LiveLog::~CZ4LiveLog() {
  protolog::DetachOwnLogHandler(this);
  if (m_events) m_events->Shutdown();
  m_sinks->RevokeAll();
  // The handler base closes last; detached, its closing record reaches nobody.
}

HRESULT CZ4LiveLog::QueryOther(REFIID riid, void** out) {
  if (riid == IID_IConnectionPointContainer)
    *out = static_cast<IConnectionPointContainer*>(this);
  else if (riid == IID_IProvideClassInfo)
    *out = static_cast<IProvideClassInfo*>(this);
  else
    return E_NOINTERFACE;
  // The caller receives a new interface pointer and so owns one reference; a refused riid returns
  // above without counting.
  AddRef();
  return S_OK;
}

STDMETHODIMP CZ4LiveLog::EnumConnectionPoints(IEnumConnectionPoints** out) {
  return com::EnumSingleConnectionPoint(m_point, out);
}

STDMETHODIMP CZ4LiveLog::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
  return com::FindSingleConnectionPoint(m_point, riid, out);
}

STDMETHODIMP CZ4LiveLog::GetClassInfo(ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ITypeLib* lib = nullptr;
  // The registered library is preferred; the module's own copy serves when nothing is registered.
  if (FAILED(LoadRegTypeLib(kZ4LogsTypeLib.libid, kZ4LogsTypeLib.major, kZ4LogsTypeLib.minor, 0, &lib))) {
    const HRESULT hr = com::LoadOwnTypeLib(&lib);
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr = lib->GetTypeInfoOfGuid(CLSID_Z4LiveLog, out);
  // The library is released whether or not the class was found; a type info that was returned
  // keeps what it needs by itself.
  lib->Release();
  return hr;
}

STDMETHODIMP CZ4LiveLog::Start(BSTR IPAddr, short Port, short ComPort) {
  if (!CZ4ToolClient::Global()) return S_FALSE;
  const uint32_t address = Resolve(IPAddr);
  // An unknown host or a COM number no source can have leaves the object as
  // it was.
  if (address == kNotFound || ComPort < 1 || ComPort > 255) return S_FALSE;
  std::lock_guard<std::mutex> hold(m_lock);
  // Detaching before the queue is cleared keeps events of the former source from arriving behind
  // the Clear. If the attach below fails, the object stays detached and does not go back to that
  // source.
  protolog::DetachOwnLogHandler(this);
  if (m_events) m_events->Clear();
  {
    wchar_t text[64];
    const CString host = IpToText(address);
    // Port comes as a signed short, so 40000 arrives as -25536; the cast to uint16_t prints 40000
    // again.
    std::swprintf(text, 64, L"COM%d@%ls:%d", int(ComPort), static_cast<LPCWSTR>(host), int(uint16_t(Port)));
    // The text is set before the attach, so the first event of the new source already carries it.
    std::lock_guard<std::mutex> source(m_sourceLock);
    m_source = text;
  }
  // A loopback address goes to the attach as kNotFound, the mark for the own server. It cannot be
  // mixed up with a failed lookup, which has returned above.
  const uint32_t source = IsLoopback(address) ? kNotFound : address;
  return protolog::AttachOwnLogHandler(this, source, uint16_t(Port), uint8_t(ComPort)) ? S_OK : S_FALSE;
}

STDMETHODIMP CZ4LiveLog::Stop() {
  if (!CZ4ToolClient::Global()) return S_FALSE;
  std::lock_guard<std::mutex> hold(m_lock);
  const bool attached = protolog::DetachOwnLogHandler(this);
  if (m_events) m_events->Clear();  // nothing queued follows a Stop
  return attached ? S_OK : S_FALSE;
}

// S_FALSE means that there was no client to ask and leaves the result untouched; an unknown host
// is a regular answer, S_OK with 0.
STDMETHODIMP CZ4LiveLog::get_IsLogable(BSTR IPAddr, short Port, short ComPort, long* result) {
  if (!IPAddr || !result) return E_INVALIDARG;
  CZ4ToolClient* client = CZ4ToolClient::Global();
  if (!client) return S_FALSE;
  *result = 0;
  uint32_t address = Resolve(IPAddr);
  if (address == kNotFound) return S_OK;
  // This query marks the own server with 0, while the attach in Start uses kNotFound; the two
  // marks are not interchangeable.
  if (IsLoopback(address)) address = 0;  // the process's own server
  char name[260] = {};
  *result =
      client->IsPro2Logable(address, uint16_t(Port), uint32_t(uint16_t(ComPort)), name, sizeof name) ? 1 : 0;
  return S_OK;
}

STDMETHODIMP CZ4LiveLog::get_SvrList(IZ4SvrList** result) {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  if (!client) return S_FALSE;
  auto list = std::make_unique<SERVER_LIST>();
  // Zeroed before the client fills it, so that entries it does not write read as zero in Fill.
  std::memset(list.get(), 0, sizeof(SERVER_LIST));
  if (!client->GetServers(list.get())) return S_FALSE;
  if (!result) return E_POINTER;
  CZ4SvrList* made = nullptr;
  const HRESULT hr = com::NewObject(&made, result);
  if (SUCCEEDED(hr)) made->Fill(*list);
  return hr;
}

STDMETHODIMP CZ4LiveLog::get_SvrInfo(BSTR HostName, short Port, IZ4SvrInfo** result) {
  if (!HostName) return E_INVALIDARG;
  CZ4ToolClient* client = CZ4ToolClient::Global();
  if (!client) return S_FALSE;
  if (!result) return E_POINTER;
  *result = nullptr;
  SERVER_INFO info{};
  const std::string host = WideToAnsi(HostName);
  if (!client->GetServerInfo(host.c_str(), uint16_t(Port), &info, 10000)) return S_FALSE;
  CZ4SvrInfo* made = nullptr;
  const HRESULT hr = com::NewObject(&made, result);
  if (SUCCEEDED(hr)) made->Fill(info);
  return hr;
}

// Returns a copy made under the lock, since Start may replace the text while an event is being
// stamped.
std::wstring CZ4LiveLog::SourceText() {
  std::lock_guard<std::mutex> hold(m_sourceLock);
  return m_source;
}

// Takes m_sourceLock and not m_lock, so an event does not have to wait for a whole Start or Stop,
// which hold m_lock to their end. Without a queue the event is dropped.
void CZ4LiveLog::Queue(LiveEvent&& event) {
  if (!m_events) return;
  event.source = SourceText();
  m_events->Push(std::move(event));
}

// The message of a plain record is the bytes of m_record alone; a record that the base refuses
// makes no event.
bool CZ4LiveLog::EmitRecord() {
  if (!CPro2LogHandler::EmitRecord()) return false;
  LiveEvent event;
  event.id = kNewMessageEvent;
  event.message.resize(sizeof(PRO2LOGREC));
  std::memcpy(event.message.data(), &m_record, sizeof(PRO2LOGREC));
  Queue(std::move(event));
  return true;
}

// Lays the message out as record, block and samples without gaps, the layout CZ4LogMsg takes apart
// again. Returning true without an event still tells the caller that the base accepted the values.
bool CZ4LiveLog::EmitMeasureValues(uint64_t time, const Z4MESSWERT* samples, uint32_t count) {
  if (!CPro2LogHandler::EmitMeasureValues(time, samples, count)) return false;
  if ((m_block.flags & 0xFF) == 0) return true;  // sample interval 0: no values message
  // Without samples the message still goes out, as a record and a block whose count is 0.
  if (!samples) count = 0;
  LiveEvent event;
  event.id = kNewMessageEvent;
  const size_t sampleBytes = size_t(count) * sizeof(Z4MESSWERT);  // no 32-bit wrap
  event.message.resize(sizeof(PRO2LOGREC) + sizeof(PRO2MEASUREBLOCK) + sampleBytes);
  uint8_t* at = event.message.data();
  std::memcpy(at, &m_record, sizeof(PRO2LOGREC));
  // The count is corrected in a copy, so the block kept by the handler base is not changed by
  // sending an event.
  PRO2MEASUREBLOCK block = m_block;
  block.count = count;
  std::memcpy(at + sizeof(PRO2LOGREC), &block, sizeof(PRO2MEASUREBLOCK));
  if (sampleBytes) std::memcpy(at + sizeof(PRO2LOGREC) + sizeof(PRO2MEASUREBLOCK), samples, sampleBytes);
  Queue(std::move(event));
  return true;
}

bool CZ4LiveLog::OnMeasureValue(const uint8_t* m, size_t n) {
  if (!CPro2LogHandler::OnMeasureValue(m, n)) return false;
  LiveEvent event;
  event.id = kNewValueEvent;
  // A sample's bytes need the flag word of their block to be read, so the current flags travel
  // with it.
  event.sample.flags = m_block.flags;
  // Byte 0 of m is not part of the sample; the copied bytes begin at m + 1.
  std::memcpy(event.sample.s, m + 1, sizeof(event.sample.s));
  Queue(std::move(event));
  return true;
}

}  // namespace z4::automation
