/*
 * Turns calls on the log configuration, or on one job in it, into packet bodies, sends them
 * through the process-wide pipe client and decodes the answers. One vector serves both ways: Ask
 * replaces the request bytes with the answer, so callers check the size before they read fields.
 * CPro2LogCfgClient must first obtain a nonzero owner id, and its other requests send nothing
 * without it. The job objects it hands out carry only a server handle, which leads each of their
 * bodies. A failed request shows up as zero, false, null or an empty text, except in TestSps,
 * which returns -1.
 */
#include "protolog/jobs/LogCfgClient.h"

#include <cstring>

#include "devicelink/client/ClientHooks.h"
#include "devicelink/client/Z4ToolClient.h"
#include "protolog/jobs/LogConfigBodies.h"
#include "protolog/jobs/LogConfigDispatch.h"
#include "protolog/plc/S5Connection.h"

using namespace logcfg;

namespace {
constexpr DWORD kRightChangeLogSettings = 0x08;
// Longer than the 10000 ms default of Ask; the answer comes only after the server has run the PLC
// test.
constexpr DWORD kTestTimeoutMs = 15000;

std::u16string Wire(const std::wstring& text) {
  return ToWire(text);
}

// Writes each UTF-16 unit low byte first, then a two-byte zero. An empty text still takes those
// two bytes, which keeps a following text findable.
void AppendText(std::vector<uint8_t>& body, const std::wstring& text) {
  for (char16_t c : Wire(text)) {
    body.push_back(static_cast<uint8_t>(c));
    body.push_back(static_cast<uint8_t>(c >> 8));
  }
  body.push_back(0);
  body.push_back(0);
}

}  // namespace

namespace logclient {

// The body is both input and output. It is replaced only when an answer came; on failure, or for
// an unanswered request, it still holds the request bytes.
bool Ask(uint16_t id, std::vector<uint8_t>& body, bool answered, DWORD timeoutMs, HANDLE account) {
  CZ4ToolClient* client = CZ4ToolClient::Global();
  if (!client) return false;
  // An empty vector may have a null data pointer, so a body of length 0 is sent with the address
  // of this byte instead.
  uint8_t none = 0;
  void* data = body.empty() ? &none : body.data();
  // This path hands over no account, and true means only that RequestLocal returned something.
  if (!answered)
    return client->RequestLocal(id, data, static_cast<uint32_t>(body.size()), 0, timeoutMs) != nullptr;
  uint32_t received = 0;
  void* reply = client->Request(0, 0, id, data, static_cast<uint32_t>(body.size()), CZ4ToolClient::kAnyLength,
                                timeoutMs, &received, account);
  if (!reply) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(reply);
  // The bytes are copied out before FreeReply releases the buffer they lie in.
  body.assign(bytes, bytes + received);
  CZ4ToolClient::FreeReply(reply);
  return true;
}

}  // namespace logclient

using logclient::Ask;

// m_owner stays 0 when the right is refused, no answer comes or the answer is not exactly 8 bytes;
// IsOwner then tells the caller that nothing is held.
CPro2LogCfgClient::CPro2LogCfgClient() {
  const Z4ClientHooks& hooks = GetZ4ClientHooks();
  HANDLE account = nullptr;  // the claim goes as the account that holds the right
  // Without a checkRight hook the request goes out with a null account.
  if (hooks.checkRight && !hooks.checkRight(kRightChangeLogSettings, &account)) return;
  std::vector<uint8_t> body;
  if (Ask(kLogCfg, body, true, 10000, account) && body.size() == kOwnerIdBody)
    std::memcpy(&m_owner, body.data(), 8);
  // The token is needed only for the claim and is closed whether or not that succeeded.
  if (account) CloseHandle(account);
}

CPro2LogCfgClient::~CPro2LogCfgClient() {
  Done();
}

// Clearing m_owner makes a second call, or the destructor after an explicit Done, send nothing.
void CPro2LogCfgClient::Done() {
  if (!m_owner) return;
  std::vector<uint8_t> body;
  Ask(kLogCfgDone, body, false);
  m_owner = 0;
}

