// The base handler's records from message sequences, the poll handler's
// queue and the live lines of the window handler.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "welddata/record/MeasureFlags.h"
#include "protolog/handlers/Pro2PollHandler.h"
#include "protolog/handlers/Pro2WndLogHandler.h"
#include "tests/protolog/handlers/Pro2Msgs.h"

using namespace pro2test;

namespace {

// Feeds built messages to the base, poll and window handlers and compares what comes out: records,
// queued messages and list lines. CRecorder overrides the two output methods of the base handler
// and keeps a copy of what the base accepted. The table tests make a new handler for each case,
// because the last status and the open part carry over from one message to the next. The fixture
// holds the clock at 777 during a test and takes it away afterwards.
uint64_t FixedNow() { return 777; }

// Keeps every record the base handler outputs.
class CRecorder : public CPro2LogHandler {
 public:
  CRecorder() { Init(0xFFFFFFFF, 0, 4); }
  // Close has to run here, while EmitRecord still reaches this class and the vectors exist; from
  // the base destructor the call would not arrive here. In LiveHandlers it is the second Close on
  // the same handler.
  ~CRecorder() override { Close(); }
  // The base goes first, and a record it refuses is not kept. The copy is needed because m_record
  // is used again for the next record.
  bool EmitRecord() override {
    if (!CPro2LogHandler::EmitRecord()) return false;
    records.push_back(m_record);
    return true;
  }
  // Adds one entry to records and one to seams, so the values records and the entries of seams
  // stay in the same order. The samples are copied, as s is the caller's buffer.
  bool EmitMeasureValues(uint64_t t, const Z4MESSWERT* s, uint32_t n) override {
    if (!CPro2LogHandler::EmitMeasureValues(t, s, n)) return false;
    records.push_back(m_record);
    seams.emplace_back(s, s + n);
    return true;
  }
  void Feed(const Msg& m) { Dispatch(m.data(), m.size()); }
  // States and kinds from 6 up show their code, the others their kind.
  std::vector<uint8_t> Codes() const {
    std::vector<uint8_t> out;
    for (const auto& r : records) out.push_back(r.kind == kRecState || r.kind >= 6 ? r.code : r.kind);
    return out;
  }
  std::vector<uint8_t> Kinds() const {
    std::vector<uint8_t> out;
    for (const auto& r : records) out.push_back(r.kind);
    return out;
  }
  std::vector<PRO2LOGREC> records;
  std::vector<std::vector<Z4MESSWERT>> seams;
};

class Handlers : public ::testing::Test {
 protected:
  void SetUp() override { SetPro2Clock(FixedNow); }
  void TearDown() override { SetPro2Clock(nullptr); }
};

// A status that repeats the one before makes no record, but a return to an earlier one does: 5, 5,
// 9, 9, 5 gives 201, 202, 201. Status 11 is the exception and is recorded each time.
TEST_F(Handlers, LinkStates) {
  struct Case {
    std::vector<uint32_t> statuses;
    std::vector<uint8_t> codes;
  } cases[] = {
      {{6}, {208, 200}},              // the first state of every output is "started"
      {{5, 5, 9, 9, 5}, {201, 202, 201}},
      {{11, 11}, {204, 204}},         // progress repeats
      {{99, 5}, {201}},               // unknown statuses make nothing
      {{10, 12, 13, 14, 15}, {203, 205, 206, 207, 210}},
  };
  for (const auto& c : cases) {
    CRecorder h;
    for (uint32_t s : c.statuses) h.Feed(Status(s, 42));
    EXPECT_EQ(h.Codes(), c.codes);
    for (const auto& r : h.records) {
      EXPECT_EQ(r.kind, kRecState);
      EXPECT_EQ(r.com, 4);
      // Each status is sent with 42, but only the progress state 204 passes it on.
      EXPECT_EQ(r.info, r.code == 204 ? 42 : 0);
    }
  }
}

// Several flags still make one code. 0x0006 holds 0x0002 (10) and 0x0004 (11) and gives 10, the
// lower bit's code; 0x8001 has a code of its own, 29, and not the 28 or 31 of its single bits.
TEST_F(Handlers, AlarmFlagCodes) {
  struct Case {
    uint16_t flags;
    uint8_t code;
  } cases[] = {{0x00A1, 37}, {0x8001, 29}, {0x0001, 31}, {0x0081, 35}, {0x0021, 33},
               {0x00A0, 36}, {0x0000, 46}, {0x0002, 10}, {0x0004, 11}, {0x0008, 20},
               {0x0010, 21}, {0x0020, 32}, {0x0040, 30}, {0x0080, 34}, {0x8000, 28},
               {0x0100, 38}, {0x0200, 40}, {0x0400, 41}, {0x0800, 93}, {0x1000, 43},
               {0x2000, 44}, {0x4000, 45}, {0x0006, 10}};
  for (const auto& c : cases) {
    CRecorder h;
    h.Feed(Alarm(c.flags));
    h.Feed(Alarm(c.flags));  // a repeat is recorded too
    ASSERT_EQ(h.records.size(), 2u);
    EXPECT_EQ(h.records[0].code, c.code) << std::hex << c.flags;
    EXPECT_EQ(h.records[0].kind, kRecAlarm);
    EXPECT_EQ(h.records[0].groupBank, 1 + 4 * 1);  // group 1, bank 1 (byte 2 0x12)
    EXPECT_EQ(h.records[0].program, 2);
  }
}

// Firmware 623 adds state 210 and 624 does not. 0 does not either, so it is not taken for a low
// version.
TEST_F(Handlers, DeviceNames) {
  struct Case {
    uint16_t firmware;
    std::vector<uint8_t> codes;
  } cases[] = {{623, {208, 210}}, {624, {208}}, {0, {208}}};
  for (const auto& c : cases) {
    CRecorder h;
    h.Feed(Name("Z4 CELL", c.firmware, 99, 500));
    h.Feed(Name("Z4 CELL", c.firmware, 99, 900));  // unchanged: only the time moves
    EXPECT_EQ(h.Codes(), c.codes) << c.firmware;
    // The plus makes a value of the field, so EXPECT_EQ binds its reference to a copy and not to
    // the struct's member.
    EXPECT_EQ(+h.Header().partTime, 900u);
    EXPECT_STREQ(h.Header().deviceName, "Z4 CELL");
    EXPECT_EQ(+h.Header().serial, 99u);
  }
}

// Event 2 opens a part even with no Block before it, as the row with events 3, 4, 6 and 7 shows. A
// sample of another part also spoils the seam: the matching Sample() after Sample(4) is not kept,
// and no values record (1) appears between 2 and 5. Event 7 gives kind 8 with info 1 and kind 7
// with info 0.
TEST_F(Handlers, PartsAndSeams) {
  struct Case {
    const char* name;
    std::vector<Msg> messages;
    std::vector<uint8_t> kinds;
    bool partOpen;
    size_t samples;
  } cases[] = {
      {"seam end with info 1 closes the part",
       {Block(), Event(2), Sample(), Sample(), Event(5, 1)}, {2, 1, 5}, false, 2},
      {"seam end without the mark keeps it open", {Block(), Event(2), Sample(), Event(5, 0)},
       {2, 1, 5}, true, 1},
      {"the last-seam byte of the part record closes it",
       {Block(1, 3, 1), Event(2), Event(5, 0)}, {2, 5}, false, 0},
      {"event 1 starts the last seam", {Block(), Event(1), Event(5, 0)}, {2, 5}, false, 0},
      {"samples of another part are dropped",
       {Block(), Event(2), Sample(4), Sample(), Event(5, 1)}, {2, 5}, false, 0},
      {"samples without a part are not kept", {Block(), Sample(), Event(2), Event(5, 1)},
       {2, 5}, false, 0},
      {"events 3, 4, 6 and 7", {Event(2), Event(3), Event(4), Event(6, 17), Event(7, 1), Event(7, 0)},
       {2, 3, 4, 6, 8, 7}, true, 0},
      {"unknown event types make nothing", {Event(0), Event(8)}, {}, false, 0},
  };
  for (const auto& c : cases) {
    CRecorder h;
    for (const auto& m : c.messages) h.Feed(m);
    EXPECT_EQ(h.Kinds(), c.kinds) << c.name;
    EXPECT_EQ(h.PartOpen(), c.partOpen) << c.name;
    size_t n = 0;
    for (const auto& s : h.seams) n += s.size();
    EXPECT_EQ(n, c.samples) << c.name;
  }
}

// The seam end makes two records, first the collected values and then itself, and both pass
// through m_record. Its info 1, program 2 and time 2500 must therefore outlast the values record,
// which has program 0.
TEST_F(Handlers, TheRecordAroundAFlushSurvives) {
  CRecorder h;
  for (const auto& m : {Block(), Event(2), Sample(), Event(5, 1, 3, 1, 2, 0, 2500)}) h.Feed(m);
  ASSERT_EQ(h.records.size(), 3u);
  const PRO2LOGREC& values = h.records[1];
  EXPECT_EQ(values.kind, kRecValues);
  EXPECT_EQ(values.part, 3);
  EXPECT_EQ(values.groupBank, 1);
  EXPECT_EQ(values.program, 0);
  const PRO2LOGREC& end = h.records[2];
  EXPECT_EQ(end.kind, kRecSeamEnd);
  EXPECT_EQ(end.info, 1);
  EXPECT_EQ(end.program, 2);
  EXPECT_EQ(+end.time, 2500u);
  EXPECT_EQ(h.records[0].info, 1);  // first seam of a new part
}

// The record begins 3 bytes into the message, hence the 3 in each index. Byte 161 gets 9 | 2 << 5
// = 73, which holds part 9 and the 2; with the 6 in byte 162 the bank is 2 + 4 * 6 = 26. The part
// 5 given to Block does not appear in the result. The event and the sample name part 9 too, since
// samples of another part are dropped.
TEST_F(Handlers, MovedPartPositionFromTheRecord) {
  CRecorder h;
  Msg block = Block(0, 5);
  block[3 + 123] = 0x20;
  block[3 + 161] = uint8_t(9 | 2 << 5);
  block[3 + 162] = 6;
  h.Feed(block);
  h.Feed(Event(2, 0, 9, 2));
  h.Feed(Sample(9, 2));
  MeasureRecord* r = h.CollectedMeasureRecord();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->part, 9);
  EXPECT_EQ(r->bank, 2 + 4 * 6);
  EXPECT_EQ(+r->count, 1u);
  // The record belongs to the caller and has to be freed here.
  FreeMeasureRecord(r);
}

