/*
 * Moves whole packets over pipe handles. Reading alternates between a read step and the caller's
 * packet reader until the reader yields a packet; the pipe versions only supply that step. Writing
 * puts header and body into one heap block, seals the header there and sends the block, blocking
 * or overlapped. The helpers at the end report peer handles and process ids with a single failure
 * value.
 */
#include "devicelink/pipeio/PipeIo.h"

#include <cstring>
#include <new>
#include <vector>

#include "devicelink/pipeio/OverlappedIo.h"
#include "foundation/texts/ProgramInfo.h"
#include "foundation/threads/InstanceProbe.h"

BOOL ReadPacket(const PacketReadStep& read, CPacketReader& reader, Z4Packet& out) {
  std::vector<Z4Packet> done;
  uint8_t buffer[4096];
  for (;;) {
    // The reader sets the size of each read, capped at the buffer: a want of 10000 starts with
    // 4096 bytes, then the loop asks again.
    size_t want = reader.BytesWanted();
    if (want > sizeof(buffer)) want = sizeof(buffer);
    DWORD got = read(buffer, static_cast<DWORD>(want));
    if (got == 0) return FALSE;
    if (reader.Feed(buffer, got, done)) {
      out = std::move(done.front());
      return TRUE;
    }
  }
}

BOOL ReadPipePacket(HANDLE pipe, CPacketReader& reader, Z4Packet& out) {
  // The reader asks for no byte past the packet it is reading.
  return ReadPacket(
      [pipe](uint8_t* buffer, DWORD count) -> DWORD { return ReadFileFull(pipe, buffer, count) ? count : 0; },
      reader, out);
}

BOOL ReadPipePacket(HANDLE pipe, PACKET_HEADER* header, std::vector<uint8_t>* body,
                    CPacketReader::BodyLimit limit) {
  CPacketReader reader = limit ? CPacketReader(limit) : CPacketReader();
  Z4Packet p;
  // On failure neither *header nor *body is touched.
  if (!ReadPipePacket(pipe, reader, p)) return FALSE;
  *header = p.header;
  *body = std::move(p.body);
  return TRUE;
}

// header.length fixes the body size, so a non-null body must hold that many bytes; a null one
// gives a zeroed body. The caller owns the block and releases it with FreeHeapPacket.
uint8_t* NewHeapPacket(const PACKET_HEADER& header, const void* body) {
  size_t length = header.length;
  uint8_t* p = new (std::nothrow) uint8_t[sizeof(PACKET_HEADER) + length];
  if (!p) return nullptr;
  std::memcpy(p, &header, sizeof(PACKET_HEADER));
  if (length) {
    if (body)
      std::memcpy(p + sizeof(PACKET_HEADER), body, length);
    else
      std::memset(p + sizeof(PACKET_HEADER), 0, length);
  }
  return p;
}

void FreeHeapPacket(uint8_t* p) {
  delete[] p;
}

static BOOL WriteAll(HANDLE pipe, const uint8_t* data, size_t count) {
  while (count) {
    // 150000 bytes go as 65536, 65536 and 18928; after a short write the next chunk starts where
    // it stopped.
    DWORD chunk = count > 0x10000 ? 0x10000 : static_cast<DWORD>(count);
    DWORD written = 0;
    // Zero bytes written counts as failure, or the loop could spin without moving on.
    if (!WriteFile(pipe, data, chunk, &written, nullptr) || written == 0) return FALSE;
    data += written;
    count -= written;
  }
  return TRUE;
}

BOOL WriteHeapPacket(HANDLE pipe, uint8_t* packet) {
  PACKET_HEADER* h = HeapPacketHeader(packet);
  // Sealing changes the caller's block in place and has to come before the write; the block is not
  // freed here.
  h->Seal();
  return WriteAll(pipe, packet, sizeof(PACKET_HEADER) + h->length);
}

BOOL WritePacket(HANDLE pipe, const PACKET_HEADER& header, const void* body) {
  uint8_t* p = NewHeapPacket(header, body);
  if (!p) return FALSE;
  BOOL ok = WriteHeapPacket(pipe, p);
  FreeHeapPacket(p);
  return ok;
}

BOOL WritePacketOverlapped(HANDLE pipe, const PACKET_HEADER& header, const void* body, HANDLE stopEvent,
                           DWORD timeoutMs) {
  uint8_t* p = NewHeapPacket(header, body);
  if (!p) return FALSE;
  PACKET_HEADER* h = HeapPacketHeader(p);
  h->Seal();
  const DWORD size = DWORD(sizeof(PACKET_HEADER) + h->length);
  const BOOL ok = OverlappedTransfer(pipe, true, p, size, stopEvent, timeoutMs) == size;
  FreeHeapPacket(p);
  return ok;
}

HANDLE DuplicatePeerHandle(DWORD processId, HANDLE value) {
  HANDLE copy = DuplicateHandleFromProcess(processId, value);
  return copy == INVALID_HANDLE_VALUE ? nullptr : copy;
}

namespace {
using PipePidFn = BOOL(WINAPI*)(HANDLE, PULONG);
// Looked up at run time, so a system without the function yields 0 instead of keeping the program
// from loading.
DWORD AskPipePid(const char* function, HANDLE pipe) {
  static HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return 0;
  auto fn = reinterpret_cast<PipePidFn>(reinterpret_cast<void*>(GetProcAddress(kernel, function)));
  ULONG pid = 0;
  if (!fn || !fn(pipe, &pid)) return 0;
  return pid;
}
}  // namespace

DWORD NamedPipeServerProcessId(HANDLE pipe) {
  return AskPipePid("GetNamedPipeServerProcessId", pipe);
}
DWORD NamedPipeClientProcessId(HANDLE pipe) {
  return AskPipePid("GetNamedPipeClientProcessId", pipe);
}