void CPro2LogCfgClient::Save() {
  if (!m_owner) return;
  std::vector<uint8_t> body;
  Ask(kLogCfgSave, body, false);
}

// Sends an empty body and accepts exactly one byte back. A 0 can mean "no", "not the owner" or "no
// answer"; callers can't tell these apart.
static uint8_t AskByte(uint64_t owner, uint16_t id) {
  if (!owner) return 0;
  std::vector<uint8_t> body;
  return Ask(id, body, true) && body.size() == 1 ? body[0] : 0;
}

uint8_t CPro2LogCfgClient::IsLogging() {
  return AskByte(m_owner, kIsLogging);
}
uint8_t CPro2LogCfgClient::LogOn() {
  return AskByte(m_owner, kLogOn);
}
uint8_t CPro2LogCfgClient::LogOff() {
  return AskByte(m_owner, kLogOff);
}

// Takes the position in the list, not a job handle. The answer overwrites the index in the same
// four bytes, and only the value 1 counts as deleted.
bool CPro2LogCfgClient::DeleteJob(uint32_t index) {
  if (!m_owner) return false;
  std::vector<uint8_t> body(4);
  PutU32(body, 0, index);
  return Ask(kDeleteJob, body, true) && body.size() == 4 && GetU32(body, 0) == 1;
}

uint32_t CPro2LogCfgClient::GetJobCount() {
  if (!m_owner) return 0;
  std::vector<uint8_t> body;
  return Ask(kJobCount, body, true) && body.size() == 4 ? GetU32(body, 0) : 0;
}

// Exchanges a list position for the job's handle; handle 0 means there is no job at that position.
// The caller owns the returned object, and destroying it sends nothing.
std::unique_ptr<CPro2LogJobClient> CPro2LogCfgClient::GetJob(uint32_t index) {
  if (!m_owner) return nullptr;
  std::vector<uint8_t> body(4);
  PutU32(body, 0, index);
  if (!Ask(kGetJob, body, true) || body.size() != 4 || GetU32(body, 0) == 0) return nullptr;
  return std::make_unique<CPro2LogJobClient>(GetU32(body, 0));
}

std::unique_ptr<CPro2LogJobClient> CPro2LogCfgClient::AddJob() {
  if (!m_owner) return nullptr;
  std::vector<uint8_t> body;
  // A failed add is answered with an empty body rather than a zero handle, so the size check is
  // what catches it.
  if (!Ask(kAddJob, body, true) || body.size() != 4 || GetU32(body, 0) == 0) return nullptr;
  return std::make_unique<CPro2LogJobClient>(GetU32(body, 0));
}

// Reads the server state directly instead of going through Ask; the flag is the second of its five
// bytes.
uint8_t CPro2LogCfgClient::IsLogSwitchBusy() {
  if (!m_owner) return 0;
  CZ4ToolClient* client = CZ4ToolClient::Global();
  uint8_t state[5] = {};
  return client && client->GetServerState(state) ? state[1] : 0;
}

// ---- one job ----------------------------------------------------------------

std::vector<uint8_t> CPro2LogJobClient::Body(size_t size) const {
  // At least four bytes, so the handle always fits. The zero fill matters too: fields a request
  // doesn't set, and its result byte, go out as 0.
  std::vector<uint8_t> body(size < 4 ? 4 : size, 0);
  PutU32(body, kHandleAt, m_handle);
  return body;
}

// The answer text starts at byte 0, because it replaces the handle that was sent. A failed request
// also gives an empty text.
std::wstring CPro2LogJobClient::AskText(uint16_t id) {
  std::vector<uint8_t> body = Body(4);
  if (!Ask(id, body, true)) return std::wstring();
  return FromWire(ReadText(body, 0));
}

uint32_t CPro2LogJobClient::GetHostCount() {
  std::vector<uint8_t> body = Body(4);
  return Ask(kJobHostCount, body, true) && body.size() == 4 ? GetU32(body, 0) : 0;
}

void CPro2LogJobClient::SaveCfg() {
  std::vector<uint8_t> body = Body(4);
  Ask(kJobSave, body, false);
}