// Made with new so that the pointer can be checked after delete. The check has to work from the
// pointer alone, because by then there is no object to read. Close already makes the handler
// invalid, after it has recorded the stop.
TEST_F(Handlers, LiveHandlers) {
  auto* h = new CRecorder;
  EXPECT_TRUE(IsValidPro2LogHandler(h));
  EXPECT_TRUE(IsValidPro2LogHandlerOfKind(h, kHandlerBase));
  EXPECT_FALSE(IsValidPro2LogHandlerOfKind(h, kHandlerPoll));
  h->Close();
  EXPECT_FALSE(IsValidPro2LogHandler(h));
  EXPECT_EQ(h->records.back().code, kStateWatchStopped);
  const size_t n = h->records.size();
  h->Feed(Status(5));
  EXPECT_EQ(h->records.size(), n);  // closed: nothing more
  delete h;
  EXPECT_FALSE(IsValidPro2LogHandler(h));
}

TEST_F(Handlers, MeasureFlagWord) {
  uint8_t r[256] = {};
  r[160] = 5;
  EXPECT_EQ(GetMessRecordFlags(r), 0x0405);
  // Byte 160 is still 5 and keeps the low bits, but the 0x0400 from before is gone; the expected
  // word is 0xE305.
  r[11] = 1, r[175] = 3, r[39] = 5;
  EXPECT_EQ(GetMessRecordFlags(r), 0x0100 | 0x0200 | 0x2000 | 0x4000 | 0x8000 | 5);
  // The other bytes stay set, yet 251 in byte 0 leaves nothing of them but 0x0002.
  r[0] = 251;
  EXPECT_EQ(GetMessRecordFlags(r), 0x0002);
}

