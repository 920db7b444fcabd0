#include "tests/devicelink/client/FakeSwitch.h"

#include <sddl.h>

#include <cstring>

#include "devicelink/protocol/RemoteCommands.h"

namespace {
std::atomic<uint32_t> g_inboundNumber{0x7F000000};
std::wstring Hex8(uint32_t n) {
  wchar_t d[16];
  swprintf(d, 16, L"%08X", n);
  return d;
}

// Pipes owned by this process's account, open to everyone, as the switch
// makes them: the client links only to a server pipe of an account it
// trusts.
struct OwnPipeSecurity {
  PSECURITY_DESCRIPTOR sd = nullptr;
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  OwnPipeSecurity() {
    HANDLE token = nullptr;
    alignas(8) BYTE user[512];
    DWORD size = 0;
    LPWSTR sid = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
        GetTokenInformation(token, TokenUser, user, sizeof(user), &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid)) {
      const std::wstring text = std::wstring(L"O:") + sid + L"D:(A;;GA;;;WD)";
      if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &sd, nullptr))
        sa.lpSecurityDescriptor = sd;
    }
    if (sid) LocalFree(sid);
    if (token) CloseHandle(token);
  }
  ~OwnPipeSecurity() {
    if (sd) LocalFree(sd);
  }
};

SECURITY_ATTRIBUTES* OwnPipe() {
  static OwnPipeSecurity security;
  return &security.sa;
}
}

FakeSwitch::FakeSwitch(Handler handler) : m_handler(std::move(handler)) {
  static std::atomic<int> instance{0};
  m_name = L"\\\\.\\Pipe\\Z4TOOL_TEST_SWITCH_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++instance);
  // One instance, made before the constructor returns and reused for every
  // link as the switch does: a client never finds the name missing, however
  // slowly the accept thread runs, and waits while it is busy.
  m_well = CreateNamedPipeW(m_name.c_str(), PIPE_ACCESS_INBOUND,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, OwnPipe());
  m_accept = std::thread([this] { AcceptLoop(); });
}

namespace {
// Opens a pipe by name and lets go at once: ends a ConnectNamedPipe that
// waits on its server end.
void Knock(const std::wstring& name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}
}  // namespace

FakeSwitch::~FakeSwitch() {
  m_stop = true;
  // The accept loop may be between two instances of the well-known pipe,
  // where a knock finds nothing: knock until it has ended.
  while (!m_acceptEnded) {
    Knock(m_name);
    Sleep(2);
  }
  m_accept.join();
  CutAll();
  std::lock_guard<std::mutex> lock(m_clientsLock);
  for (auto& c : m_clients) {
    // A reader still waiting for its client to open the inbound pipe.
    while (c->reader.joinable() && !c->served) {
      Knock(c->inboundName);
      Sleep(2);
    }
    if (c->reader.joinable()) c->reader.join();
  }
}

void FakeSwitch::CutAll() {
  std::lock_guard<std::mutex> lock(m_clientsLock);
  for (auto& c : m_clients) {
    std::lock_guard<std::mutex> w(c->writeLock);
    if (c->replyPipe != INVALID_HANDLE_VALUE) CloseHandle(c->replyPipe);
    c->replyPipe = INVALID_HANDLE_VALUE;
    // Ends the reader's ReadFile: the client end stays, ours goes.
    DisconnectNamedPipe(c->inbound);
  }
}

void FakeSwitch::AcceptLoop() {
  struct Ended {
    std::atomic<bool>& flag;
    ~Ended() { flag = true; }
  } ended{m_acceptEnded};
  HANDLE well = m_well;
  if (well == INVALID_HANDLE_VALUE) return;
  while (!m_stop) {
    if (!ConnectNamedPipe(well, nullptr)) {
      DWORD e = GetLastError();
      // A client that wrote and closed before we got here left its bytes.
      if (e != ERROR_PIPE_CONNECTED && e != ERROR_NO_DATA) {
        DisconnectNamedPipe(well);
        Sleep(1);
        continue;
      }
    }
    if (m_stop) break;
    CPacketReader reader;
    Z4Packet p;
    bool ok = ReadPipePacket(well, reader, p);
    DisconnectNamedPipe(well);
    if (!ok || p.header.id != PACKET_ID_CONNECTPIPE || p.body.size() != 12) continue;
    CONNECTPIPE_BODY body;
    std::memcpy(&body, p.body.data(), sizeof(body));
    auto c = std::make_unique<Client>();
    c->replyPipe = CreateFileW((m_name + Hex8(body.a)).c_str(), GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (c->replyPipe == INVALID_HANDLE_VALUE) continue;
    if (refuseLinks.load() > 0) {
      --refuseLinks;
      const CONNECTPIPE_BODY refusal = {0, 0, 0};
      Reply(*c, p.header, &refusal, sizeof(refusal));
      CloseHandle(c->replyPipe);
      ++m_refused;
      continue;
    }
    uint32_t n = 0;
    for (int tries = 0; tries < 100 && c->inbound == INVALID_HANDLE_VALUE; ++tries) {
      n = ++g_inboundNumber;
      c->inboundName = m_name + Hex8(n);
      c->inbound =
          CreateNamedPipeW(c->inboundName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, OwnPipe());
    }
    CONNECTPIPE_BODY answer = {n, 0, 1};
    Client* raw = c.get();
    {
      std::lock_guard<std::mutex> lock(m_clientsLock);
      m_clients.push_back(std::move(c));
    }
    Reply(*raw, p.header, &answer, sizeof(answer));
    ++m_links;
    raw->reader = std::thread([this, raw] { Serve(raw); });
  }
  CloseHandle(well);
}

void FakeSwitch::Serve(Client* c) {
  struct Ended {
    std::atomic<bool>& flag;
    ~Ended() { flag = true; }
  } ended{c->served};
  if (!ConnectNamedPipe(c->inbound, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
  CPacketReader reader;
  for (;;) {
    Z4Packet p;
    if (!ReadPipePacket(c->inbound, reader, p)) return;
    m_handler(*this, *c, p);
  }
}

void FakeSwitch::Write(Client& c, const PACKET_HEADER& header, const void* body) {
  std::lock_guard<std::mutex> lock(c.writeLock);
  if (c.replyPipe != INVALID_HANDLE_VALUE) WritePacket(c.replyPipe, header, body);
}

void FakeSwitch::AcceptConnectClient(Client& c, const Z4Packet& request) {
  CONNECTCLIENT_BODY b;
  std::memcpy(&b, request.body.data(), sizeof(b));
  b.accepted = 1;
  Reply(c, request.header, &b, sizeof(b));
}

void FakeSwitch::Reply(Client& c, const PACKET_HEADER& request, const void* body, uint32_t length,
                       uint16_t id) {
  PACKET_HEADER h = request;
  h.dst = request.src;
  h.src = request.dst;
  h.length = length;
  if (id) h.id = id;
  Write(c, h, body);
}
