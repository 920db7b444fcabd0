// The discovery datagrams: this program's INFO query and answer, and the
// older protocol's info frames, as other servers send them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/rules/Discovery.h"

namespace {

// The struct starts zeroed, so the bytes behind each text are NUL and whole bodies can be
// compared. The texts must fit their fields, because strcpy does not check. Just the leading part
// of the struct that travels in a datagram is returned.
std::vector<uint8_t> Info(const char* version, const char* name, const char* holder) {
  SERVER_INFO s{};
  std::strcpy(s.version, version);
  std::strcpy(s.computerName, name);
  std::strcpy(s.holderName, holder);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
  return std::vector<uint8_t>(b, b + kServerInfoDatagramBody);
}

TEST(Discovery, DatagramCarriesTheInfoAndIsCheckedWhole) {
  auto info = Info("3.2.0.0", "CELL-7", "OPERATOR\\LINE2");
  uint8_t d[kDiscoveryDatagramSize];
  BuildDiscoveryDatagram(PACKET_ID_GETINFO, info.data(), d);
  uint16_t id = 0;
  const uint8_t* body = nullptr;
  ASSERT_TRUE(ParseDiscoveryDatagram(d, sizeof(d), &id, &body));
  EXPECT_EQ(id, PACKET_ID_GETINFO);
  EXPECT_EQ(0, std::memcmp(body, info.data(), kServerInfoDatagramBody));
  // The header is copied out because a byte buffer promises no alignment for it.
  PACKET_HEADER h;
  std::memcpy(&h, d, sizeof(h));
  EXPECT_EQ(+h.length, kServerInfoDatagramBody);
  EXPECT_EQ(+h.sequence, 0u);

  // One byte short or long, or a header that does not check, is no discovery
  // datagram (it goes to the older protocol, which drops it).
  EXPECT_FALSE(ParseDiscoveryDatagram(d, sizeof(d) - 1, &id, &body));
  std::vector<uint8_t> longer(d, d + sizeof(d));
  longer.push_back(0);
  EXPECT_FALSE(ParseDiscoveryDatagram(longer.data(), longer.size(), &id, &body));
  // The size is right again here, so the flipped bit alone must cause the refusal.
  d[5] ^= 1;
  EXPECT_FALSE(ParseDiscoveryDatagram(d, sizeof(d), &id, &body));
}

TEST(Discovery, OlderInfoQueryAndItsBroadcastFlag) {
  uint8_t q[kOldInfoQuerySize];
  BuildOldInfoQuery(q);
  // The last byte is the checksum: 3 plus the four bytes before it, cut to eight bits. 3 + 255 +
  // 255 + 128 + 4 is 645, which leaves 0x85.
  const uint8_t expected[] = {0xFF, 0xFF, 0x80, 0x04, uint8_t(3 + 0xFF + 0xFF + 0x80 + 0x04)};
  EXPECT_EQ(0, std::memcmp(q, expected, sizeof(q)));
  bool broadcast = false;
  EXPECT_EQ(ParseOldInfoFrame(q, sizeof(q), &broadcast, nullptr), OldInfoFrame::kQuery);
  EXPECT_TRUE(broadcast);
  // A query with an acknowledgement byte is answered to the asker alone.
  q[1] = 0x11;
  // The checksum covers the changed byte and must be renewed, or the frame would be refused as the
  // last step of this test shows.
  q[4] = OldFrameChecksum(q, 4);
  EXPECT_EQ(ParseOldInfoFrame(q, sizeof(q), &broadcast, nullptr), OldInfoFrame::kQuery);
  EXPECT_FALSE(broadcast);
  q[4] ^= 1;
  EXPECT_EQ(ParseOldInfoFrame(q, sizeof(q), &broadcast, nullptr), OldInfoFrame::kNone);
}

TEST(Discovery, OlderInfoAnswerBecomesAnInfo) {
  // Longer than the holder field. It must outlive the cases, which keep a pointer into it.
  const std::string longHolder(80, 'h');
  struct Case {
    uint16_t number;
    const char* name;
    const char* holder;
    const char* version;
    std::string nameSeen, holderSeen;
  } cases[] = {
      {3200, "CELL-7", "", "3.2.0.0", "CELL-7", ""},
      {1234, "A", "SOMEONE", "1.2.3.4", "A", "SOMEONE"},
      // Names longer than their fields are cut, one short for the NUL.
      {9999, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", longHolder.c_str(), "9.9.9.9",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ012", std::string(61, 'h')},
  };
  for (const Case& c : cases) {
    uint8_t frame[kOldInfoAnswerSize];
    BuildOldInfoAnswer(c.number, c.name, c.holder, frame);
    EXPECT_EQ(frame[100], 0x02);
    uint8_t info[kServerInfoDatagramBody];
    // The filler exposes bytes the parser leaves unwritten: a missing NUL or an unset flag would
    // show as 0xCC.
    std::memset(info, 0xCC, sizeof(info));
    ASSERT_EQ(ParseOldInfoFrame(frame, sizeof(frame), nullptr, info), OldInfoFrame::kAnswer) << c.name;
    // The body may be shorter than the struct, so it is copied into a zeroed whole one before its
    // fields are read.
    SERVER_INFO whole{};
    std::memcpy(&whole, info, sizeof(info));
    const SERVER_INFO* s = &whole;
    EXPECT_STREQ(s->version, c.version);
    EXPECT_EQ(std::string(s->computerName), c.nameSeen);
    EXPECT_EQ(std::string(s->holderName), c.holderSeen);
    EXPECT_EQ(+s->flag, 0u);
  }
}

TEST(Discovery, OlderFramesOfOtherKindsAreNoInfo) {
  uint8_t frame[kOldInfoAnswerSize];
  BuildOldInfoAnswer(3200, "X", "", frame);
  struct Case {
    size_t at;
    uint8_t value;
  } changes[] = {{0, 0x05}, {2, 0x01}, {3, 0x01}, {102, 0x00}};
  for (const Case& c : changes) {
    uint8_t f[sizeof(frame)];
    std::memcpy(f, frame, sizeof(f));
    f[c.at] = c.value;
    // The checksum at index 102 covers the 102 bytes before it. Renewing it makes the changed byte
    // itself the reason for the refusal; the last case damages the checksum instead.
    if (c.at != 102) f[102] = OldFrameChecksum(f, 102);
    EXPECT_EQ(ParseOldInfoFrame(f, sizeof(f), nullptr, nullptr), OldInfoFrame::kNone) << c.at;
  }
  EXPECT_EQ(ParseOldInfoFrame(frame, sizeof(frame) - 1, nullptr, nullptr), OldInfoFrame::kNone);
  // Three bytes are too few even for a query, whose checksum sits at index 4.
  EXPECT_EQ(ParseOldInfoFrame(frame, 3, nullptr, nullptr), OldInfoFrame::kNone);
}

}  // namespace
