#pragma once
// Frames and checks of the block framings of the serial port types 1-4 and 7.
// Plain code: the serial object sends and receives, this builds and judges.
#include <cstddef>
#include <cstdint>

#include "devicelink/protocol/DevAddr.h"

// Port types: framing and line settings of a COM port.
enum Z4_PORT_TYPE : uint32_t {
  Z4_PORT_NONE = 0,
  Z4_PORT_FRONT = 1,      // V4o front port
  Z4_PORT_SINGLE = 2,     // single Z4 amp
  Z4_PORT_NETWORK = 3,    // Z4 network
  Z4_PORT_ORBIT = 4,      // Orbit
  Z4_PORT_PRO2 = 5,       // single Z4, Protocol 2
  Z4_PORT_PRO2LOG = 6,    // Protocol 2 with logging
  Z4_PORT_USB = 7,        // V4ar USB port
};
inline bool IsHandshakePort(uint32_t t) { return t >= 1 && t <= 3; }
inline bool IsPro2Port(uint32_t t) { return t == 5 || t == 6; }

constexpr size_t kBlockSize = 256;
constexpr uint8_t kAck = 0x06;

uint8_t Sum8(const void* data, size_t count);
uint16_t Sum16(const void* data, size_t count, uint16_t start = 0);

// --- Type 7 (USB port): command 0, 0, 0, block; acknowledge; block + sum8.
void BuildType7Command(uint8_t block, bool write, uint8_t out[4]);
// The error of a 257-byte read answer (block + sum): 0 or 6.
uint8_t CheckBlockWithSum8(const uint8_t answer[257]);
// Fixes a block 24 read on a type 7 port the way the device family needs it.
void AdjustType7IdentBlock(uint8_t block[256]);

// --- Types 1-3: byte handshake on the modem lines.
enum class WakeupResult { Ok, Error };
struct WakeupCheck {
  WakeupResult result;
  uint8_t error;         // Z4_COM_ERROR when result is Error
  uint8_t secondAnswer;  // the second answer byte to keep (0 = unchanged)
};
// Judges the wake-up pair: the first byte, and the second when hasSecond.
WakeupCheck CheckWakeup(uint32_t portType, uint8_t first, bool hasSecond, uint8_t second);
// Answers after which two more bytes follow (types 2 and 3 only).
bool AnswerHasTrailer(uint32_t portType, uint8_t answer);
// Answers that repeat the whole command (up to kHandshakeAttempts).
bool AnswerRepeats(uint8_t answer);
constexpr int kHandshakeAttempts = 6;
// The error of a final answer other than the acknowledge.
uint8_t HandshakeAnswerError(uint32_t portType, uint8_t answer);

// --- Type 4 (Orbit): "VORK" frames with a 16-bit sum and status 7.
constexpr size_t kType4RequestLength = 6;
constexpr size_t kType4FrameLength = 265;
constexpr size_t kType4ReadAnswerLength = 259;
constexpr uint8_t kType4Status = 7;
constexpr uint16_t kType4ZeroBlock = 0x8000;
constexpr uint16_t kOrbitProbeWritePage = 0x9DCF;
constexpr uint16_t kOrbitProbeReadPage = 0x1DCF;
// The page code of an address; group = the group in force (selected group).
// Bit 15 set: no transfer (0x8000 = zero block, else error = low byte).
uint16_t BlockCommandCode(const Z4_DEV_ADDR& addr, uint8_t group);
// Builds a read request (data null: 6 bytes) or a write frame (265 bytes);
// returns the length.
size_t BuildType4Frame(uint16_t code, const uint8_t* data, uint8_t* out);
// The error of a read answer (block, u16 sum, status) to a 6-byte request.
uint8_t CheckType4ReadAnswer(const uint8_t request[6], const uint8_t answer[259]);
// The error of the 3-byte answer to a write frame; the probe write wants 0
// as the last byte, every other write 0x06.
uint8_t CheckType4WriteAnswer(const uint8_t frame[265], const uint8_t answer[3], uint8_t lastByte);
// The clock offset of a node from the Orbit's probe block.
uint32_t OrbitClockOffset(const uint8_t probe[256], uint8_t node, uint8_t channel);
// Completes a block 24 read from an Orbit; undoes the clock offset for a write.
void CompleteOrbitIdentBlock(uint8_t block[256], uint8_t selectedGroup, uint32_t offset);
void PrepareOrbitIdentWrite(uint8_t block[256], uint32_t offset);

// Little-endian helpers for byte buffers.
uint32_t GetU32(const uint8_t* p);
void PutU32(uint8_t* p, uint32_t v);
uint16_t GetU16(const uint8_t* p);
void PutU16(uint8_t* p, uint16_t v);