std::wstring CPro2LogJobClient::GetName() {
  return AskText(kJobName);
}
std::wstring CPro2LogJobClient::GetLogPath() {
  return AskText(kJobLogPath);
}
std::wstring CPro2LogJobClient::GetPathSpec() {
  return AskText(kJobPathSpec);
}

// The answer keeps the 19-byte request layout: index at 4, address at 8, port at 12, result at 18.
// The outputs are written whenever a full body came, even with result 0, so callers must test the
// result; without a full body they stay untouched.
uint8_t CPro2LogJobClient::GetHostAddress(uint32_t index, uint32_t* ipv4, uint16_t* port) {
  std::vector<uint8_t> body = Body(kHostBody);
  PutU32(body, kIndexAt, index);
  if (!Ask(kJobHostAddress, body, true) || body.size() < kHostBody) return 0;
  *ipv4 = GetU32(body, kHostIpv4At);
  *port = GetU16(body, kHostPortAt);
  return body[kHostResultAt];
}

// Both sets are written only on a nonzero result. The 41 bytes are handle and index (8), two sets
// of 16 and the result byte.
uint8_t CPro2LogJobClient::GetComPresence(uint32_t index, jobtext::ComSet* present, jobtext::ComSet* logged) {
  std::vector<uint8_t> body = Body(kPresenceBody);
  PutU32(body, kIndexAt, index);
  if (!Ask(kJobComPresence, body, true) || body.size() < kPresenceBody || !body[kPresenceResultAt]) return 0;
  std::memcpy(present->data(), body.data() + kSetAt, 16);
  std::memcpy(logged->data(), body.data() + kLoggedAt, 16);
  return body[kPresenceResultAt];
}

// Byte 24 is the result here, but the start of the logged set in a presence body, so the two
// layouts can't be exchanged.
uint8_t CPro2LogJobClient::GetComLogged(uint32_t index, jobtext::ComSet* logged) {
  std::vector<uint8_t> body = Body(kSetBody);
  PutU32(body, kIndexAt, index);
  if (!Ask(kJobGetComLogged, body, true) || body.size() < kSetBody || !body[kSetResultAt]) return 0;
  std::memcpy(logged->data(), body.data() + kSetAt, 16);
  return body[kSetResultAt];
}

// Adding and removing name the host by address and port, so the index field at byte 4 stays 0.
uint8_t CPro2LogJobClient::HostRequest(uint16_t id, uint32_t ipv4, uint16_t port) {
  std::vector<uint8_t> body = Body(kHostBody);
  PutU32(body, kHostIpv4At, ipv4);
  PutU16(body, kHostPortAt, port);
  return Ask(id, body, true) && body.size() >= kHostBody ? body[kHostResultAt] : 0;
}

uint8_t CPro2LogJobClient::AddHost(uint32_t ipv4, uint16_t port) {
  return HostRequest(kJobAddHost, ipv4, port);
}
uint8_t CPro2LogJobClient::RemoveHost(uint32_t ipv4, uint16_t port) {
  return HostRequest(kJobRemoveHost, ipv4, port);
}

void CPro2LogJobClient::SetName(const std::wstring& name) {
  std::vector<uint8_t> body = Body(4);
  AppendText(body, name);
  Ask(kJobSetName, body, false);
}

// The set goes in and comes out: after success it holds what the server reports as logged, which
// may differ from what was asked. On failure it is left as it was.
uint8_t CPro2LogJobClient::SetComLogged(uint32_t index, jobtext::ComSet* logged) {
  std::vector<uint8_t> body = Body(kSetBody);
  PutU32(body, kIndexAt, index);
  std::memcpy(body.data() + kSetAt, logged->data(), 16);
  if (!Ask(kJobSetComLogged, body, true) || body.size() < kSetBody || !body[kSetResultAt]) return 0;
  std::memcpy(logged->data(), body.data() + kSetAt, 16);
  return body[kSetResultAt];
}

// Byte 4 carries the wanted flag out and the outcome of the change back, so the return value is
// not an echo of the flag.
uint8_t CPro2LogJobClient::SetIncluded(bool included) {
  std::vector<uint8_t> body = Body(kFlagBody);
  body[kFlagAt] = included ? 1 : 0;
  return Ask(kJobInclude, body, true) && body.size() >= kFlagBody ? body[kFlagAt] : 0;
}

