/*
 * Builds protocol log files byte by byte in memory and saves them, so that the tests know which
 * records, samples and cuts they hold. A file starts as header bytes; records and values messages
 * are then appended in order of time, and Save writes the finished vector in one go. Samples come
 * from two generators, a short one for the folder files and a ramp for the pictures. The damaged
 * files are built whole first and then shortened, so the cut lands at a known place.
 */
#include "tests/protolog/automation/objects/LogFiles.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "protolog/records/Pro2LogFile.h"
#include "tests/welddata/RecordFixtures.h"
#include "welddata/record/MeasureFlags.h"

namespace automationtest {
namespace {

// Binary mode keeps 0x0A bytes from growing into line ends, and trunc drops what an earlier run
// left under the same name.
void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The reference to an array of exactly 8 chars makes the compiler refuse a magic of another
// length, so the copy of 8 bytes stays inside both arrays.
std::vector<uint8_t> Header(const char (&magic)[8], const char* device, uint8_t com) {
  PRO2LOGHEADER h{};
  std::memcpy(h.magic, magic, 8);
  std::memcpy(h.version, "3.2.0.1", 8);
  // One byte less than the field is copied into a zeroed header, so a longer name is cut and still
  // ends in a null.
  std::strncpy(h.deviceName, device, sizeof h.deviceName - 1);
  for (size_t i = 0; i < kPartNumberSize; ++i) h.partNumber[i] = uint8_t('0' + i % 10);
  h.com = com;
  h.serial = 4711;
  h.firmware = 605;
  h.partTime = 133500000000000000ull;  // 2024-01-21
  h.plcData[0] = 0x12;
  h.plcData[9] = 0xAB;
  return Pro2LogHeaderBytes(h);
}

PRO2LOGREC Record(uint64_t time, uint8_t kind, uint8_t code = 0) {
  PRO2LOGREC r{};
  r.time = time;
  r.kind = kind;
  r.groupBank = 2 + 4 * 1;
  r.part = 17;
  r.program = 3;
  r.code = code;
  r.info = 1;
  r.com = 4;
  return r;
}

void AddValues(std::vector<uint8_t>& file, uint64_t time, uint16_t flags, uint32_t count) {
  PRO2MEASUREBLOCK block{};
  block.flags = flags;
  // A pattern, not a plausible part: byte 36 is 252 and byte 37 wraps from 259 to 3.
  for (size_t i = 0; i < sizeof block.record; ++i) block.record[i] = uint8_t(i * 7);
  std::vector<Z4MESSWERT> samples(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto* s = reinterpret_cast<uint8_t*>(&samples[i]);
    // For i = 3, bytes 4 and 7 are 139 and 251; from that sample the test of plc.log expects seam
    // number 3 * 31 + 17 = 110.
    const uint8_t bytes[8] = {uint8_t(10 + i),  uint8_t(60 + 3 * i),    uint8_t(i * 40),
                              uint8_t(70 + i),  uint8_t(17 << 3 | 3),   uint8_t(90 + 5 * i),
                              uint8_t(120 + i), uint8_t(0xF8 | (i & 3))};
    std::memcpy(s, bytes, 8);
  }
  AppendPro2LogValues(file, Record(time, kRecValues), block, samples.data(), count);
}

// Samples of a seam of part 17 in group 3: current, voltage and wire feed
// ramp up and down, the phase moves on every tenth sample.
std::vector<Z4MESSWERT> SeamSamples(uint32_t count, uint8_t seed) {
  std::vector<Z4MESSWERT> samples(count);
  for (uint32_t i = 0; i < count; ++i) {
    // With 60 samples this climbs from 0 to 30 at i = 30 and falls to 1 at i = 59, so the uint8_t
    // sums below stay in range.
    const uint8_t up = uint8_t(i < count / 2 ? i : count - i);
    const uint8_t bytes[8] = {uint8_t(seed + up),
                              uint8_t(40 + 3 * up),
                              uint8_t(20 + up),
                              uint8_t(60 + 2 * up),
                              uint8_t(17 << 3 | (i / 10) % 5),
                              uint8_t(100 + up),
                              uint8_t(80 + up + seed),
                              uint8_t(0xF8 | 3)};
    std::memcpy(&samples[i], bytes, 8);
  }
  return samples;
}

PRO2MEASUREBLOCK PictureBlock(const char* name, int kind) {
  Rec part = PlausiblePart(1);
  part.Text(176, name, 20);
  // A negative kind leaves the process byte as PlausiblePart set it.
  if (kind >= 0) part[Off::Process] = uint8_t(kind);
  PRO2MEASUREBLOCK block{};
  std::memcpy(block.record, part.b, sizeof block.record);
  // The flags are worked out from the copied record, so name and kind have to be in it before this
  // call.
  block.flags = GetMessRecordFlags(block.record);
  return block;
}

}  // namespace

std::vector<uint8_t> PictureMessage(const char* name, uint32_t count, int kind) {
  std::vector<uint8_t> message;
  const std::vector<Z4MESSWERT> samples = SeamSamples(count, 5);
  AppendPro2LogValues(message, Record(133500000000000000ull, kRecValues), PictureBlock(name, kind),
                      samples.data(), count);
  return message;
}

std::string WritePictureLog(const std::string& folder) {
  const uint64_t t = 133500000000000000ull;
  std::vector<uint8_t> file = Header(kMagicLog, "PICTURES", 5);
  AppendPro2LogRecord(file, Record(t, kRecSeamStart));
  const PRO2MEASUREBLOCK block = PictureBlock("Seam picture", -1);
  const std::vector<Z4MESSWERT> first = SeamSamples(60, 5), second = SeamSamples(45, 30);
  AppendPro2LogValues(file, Record(t + 1, kRecValues), block, first.data(), 60);
  AppendPro2LogValues(file, Record(t + 2, kRecValues), block, second.data(), 45);
  // A count of 0 goes with a null sample pointer: the message then ends after its block.
  AppendPro2LogValues(file, Record(t + 3, kRecValues), block, nullptr, 0);
  const std::vector<Z4MESSWERT> third = SeamSamples(20, 9);
  AppendPro2LogValues(file, Record(t + 4, kRecValues), PictureBlock("No sheet", 200), third.data(), 20);
  const std::string path = folder + "\\pictures.log";
  Save(path, file);
  return path;
}

std::string WriteLogFolder(const std::string& folder) {
  const uint64_t t = 133500000000000000ull;
  // The space also ends the hex escape; without it the 7 would be read as a further digit.
  std::vector<uint8_t> plc = Header(kMagicPlcLog, "CELL \xC4 7", 4);  // an ANSI letter
  AppendPro2LogRecord(plc, Record(t + 1, kRecSeamStart));
  AddValues(plc, t + 2, 0x3F00 | 5, 4);
  AppendPro2LogRecord(plc, Record(t + 3, kRecSeamEnd));
  AppendPro2LogRecord(plc, Record(t + 4, kRecAlarm, 41));
  Save(folder + "\\plc.log", plc);

  // The stream in Save creates no folders, so the parent comes first, then its child. A folder
  // left by an earlier run only makes the call fail, which does no harm.
  CreateDirectoryA((folder + "\\sub").c_str(), nullptr);
  std::vector<uint8_t> plain = Header(kMagicLog, "PLAIN", 2);
  AddValues(plain, t + 10, 0x0100 | 10, 2);
  AddValues(plain, t + 11, 0x0A00 | 25, 3);
  AddValues(plain, t + 12, 0, 1);  // no sample interval
  Save(folder + "\\sub\\plain.log", plain);

  CreateDirectoryA((folder + "\\sub\\deeper").c_str(), nullptr);
  std::vector<uint8_t> old = Header(kMagicOldLog, "OLD", 1);
  AppendPro2LogRecord(old, Record(t + 20, kRecState, 201));
  Save(folder + "\\sub\\deeper\\old.log", old);

  Save(folder + "\\notes.txt", std::vector<uint8_t>(100, 'n'));
  Save(folder + "\\short.log", std::vector<uint8_t>{'P', 'R', 'O', '2', 'L', 'O', 'G', '3', 0, 0});

  std::vector<uint8_t> cutBlock = Header(kMagicLog, "CUT", 3);
  AppendPro2LogRecord(cutBlock, Record(t + 30, kRecSeamStart));
  AddValues(cutBlock, t + 31, 0x0100 | 5, 0);
  // Without samples the block is the last thing in the file, so the 100 bytes are taken from the
  // block's end.
  cutBlock.resize(cutBlock.size() - 100);
  Save(folder + "\\cutblock.log", cutBlock);

  std::vector<uint8_t> cutSamples = Header(kMagicLog, "CUTSAMPLES", 3);
  AppendPro2LogRecord(cutSamples, Record(t + 40, kRecSeamStart));
  AddValues(cutSamples, t + 41, 0x0100 | 5, 3);
  // Half of an eight-byte sample goes: two whole samples and four bytes of the third remain.
  cutSamples.resize(cutSamples.size() - 4);
  Save(folder + "\\cutsamples.log", cutSamples);
  return folder + "\\plc.log";
}

}  // namespace automationtest
