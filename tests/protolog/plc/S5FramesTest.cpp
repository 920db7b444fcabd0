// The FETCH/WRITE request bytes and the answer reader over split, short and
// bad answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "protolog/plc/S5Frames.h"

namespace {
using Bytes = std::vector<uint8_t>;

// A 16-byte answer header. The operation code is one above that of the request: 6 answers a fetch
// (5), 4 answers a write (3). The byte at index 8 is the controller's error code, and a value
// other than 0 makes the answer invalid.
Bytes Answer(uint8_t op, uint8_t error = 0) {
  return {'S', '5', 0x10, 0x01, 0x03, op, 0x0F, 0x03, error, 0xFF, 0x07, 0, 0, 0, 0, 0};
}

struct RequestCase {
  s5::Request request;
  Bytes header;
  size_t writeData;  // data bytes behind a write's header
};

TEST(S5Frames, RequestHeaders) {
  // In each header byte 5 is the operation, byte 8 the area index plus 1, byte 9 the DB number,
  // bytes 10-11 the start and 12-13 the count, both high byte first. Word areas round up: 2047
  // bytes are 1024 words, sent as 04 00 with 2048 data bytes, while a byte area sends 07 FF.
  const RequestCase cases[] = {
      // A data block counts words: 15 bytes go as 8 words, written as 16 bytes.
      {{s5::Op::Fetch, 0, 12, 0x0102, 15},
       {'S', '5', 0x10, 1, 3, 5, 3, 8, 1, 12, 0x01, 0x02, 0, 8, 0xFF, 2},
       0},
      {{s5::Op::Write, 0, 12, 0x0102, 15},
       {'S', '5', 0x10, 1, 3, 3, 3, 8, 1, 12, 0x01, 0x02, 0, 8, 0xFF, 2},
       16},
      // The flag area counts bytes; the DB number goes only with a data block.
      {{s5::Op::Fetch, 1, 12, 0x0A0B, 15},
       {'S', '5', 0x10, 1, 3, 5, 3, 8, 2, 0, 0x0A, 0x0B, 0, 15, 0xFF, 2},
       0},
      {{s5::Op::Write, 1, 12, 7, 15}, {'S', '5', 0x10, 1, 3, 3, 3, 8, 2, 0, 0, 7, 0, 15, 0xFF, 2}, 15},
      // Counters and timers count words as well, input images bytes.
      {{s5::Op::Fetch, 5, 0, 0, 3}, {'S', '5', 0x10, 1, 3, 5, 3, 8, 6, 0, 0, 0, 0, 2, 0xFF, 2}, 0},
      {{s5::Op::Write, 6, 0, 0, 3}, {'S', '5', 0x10, 1, 3, 3, 3, 8, 7, 0, 0, 0, 0, 2, 0xFF, 2}, 4},
      {{s5::Op::Fetch, 4, 0, 0, 2047}, {'S', '5', 0x10, 1, 3, 5, 3, 8, 5, 0, 0, 0, 0x07, 0xFF, 0xFF, 2}, 0},
      {{s5::Op::Write, 0, 1, 0, 2047},
       {'S', '5', 0x10, 1, 3, 3, 3, 8, 1, 1, 0, 0, 0x04, 0x00, 0xFF, 2},
       2048},
  };
  // Shorter than the largest count in the table, so the row with 2047 bytes also shows what
  // happens when the caller has less data than the request announces.
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << int(c.request.areaIndex) << " count " << c.request.count);
    const Bytes frame = s5::BuildRequest(c.request, data.data(), data.size());
    // Data is passed for fetches too, but writeData is 0 there: a fetch frame must be the header
    // alone.
    ASSERT_EQ(frame.size(), 16 + c.writeData);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 16), c.header);
    // Behind the supplied bytes everything is zero. A count of 3 in a word area gives 1, 2, 3, 0.
    for (size_t i = 0; i < c.writeData; ++i)
      EXPECT_EQ(frame[16 + i], i < std::min<size_t>(c.request.count, data.size()) ? data[i] : 0) << i;
  }
}

// A refusal is an empty frame. 2047 is the last count accepted, as the table above shows, and area
// indices run from 0 to 6, so 2048 and 7 are the first values beyond the limits.
TEST(S5Frames, RefusesCountsAboveTheLogHeadersRoomAndUnknownAreas) {
  EXPECT_TRUE(s5::BuildRequest({s5::Op::Fetch, 1, 0, 0, 2048}).empty());
  EXPECT_TRUE(s5::BuildRequest({s5::Op::Write, 0, 0, 0, 0xFFFF}).empty());
  EXPECT_TRUE(s5::BuildRequest({s5::Op::Fetch, 7, 0, 0, 2}).empty());
}

