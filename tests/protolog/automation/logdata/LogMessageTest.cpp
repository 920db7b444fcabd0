/*
 * Checks the text form of a log message: hex digits of the UTF-16 source name with its terminator
 * and of the message bytes, followed by a 32-character digest. Small builders make the messages,
 * which are encoded, compared with a known text and decoded again. Refusals are tested in two
 * ways: good texts with characters changed, and false content sealed with a matching digest, which
 * only the checks of the content itself can refuse.
 */
#include "protolog/automation/logdata/LogMessage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "protolog/automation/logdata/HexDigest.h"

using namespace z4::automation;

namespace {

std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Gives the raw bytes of the struct, so the time appears low byte first in the text, as
// 000000000000D901.
std::vector<uint8_t> Record(uint8_t kind) {
  PRO2LOGREC r{};
  r.time = 0x01D9000000000000ull;
  r.kind = kind;
  r.groupBank = 5;
  r.part = 7;
  r.program = 3;
  r.info = 1;
  r.com = 3;
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return std::vector<uint8_t>(p, p + sizeof r);
}

std::vector<uint8_t> Values(uint32_t count) {
  std::vector<uint8_t> m = Record(kRecValues);
  m.resize(kMessageValuesHeadSize + count * 8);
  // The count follows the 16-byte record directly; the samples stay zero.
  std::memcpy(m.data() + 16, &count, 4);
  for (size_t i = 0; i < kPartRecordSize; ++i) m[kPartRecordOffset + i] = uint8_t(i);
  return m;
}

}  // namespace

TEST(LogMessageData, TextIsHexOfSourceAndMessageWithDigest) {
  // Expected text written out by Python's hashlib from the same bytes.
  const std::string text = MessageDataText(u"COM3@localhost:5551", Record(2));
  EXPECT_EQ(text,
            "43004F004D00330040006C006F00630061006C0068006F00730074003A00350035003500310000"
            "00000000000000D9010205070300010003fb32010857aaf660724713f88e7b9cd2");
  // 19 characters and a terminator at 4 digits each, 16 message bytes at 2 and the digest: 80 + 32
  // + 32 = 144.
  EXPECT_EQ(text.size(), 4 * (19 + 1) + 2 * 16 + 32u);
}

TEST(LogMessageData, RoundTripsAndRefusesWhatDoesNotDecode) {
  const std::vector<uint8_t> values = Values(2);
  const std::string good = MessageDataText(u"C:\\logs\\a.log", values);
  std::u16string source;
  std::vector<uint8_t> message;
  ASSERT_TRUE(DecodeMessageDataText(Wide(good).c_str(), good.size(), source, message));
  EXPECT_EQ(source, u"C:\\logs\\a.log");
  EXPECT_EQ(message, values);

  // Case matters in the digest but not in the hex digits before it, because the digest covers the
  // bytes and not their spelling.
  std::string upperDigest = good;
  for (size_t i = good.size() - 32; i < good.size(); ++i)
    upperDigest[i] = char(toupper(static_cast<unsigned char>(upperDigest[i])));
  std::string badPair = good;
  badPair[4] = 'G';
  std::string lowerHex = good;
  for (size_t i = 0; i < good.size() - 32; ++i)
    lowerHex[i] = char(tolower(static_cast<unsigned char>(lowerHex[i])));
  // One character more leaves half a pair before the digest; the decoder passes over it.
  std::string oddChar = good.substr(0, good.size() - 32) + "7" + good.substr(good.size() - 32);

  // Bytes that lie about their content, each with a digest that matches.
  auto sealed = [](std::vector<uint8_t> bytes) { return HexWithDigest(bytes.data(), bytes.size()); };
  // No zero unit ends the source name here.
  std::vector<uint8_t> noTerminator = {'A', 0, 'B', 0};
  // An empty source name, then 3 of a record's 16 bytes.
  std::vector<uint8_t> cutRecord = {0, 0, 1, 2, 3};
  std::vector<uint8_t> hugeCount = {0, 0};
  std::vector<uint8_t> v = Values(0);
  hugeCount.insert(hugeCount.end(), v.begin(), v.end());
  const uint32_t huge = 0x20000000u;  // 288 + 8 x count wraps in 32 bits
  // Skips the 2-byte terminator and the record. In 32 bits the product would wrap to 0 and leave
  // 288, exactly the bytes present, so the length has to be computed wider.
  std::memcpy(hugeCount.data() + 2 + 16, &huge, 4);

  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"lower-case hex digits", lowerHex, true},
      {"a lone character before the digest", oddChar, true},
      {"32 characters only", good.substr(good.size() - 32), false},
      {"digest in upper case", upperDigest, false},
      {"a pair that is no hex", badPair, false},
      {"digest of other bytes", good.substr(0, good.size() - 33) + "F" + good.substr(good.size() - 32),
       false},
      {"no terminator", sealed(noTerminator), false},
      {"record cut off", sealed(cutRecord), false},
      {"count beyond the bytes", sealed(hugeCount), false},
  };
  for (const Case& c : cases) {
    std::u16string s = u"x";
    // A value no case decodes to, which shows that a refused text leaves the message untouched.
    std::vector<uint8_t> m = {9};
    EXPECT_EQ(DecodeMessageDataText(Wide(c.text).c_str(), c.text.size(), s, m), c.ok) << c.what;
    if (!c.ok) EXPECT_EQ(m, std::vector<uint8_t>{9}) << c.what;
  }
}

TEST(LogMessageData, PartRecordTextAndSeam) {
  const std::vector<uint8_t> m = Values(1);
  const std::string text = PartRecordText(m);
  // 256 bytes as 512 digits, plus the digest of 32.
  ASSERT_EQ(text.size(), 544u);
  EXPECT_EQ(text.substr(0, 6), "000102");
  EXPECT_EQ(text.substr(512), "e2c865db4162bed963bfaa9ef6ac18f0");  // Python's hashlib
  // Each group spans 31 numbers, so group 5, part 7 is 162.
  EXPECT_EQ(MessageSeam(m), 5 * 31 + 7);
  EXPECT_TRUE(IsValuesMessage(m));
  EXPECT_FALSE(IsValuesMessage(Record(2)));
}
