#pragma once
// The bodies of the log configuration requests and of the live log list
// packets: which bytes each request must carry, where its fields lie, the
// texts inside them (bounded by the body), and the job names answer.
// Plain code: no Windows header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devicelink/protocol/Packet.h"

namespace logcfg {

// The packet ids of the requests, by what they do.
constexpr uint16_t kLogOnOff = PACKET_ID_PRO2LOGONOFF;
constexpr uint16_t kLogNames = PACKET_ID_PRO2LOGNAMES;
constexpr uint16_t kToggleJob = PACKET_ID_TOGGLELOGJOB;
constexpr uint16_t kAllJobsOnOff = PACKET_ID_ALLLOGJOBSONOFF;
constexpr uint16_t kLogCfg = PACKET_ID_LOGCFG;
constexpr uint16_t kLogCfgDone = PACKET_ID_LOGCFGDONE;
constexpr uint16_t kLogCfgSave = PACKET_ID_LOGCFGSAVE;
constexpr uint16_t kIsLogging = PACKET_ID_LOGCFGISLOGGING;
constexpr uint16_t kLogOn = PACKET_ID_LOGCFGLOG_ON;
constexpr uint16_t kLogOff = PACKET_ID_LOGCFGLOG_OFF;
constexpr uint16_t kDeleteJob = PACKET_ID_LOGCFGDELJOB;
constexpr uint16_t kJobCount = PACKET_ID_LOGCFGJOBCNT;
constexpr uint16_t kGetJob = PACKET_ID_LOGCFGGETJOB;
constexpr uint16_t kAddJob = PACKET_ID_LOGCFGADDJOB;
constexpr uint16_t kJobHostCount = PACKET_ID_JOBGETSIZE;
constexpr uint16_t kJobSave = PACKET_ID_JOBSAVECFG;
constexpr uint16_t kJobName = PACKET_ID_JOBJOBNAME;
constexpr uint16_t kJobLogPath = PACKET_ID_JOBLOGPATH;
constexpr uint16_t kJobPathSpec = PACKET_ID_JOBPATHSPEC;
constexpr uint16_t kJobHostAddress = PACKET_ID_JOBSVRIP;
constexpr uint16_t kJobComPresence = PACKET_ID_JOBCOMPRESENCE;
constexpr uint16_t kJobGetComLogged = PACKET_ID_JOBGETCOMLOGGED;
constexpr uint16_t kJobAddHost = PACKET_ID_JOBADDSVR;
constexpr uint16_t kJobRemoveHost = PACKET_ID_JOBDELSVR;
constexpr uint16_t kJobSetName = PACKET_ID_JOBSETNAME;
constexpr uint16_t kJobSetComLogged = PACKET_ID_JOBSETCOMLOGGED;
constexpr uint16_t kJobInclude = PACKET_ID_JOBINCLUDE;
constexpr uint16_t kJobIncluded = PACKET_ID_JOBINCLUDED;
constexpr uint16_t kJobIsLogable = PACKET_ID_JOBISLOGABLE;
constexpr uint16_t kJobSetPathSpec = PACKET_ID_JOBSETPATHSPEC;
constexpr uint16_t kJobGetPlc = PACKET_ID_JOBGETSPSSETTIG;
constexpr uint16_t kJobSetPlc = PACKET_ID_JOBSETSPSSETTIG;
constexpr uint16_t kJobTestPlc = PACKET_ID_JOBSETTESTSPS;
constexpr uint16_t kDeleteLogList = PACKET_ID_DELLOGLIST;
constexpr uint16_t kLogListMessage = PACKET_ID_LOGLISTMESSAGE;
constexpr uint16_t kLogListName = PACKET_ID_LOGLISTNAME;
constexpr uint16_t kLiveListAdd = PACKET_ID_LOGDLG_ADD;
constexpr uint16_t kLiveListRemove = PACKET_ID_LOGDLG_DEL;
constexpr uint16_t kJobGetSeparateSeams = PACKET_ID_LOGJOB_OPTION;
constexpr uint16_t kJobSetSeparateSeams = PACKET_ID_LOGJOB_SETOPTION;

// Field offsets of the job request bodies.
constexpr size_t kHandleAt = 0;
constexpr size_t kIndexAt = 4;
constexpr size_t kHostIpv4At = 8;
constexpr size_t kHostPortAt = 12;
constexpr size_t kHostComAt = 14;
constexpr size_t kHostResultAt = 18;
constexpr size_t kHostBody = 19;
constexpr size_t kSetAt = 8;
constexpr size_t kLoggedAt = 24;  // the logged set of a presence request
constexpr size_t kSetResultAt = 24;
constexpr size_t kSetBody = 25;
constexpr size_t kPresenceResultAt = 40;
constexpr size_t kPresenceBody = 41;
constexpr size_t kFlagAt = 4;
constexpr size_t kFlagBody = 5;
constexpr size_t kPlcAt = 4;
constexpr size_t kPlcBody = 23;
constexpr size_t kTestDataAt = 4;
constexpr size_t kTestDataSize = 2048;
constexpr size_t kTestFetchMsAt = 2052;
constexpr size_t kTestWriteMsAt = 2056;
constexpr size_t kTestFetchErrorAt = 2060;
constexpr size_t kTestWriteErrorAt = 2068;
constexpr size_t kTestResultAt = 2076;
constexpr size_t kTestBody = 2080;
constexpr size_t kOwnerIdBody = 8;

// The job names answer: held flag, job count, then 129 bytes per job.
constexpr size_t kNamesBody = 12776;
constexpr size_t kNamesMaxJobs = 99;
constexpr size_t kNameBytes = 128;

// Live log list bodies.
constexpr size_t kDeleteLogListBody = 8;
constexpr size_t kLogListMessageBody = 52;
constexpr size_t kLogListNameBody = 40;

// True for the requests that start with a job handle.
bool IsJobRequest(uint16_t id);
// The fewest bytes a request's body must hold: every byte its handling
// reads or its answer writes; 0 for a request without a body. A body that
// is shorter is dropped.
size_t MinimumBody(uint16_t id);
// The live list body sizes; 0 for another id.
size_t LiveListBody(uint16_t id);

uint32_t GetU32(const std::vector<uint8_t>& body, size_t at);
uint16_t GetU16(const std::vector<uint8_t>& body, size_t at);
void PutU32(std::vector<uint8_t>& body, size_t at, uint32_t value);
void PutU16(std::vector<uint8_t>& body, size_t at, uint16_t value);
void PutU64(std::vector<uint8_t>& body, size_t at, uint64_t value);
uint64_t GetU64(const std::vector<uint8_t>& body, size_t at);

// A UTF-16 text from byte `at` (ReadPacketText).
inline std::u16string ReadText(const std::vector<uint8_t>& body, size_t at, size_t* next = nullptr) {
  return ReadPacketText(body, at, next);
}
// A text as an answer body: UTF-16 with its NUL; no bytes for an empty text.
std::vector<uint8_t> TextBody(const std::u16string& text);

struct JobNameEntry {
  bool included;
  std::string ansiName;  // cut to kNameBytes
};
// The job names answer; jobs beyond kNamesMaxJobs are not listed.
std::vector<uint8_t> BuildNamesBody(bool held, const std::vector<JobNameEntry>& jobs);

}  // namespace logcfg