TEST(S5Frames, SettingsMapToRequests) {
  // Areas and starts differ between the two sides, so a mix-up of the fields would show. The byte
  // count is a single setting that serves both requests.
  PRO2SPSSETTINGS s = {1, 0x7F000001, 2000, 0, 9, 0x0100, 2001, 2, 0, 0x0200, 10};
  const s5::Request f = s5::FetchRequestOf(s), w = s5::WriteRequestOf(s);
  EXPECT_EQ(f.op, s5::Op::Fetch);
  EXPECT_EQ(f.areaIndex, 0);
  EXPECT_EQ(f.db, 9);
  EXPECT_EQ(f.start, 0x0100);
  EXPECT_EQ(w.op, s5::Op::Write);
  EXPECT_EQ(w.areaIndex, 2);
  EXPECT_EQ(w.start, 0x0200);
  EXPECT_EQ(f.count, 10);
  EXPECT_EQ(w.count, 10);
}

// The answer fed in the chunks given: the state after each chunk.
struct AnswerCase {
  const char* name;
  s5::Op op;
  // What the reader is told to expect behind the header. It applies to fetches only: the write
  // case passes 10 and is still complete after the 16 header bytes.
  size_t dataBytes;
  Bytes bytes;
  // The sizes of the successive Feed calls. Their sum may be less than the bytes there are, as in
  // the case that stops after 20 of 26.
  std::vector<size_t> chunks;
  s5::CAnswerReader::State end;
};

TEST(S5Frames, AnswerReader) {
  using S = s5::CAnswerReader::State;
  Bytes fetch = Answer(6);
  for (uint8_t i = 1; i <= 10; ++i) fetch.push_back(i);
  Bytes fetchWithNext = fetch;
  // The start of a following answer in the same chunk: 29 bytes are fed, but the reader must stop
  // after 26.
  fetchWithNext.insert(fetchWithNext.end(), {'S', '5', 0x10});
  Bytes write = Answer(4);
  write[11] = 0x55;  // bytes 11-15 are not looked at
  const AnswerCase cases[] = {
      {"whole", s5::Op::Fetch, 10, fetch, {26}, S::Complete},
      {"byte by byte", s5::Op::Fetch, 10, fetch, std::vector<size_t>(26, 1), S::Complete},
      {"header split, data split", s5::Op::Fetch, 10, fetch, {3, 13, 4, 6}, S::Complete},
      {"short", s5::Op::Fetch, 10, fetch, {20}, S::More},
      {"header only", s5::Op::Fetch, 10, fetch, {16}, S::More},
      {"next answer not taken", s5::Op::Fetch, 10, fetchWithNext, {29}, S::Complete},
      {"write answer", s5::Op::Write, 10, write, {5, 11}, S::Complete},
      {"error byte", s5::Op::Fetch, 0, Answer(6, 3), {16}, S::Invalid},
      {"write answer to a fetch", s5::Op::Fetch, 0, Answer(4), {16}, S::Invalid},
      {"fetch answer to a write", s5::Op::Write, 0, Answer(6), {16}, S::Invalid},
      {"request echoed",
       s5::Op::Fetch,
       2,
       {'S', '5', 0x10, 1, 3, 5, 3, 8, 1, 1, 0, 0, 0, 1, 0xFF, 2, 0, 0},
       {18},
       S::Invalid},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    s5::CAnswerReader reader(c.op, c.dataBytes);
    size_t at = 0;
    for (size_t chunk : c.chunks) {
      // Checks the table itself, so that a wrong chunk size cannot make Feed read past the end of
      // the bytes.
      ASSERT_LE(at + chunk, c.bytes.size());
      reader.Feed(c.bytes.data() + at, chunk);
      at += chunk;
    }
    EXPECT_EQ(reader.GetState(), c.end);
    if (c.end == S::Complete) {
      EXPECT_EQ(reader.Wanted(), 0u);
      EXPECT_EQ(reader.Received(), 16 + reader.DataSize());
      EXPECT_EQ(Bytes(reader.Data(), reader.Data() + reader.DataSize()),
                Bytes(c.bytes.begin() + 16, c.bytes.begin() + 16 + reader.DataSize()));
    }
    if (c.end == S::Invalid) {
      // The echoed request is fed as 18 bytes in one chunk, yet only its header is taken.
      EXPECT_EQ(reader.Received(), 16u) << "no data read behind a bad header";
    }
  }
}

// Wanted reaches only to the end of the current part: 16 at first, 6 after 10 header bytes, then
// the 8 data bytes. A caller that receives no more than this never takes bytes of the next answer
// from the socket.
TEST(S5Frames, ReaderAsksForTheHeaderFirstThenTheData) {
  s5::CAnswerReader reader(s5::Op::Fetch, 8);
  EXPECT_EQ(reader.Wanted(), 16u);
  const Bytes header = Answer(6);
  reader.Feed(header.data(), 10);
  EXPECT_EQ(reader.Wanted(), 6u);
  reader.Feed(header.data() + 10, 6);
  EXPECT_EQ(reader.Wanted(), 8u);
}
}  // namespace