std::vector<PRO2POLLMSG> Drain(CPro2LogPollHandler& h) {
  std::vector<PRO2POLLMSG> out;
  while (const PRO2POLLMSG* m = h.GetFirstMessage()) {
    // Copied before the removal, as the pointer is good only while the message is in the queue.
    out.push_back(*m);
    h.RemoveFirstMessage();
  }
  return out;
}

// Event messages have the kind 192 plus the part, so part 3 gives 195. An alarm's kind depends on
// the options: 24 with the flags alone, 25 with the values as well. With kWatchValues a seam gives
// two messages, 26 for the count and 27 for the values, and none for its events.
TEST_F(Handlers, PollMessages) {
  struct Case {
    uint8_t options;
    std::vector<Msg> messages;
    std::vector<uint8_t> kinds;
  } cases[] = {
      {0, {Status(6), Status(5), Status(9), Status(10), Status(11), Status(12), Status(13),
           Status(14), Status(15)},
       {0, 1, 0, 6, 8, 9, 10, 11}},
      {0, {Alarm(1), Event(2), Event(7, 0)}, {192 + 3}},  // only kind 7/8 records without options
      {kWatchAlarmFlags, {Alarm(1)}, {24}},
      {kWatchAlarmFlags | kWatchValues, {Alarm(1)}, {25}},
      {kWatchEvents, {Event(2), Event(3)}, {195, 195}},
      {kWatchValues, {Block(), Event(2), Sample(), Sample(), Event(5, 1)}, {26, 27}},
  };
  for (const auto& c : cases) {
    CPro2LogPollHandler h;
    ASSERT_TRUE(h.InitEx(0, 0, 2, c.options));
    for (const auto& m : c.messages) h.Dispatch(m.data(), m.size());
    std::vector<uint8_t> kinds;
    for (const auto& m : Drain(h)) kinds.push_back(m.kind);
    EXPECT_EQ(kinds, c.kinds) << int(c.options);
    EXPECT_FALSE(h.HasMessages());
  }
}