uint8_t CPro2LogJobClient::IsIncluded() {
  std::vector<uint8_t> body = Body(4);
  return Ask(kJobIncluded, body, true) && body.size() == 1 ? body[0] : 0;
}

// The answer is a text, not a flag. It is empty for a COM outside 1..99 and also when the request
// fails.
std::wstring CPro2LogJobClient::IsLogable(uint32_t ipv4, uint16_t port, uint32_t com) {
  std::vector<uint8_t> body = Body(kHostBody);
  PutU32(body, kHostIpv4At, ipv4);
  PutU16(body, kHostPortAt, port);
  PutU32(body, kHostComAt, com);
  if (!Ask(kJobIsLogable, body, true, 15000)) return std::wstring();
  return FromWire(ReadText(body, 0));
}

// The order is fixed: the server reads the pattern where the folder text ended. A folder of 4
// characters takes 10 bytes from byte 4, so the pattern starts at byte 14.
void CPro2LogJobClient::SetPathSpec(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<uint8_t> body = Body(4);
  AppendText(body, folder);
  AppendText(body, pattern);
  Ask(kJobSetPathSpec, body, false);
}

// Behind the handle 19 bytes are left for the settings; PRO2SPSSETTINGS must not outgrow them, or
// this copy would run past the body.
bool CPro2LogJobClient::GetSpsSettings(PRO2SPSSETTINGS* settings) {
  std::vector<uint8_t> body = Body(kPlcBody);
  if (!Ask(kJobGetPlc, body, true) || body.size() != kPlcBody) return false;
  std::memcpy(settings, body.data() + kPlcAt, sizeof(*settings));
  return true;
}

bool CPro2LogJobClient::SetSpsSettings(const PRO2SPSSETTINGS& settings) {
  std::vector<uint8_t> body = Body(kPlcBody);
  std::memcpy(body.data() + kPlcAt, &settings, sizeof(settings));
  // A refused change is answered without the settings.
  return Ask(kJobSetPlc, body, true) && body.size() == kPlcBody;
}

uint8_t CPro2LogJobClient::GetSeparateSeams() {
  std::vector<uint8_t> body = Body(4);
  return Ask(kJobGetSeparateSeams, body, true) && body.size() == 1 ? body[0] : 0;
}

// Sent as an answered request although the answer is ignored, so the call returns only once the
// request has been answered or has failed.
void CPro2LogJobClient::SetSeparateSeams(bool separate) {
  std::vector<uint8_t> body = Body(kFlagBody);
  body[kFlagAt] = separate ? 1 : 0;
  Ask(kJobSetSeparateSeams, body, true);
}

// The buffer must hold 2048 bytes, which are both sent and overwritten. On -1 neither the buffer
// nor the other outputs are touched.
int CPro2LogJobClient::TestSps(uint8_t* buffer, uint32_t* fetchMs, uint32_t* writeMs, CString* fetchError,
                               CString* writeError) {
  std::vector<uint8_t> body = Body(kTestBody);
  std::memcpy(body.data() + kTestDataAt, buffer, kTestDataSize);
  if (!Ask(kJobTestPlc, body, true, kTestTimeoutMs) || body.size() != kTestBody) return -1;
  std::memcpy(buffer, body.data() + kTestDataAt, kTestDataSize);
  *fetchMs = GetU32(body, kTestFetchMsAt);
  *writeMs = GetU32(body, kTestWriteMsAt);
  // Each error is two DWORDs in one value, the first in the low half: 0x0000000200000005 is passed
  // on as 5 and 2.
  const uint64_t fe = GetU64(body, kTestFetchErrorAt);
  const uint64_t we = GetU64(body, kTestWriteErrorAt);
  *fetchError = CS5Connection::FormatErrorText(static_cast<DWORD>(fe), static_cast<DWORD>(fe >> 32));
  *writeError = CS5Connection::FormatErrorText(static_cast<DWORD>(we), static_cast<DWORD>(we >> 32));
  return static_cast<int>(GetU32(body, kTestResultAt));
}
