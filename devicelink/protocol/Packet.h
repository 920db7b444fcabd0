#pragma once
// The packet that every process and server exchange: a 27-byte header and an
// optional body. Plain code: no Windows header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/checksum/PacketChecksum.h"
#include "foundation/names/ServerNames.h"

#pragma pack(push, 1)

// An endpoint: a client of a server, the local server or a remote server.
struct SW_ADDR {
  uint16_t id;      // endpoint id (kEndpointRemoteServer, kEndpointLocalServer, or a client)
  uint16_t port;    // TCP port or sub-address
  uint32_t ipv4;    // network byte order; 0xFFFFFFFF = the server's own computer
};
static_assert(sizeof(SW_ADDR) == 8);

struct PACKET_HEADER {
  uint16_t id;
  uint8_t checksum;
  SW_ADDR dst;
  SW_ADDR src;
  uint32_t sequence;
  uint32_t length;  // body length; 0 = no body

  // Sets the checksum; called immediately before the header is written.
  void Seal();
  // TRUE when the checksum byte matches the other 26 bytes.
  bool Checks() const;
};
static_assert(sizeof(PACKET_HEADER) == 27);
static_assert(offsetof(PACKET_HEADER, checksum) == 2);
static_assert(offsetof(PACKET_HEADER, dst) == 3);
static_assert(offsetof(PACKET_HEADER, src) == 11);
static_assert(offsetof(PACKET_HEADER, sequence) == 19);
static_assert(offsetof(PACKET_HEADER, length) == 23);

#pragma pack(pop)

constexpr uint16_t kEndpointRemoteServer = 0xFFFF;
constexpr uint16_t kEndpointLocalServer = 0xFFFE;
constexpr uint32_t kOwnComputer = 0xFFFFFFFF;

// The header checksum: PacketChecksum(header, 27, 2).

// Packet ids.
enum : uint16_t {
  PACKET_ID_FILE = 0x0100,
  PACKET_ID_COM = 0x0200,  // + COM number 1..99
  PACKET_ID_PRO2LOG = 0x4000,  // fan-out; + COM number: to one listener
  PACKET_ID_ENDTHREAD = 0xA001,
  PACKET_ID_CONNECTPIPE = 0xA002,
  PACKET_ID_DISCONNECTPIPE = 0xA003,
  PACKET_ID_SECURITY_UPD = 0xA004,
  PACKET_ID_TRAYMESSAGE = 0xA005,
  PACKET_ID_CONNECTCLIENT = 0xA006,
  PACKET_ID_DISCONNECTCLIENT = 0xA007,
  PACKET_ID_CLOSECLIENTS = 0xA008,
  PACKET_ID_GETINFO = 0xA00A,
  PACKET_ID_INFO = 0xA00B,
  PACKET_ID_GETSERVERS = 0xA00C,
  PACKET_ID_GETNETCFG = 0xA00D,
  PACKET_ID_SETNETCFG = 0xA00E,
  PACKET_ID_PRO2LOGONOFF = 0xA00F,
  PACKET_ID_GETSTATE = 0xA010,
  PACKET_ID_ISPRO2LOGON = 0xA011,
  PACKET_ID_PRO2LOGNAMES = 0xA012,
  PACKET_ID_TOGGLELOGJOB = 0xA013,
  PACKET_ID_ALLLOGJOBSONOFF = 0xA014,
  PACKET_ID_LOGCFG = 0xA015,
  PACKET_ID_LOGCFGDONE = 0xA016,
  PACKET_ID_LOGCFGSAVE = 0xA017,
  PACKET_ID_LOGCFGISLOGGING = 0xA018,
  PACKET_ID_LOGCFGLOG_ON = 0xA019,
  PACKET_ID_LOGCFGLOG_OFF = 0xA01A,
  PACKET_ID_LOGCFGDELJOB = 0xA01B,
  PACKET_ID_LOGCFGJOBCNT = 0xA01C,
  PACKET_ID_LOGCFGGETJOB = 0xA01D,
  PACKET_ID_LOGCFGADDJOB = 0xA01E,
  PACKET_ID_JOBGETSIZE = 0xA01F,
  PACKET_ID_JOBSAVECFG = 0xA021,
  PACKET_ID_JOBJOBNAME = 0xA024,
  PACKET_ID_JOBLOGPATH = 0xA025,
  PACKET_ID_JOBPATHSPEC = 0xA026,
  PACKET_ID_JOBSVRIP = 0xA027,
  PACKET_ID_JOBCOMPRESENCE = 0xA028,
  PACKET_ID_JOBGETCOMLOGGED = 0xA029,
  PACKET_ID_JOBADDSVR = 0xA02A,
  PACKET_ID_JOBDELSVR = 0xA02B,
  PACKET_ID_JOBSETNAME = 0xA02C,
  PACKET_ID_JOBSETCOMLOGGED = 0xA02D,
  PACKET_ID_JOBINCLUDE = 0xA02E,
  PACKET_ID_JOBINCLUDED = 0xA02F,
  PACKET_ID_JOBISLOGABLE = 0xA030,
  PACKET_ID_JOBSETPATHSPEC = 0xA031,
  PACKET_ID_JOBGETSPSSETTIG = 0xA032,
  PACKET_ID_JOBSETSPSSETTIG = 0xA033,
  PACKET_ID_JOBSETTESTSPS = 0xA034,
  PACKET_ID_DELLOGLIST = 0xA035,
  PACKET_ID_LOGLISTMESSAGE = 0xA036,
  PACKET_ID_LOGLISTNAME = 0xA037,
  PACKET_ID_LOGDLG_ADD = 0xA040,
  PACKET_ID_LOGDLG_DEL = 0xA041,
  PACKET_ID_LOGJOB_OPTION = 0xA042,
  PACKET_ID_LOGJOB_SETOPTION = 0xA043,
  PACKET_ID_ISCONNECTED = 0xB001,
  PACKET_ID_NO_DST = 0xC001,
};

// TRUE for 0x0201..0x0263 (COM1..COM99).
inline bool IsComPacketId(uint16_t id) { return id >= 0x0201 && id <= 0x0263; }
inline bool IsPro2LogListenerId(uint16_t id) { return id >= 0x4001 && id <= 0x4063; }

// The packet id of a command body: 0 without a body; PACKET_ID_FILE for a
// code without bit 0x1000; 0x0200 | COM number (the u32 at offset 4) for a
// port command. A port command body too short to hold the COM number, or
// naming a COM number outside 1..99, gives 0 (no packet).
uint16_t PacketIdForCommand(const void* body, size_t length);

// The next request sequence number of this process: 1, 2, ... 0xFFFFFFEF, 1 ...
uint32_t NextSequenceNumber();
// The number that follows n (for tests and for counters of one's own).
uint32_t SequenceAfter(uint32_t n);

// The pipe of a client link: the well-known pipe's name (by default
// "\\.\Pipe\Z4TOOL_SERVER_PIPE") followed by n as "%08X".
std::wstring GetClientPipeName(uint32_t n, const std::wstring& serverPipe = z4::kServerPipe);

// A header that answers `request`: addresses swapped, same id and sequence.
PACKET_HEADER ReplyHeader(const PACKET_HEADER& request, uint32_t bodyLength);

// A UTF-16 text of a body from byte `at`: up to its NUL or the end of the
// body, whichever comes first (an odd last byte is not part of it). `next`
// gets the offset behind the NUL (or the body's end).
std::u16string ReadPacketText(const std::vector<uint8_t>& body, size_t at, size_t* next = nullptr);