TEST_F(Handlers, PollFieldPacking) {
  CPro2LogPollHandler h;
  h.InitEx(0, 0, 2, kWatchAlarmFlags | kWatchEvents | kWatchValues);
  const Msg alarm = Alarm(0x0102, 7, 2, 3100);
  h.Dispatch(alarm.data(), alarm.size());
  const Msg event = Event(6, 0x55, 7, 2, 0, 9, 3200);  // program 0, bank 9
  h.Dispatch(event.data(), event.size());
  for (const auto& m : {Block(2, 7), Event(2, 0, 7, 2), Sample(7, 2, 1), Sample(7, 2, 2), Sample(7, 2, 3)})
    h.Dispatch(m.data(), m.size());
  const Msg end = Event(5, 1, 7, 2, 1, 0, 3300);
  h.Dispatch(end.data(), end.size());

  std::vector<PRO2POLLMSG> q;
  while (const PRO2POLLMSG* m = h.GetFirstMessage()) {
    q.push_back(*m);
    if (m->kind == kPollMeasureValues) {
      // Looked up while the message is still queued, before RemoveFirstMessage.
      const MeasureRecord* r = h.MeasureRecordOf(*m);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(+r->count, 3u);
      EXPECT_EQ(r->part, 7);
      EXPECT_EQ(r->bank, 2);
      EXPECT_EQ(r->samples[2].bytes[0], 3);
      EXPECT_EQ(r->record[176], 'P');
    }
    h.RemoveFirstMessage();
  }
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(q[0].kind, 25);
  // The four bytes after the message type, lowest byte first.
  EXPECT_EQ(+q[0].value, uint32_t(alarm[1] | alarm[2] << 8 | alarm[3] << 16 | alarm[4] << 24));
  EXPECT_EQ(+q[0].time, 3100u);
  EXPECT_EQ(q[1].kind, 192 + 7);
  // 2 + 28 + 192 = 222: the group, the program less one and the event type 6.
  EXPECT_EQ(q[1].info, 2 | 7 << 2 | 6 << 5);  // program 0 - 1 wraps to 7
  // Bank 9 in the high byte, the event's info 0x55 in the low one.
  EXPECT_EQ(+q[1].value, 0x955u);
  EXPECT_EQ(q[2].kind, 192 + 7);  // seam start
  EXPECT_EQ(q[3].kind, kPollMeasureCount);
  // Part 7 and group 2 make 30.
  EXPECT_EQ(q[3].info, 7 * 4 + 2);
  EXPECT_EQ(+q[3].value, 3u);
  EXPECT_EQ(q[4].kind, kPollMeasureValues);
  EXPECT_EQ(q[5].kind, 192 + 7);  // seam end
}

