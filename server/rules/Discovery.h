#pragma once
// Server discovery datagrams on the switch's UDP port: the 295-byte query and
// answer of this program, and the 5-byte query and 103-byte answer of the
// older peer protocol. Plain code: no Windows header.
#include <cstddef>
#include <cstdint>

#include "devicelink/protocol/Packet.h"
#include "devicelink/protocol/RemoteCommands.h"

constexpr size_t kDiscoveryDatagramSize = sizeof(PACKET_HEADER) + kServerInfoDatagramBody;  // 295
constexpr size_t kOldInfoQuerySize = 5;
constexpr size_t kOldInfoAnswerSize = 103;
constexpr size_t kMaxDatagram = 1500;

// A GETINFO or INFO datagram carrying the sender's 268-byte INFO.
void BuildDiscoveryDatagram(uint16_t id, const uint8_t info[kServerInfoDatagramBody],
                            uint8_t out[kDiscoveryDatagramSize]);

// A datagram of this program's discovery: exactly 295 bytes with a good
// header checksum. Gives the id and where the INFO body starts.
bool ParseDiscoveryDatagram(const uint8_t* data, size_t length, uint16_t* id, const uint8_t** info);

// Frames of the older protocol: the last byte is 3 plus the sum of the others.
uint8_t OldFrameChecksum(const uint8_t* frame, size_t lengthWithoutChecksum);
void BuildOldInfoQuery(uint8_t out[kOldInfoQuerySize]);
// The answer names this server: version number (major x 1000 + minor x 100
// + third x 10 + fourth), computer name and connection text, cut to their
// fields.
void BuildOldInfoAnswer(uint16_t versionNumber, const char* computerName, const char* holderName,
                        uint8_t out[kOldInfoAnswerSize]);

enum class OldInfoFrame { kNone, kQuery, kAnswer };
// A checked older-protocol info frame. For a query, *broadcastReply tells
// whether the answer goes to everyone (byte 1 is 0xFF); for an answer, the
// INFO it stands for is written to info (268 bytes).
OldInfoFrame ParseOldInfoFrame(const uint8_t* data, size_t length, bool* broadcastReply,
                               uint8_t info[kServerInfoDatagramBody]);
