#pragma once
// Packets over pipe handles: one reader per stream that falls back into step
// after stray bytes, and whole-packet writes.
#include <winsock2.h>
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "devicelink/protocol/PacketReader.h"

// One read of up to count bytes into buffer: the number read, 0 when the
// stream failed or ended.
using PacketReadStep = std::function<DWORD(uint8_t* buffer, DWORD count)>;
// Reads until one packet is complete, never past its end; FALSE when a read
// fails or ends the stream.
BOOL ReadPacket(const PacketReadStep& read, CPacketReader& reader, Z4Packet& out);
// The same with blocking reads of a pipe or file handle.
BOOL ReadPipePacket(HANDLE pipe, CPacketReader& reader, Z4Packet& out);
// One packet of a handle, its body bounded per id by limit (null: by the
// largest body the protocol carries).
BOOL ReadPipePacket(HANDLE pipe, PACKET_HEADER* header, std::vector<uint8_t>* body,
                    CPacketReader::BodyLimit limit = nullptr);

// A heap block holding a header and its body, for the send queues.
uint8_t* NewHeapPacket(const PACKET_HEADER& header, const void* body);
inline PACKET_HEADER* HeapPacketHeader(uint8_t* p) {
  return reinterpret_cast<PACKET_HEADER*>(p);
}
void FreeHeapPacket(uint8_t* p);

// Seals the header and writes header and body with one write; TRUE when all
// bytes went out.
BOOL WriteHeapPacket(HANDLE pipe, uint8_t* packet);
BOOL WritePacket(HANDLE pipe, const PACKET_HEADER& header, const void* body);
// The same on a handle opened for overlapped I/O: given up after timeoutMs
// or when stopEvent (may be null) is set, so that a reader that never reads
// holds up nobody.
BOOL WritePacketOverlapped(HANDLE pipe, const PACKET_HEADER& header, const void* body, HANDLE stopEvent,
                           DWORD timeoutMs);

// Handle values travel as u32 in packet bodies and the registry; they are
// 32-bit on every Windows and sign-extend back.
inline HANDLE HandleFromValue(uint32_t v) {
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(v)));
}
inline uint32_t HandleValue(HANDLE h) {
  return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(h));
}

// DuplicateHandleFromProcess with one failure value: NULL.
HANDLE DuplicatePeerHandle(DWORD processId, HANDLE value);

// The process at the other end of a named pipe (0 when the system cannot tell).
DWORD NamedPipeServerProcessId(HANDLE pipe);
DWORD NamedPipeClientProcessId(HANDLE pipe);