TEST_F(Handlers, PollResetDropsTheQueue) {
  auto h = std::make_unique<CPro2LogPollHandler>();
  h->InitEx(0, 0, 2, kWatchValues);
  for (const auto& m : {Block(), Event(2), Sample(), Event(5, 1)}) h->Dispatch(m.data(), m.size());
  EXPECT_EQ(h->QueuedCount(), 2u);
  h->Reset();
  EXPECT_FALSE(h->HasMessages());
  // No Block is sent again after Reset, and the seam still gives its count and its values.
  for (const auto& m : {Event(2), Sample(), Event(5, 1)}) h->Dispatch(m.data(), m.size());
  EXPECT_EQ(h->QueuedCount(), 2u);  // freed with the handler (sanitizers watch)
}

class CLines : public IPro2LogListSink {
 public:
  void AddLogListMessage(const PRO2LOGLISTMSG& line) override { lines.push_back(line); }
  std::vector<uint8_t> Kinds() const {
    std::vector<uint8_t> out;
    for (const auto& l : lines) out.push_back(l.record.kind);
    return out;
  }
  std::vector<PRO2LOGLISTMSG> lines;
};

TEST_F(Handlers, WindowHandlerLines) {
  // Outlives the handler in the inner block, which adds its last line, the stop, while it is being
  // destroyed.
  CLines list;
  {
    CPro2WndLogHandler h(&list);
    h.Init(0x0100007F, 5551, 6);
    for (const auto& m : {Status(11, 50), Status(5), Block(), Event(2), Sample(), Sample(), Event(5, 1)})
      h.Dispatch(m.data(), m.size());
  }
  EXPECT_EQ(list.Kinds(), (std::vector<uint8_t>{8, 240, 2, 1, 5, 241, 8}));
  const PRO2LOGLISTMSG& values = list.lines[3];
  EXPECT_EQ(+values.count, 2u);
  EXPECT_EQ(+values.extra, 5u);
  EXPECT_EQ(std::memcmp(values.partName, "PART NAME", 9), 0);
  EXPECT_EQ(+values.source.com, 6);
  EXPECT_EQ(+values.source.port, 5551);
  EXPECT_EQ(+values.source.ipv4, 0x0100007Fu);
  EXPECT_EQ(list.lines.back().record.code, kStateWatchStopped);  // closed with the worker
}

TEST_F(Handlers, ShortMessagesAreDropped) {
  CRecorder h;
  // One byte less than the full length is enough to lose a message. Msg is taken by value because
  // the elements of the list are const.
  for (Msg m : {Status(5), Event(2), Alarm(1), Sample(), Name("X", 1, 1), Block()}) {
    m.pop_back();
    h.Feed(m);
  }
  EXPECT_TRUE(h.records.empty());
}

}  // namespace
