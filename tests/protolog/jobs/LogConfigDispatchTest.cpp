// The configuration requests as bodies: sizes, offsets, texts bounded by the
// body, handles looked up by value, the switching requests.
#include <gtest/gtest.h>

#include <cstring>

#include "protolog/jobs/LogConfigBodies.h"
#include "protolog/jobs/LogConfigDispatch.h"
#include "protolog/jobs/Pro2LogJobList.h"
#include "tests/protolog/jobs/FakeJobEnv.h"

namespace {

using namespace logcfg;
using Bytes = std::vector<uint8_t>;

// Cuts each character to a char, which is enough for the ASCII job names compared here.
std::string Narrow(const std::wstring& w) {
  return std::string(w.begin(), w.end());
}

// The first four bytes are a handle only for requests to one job. Requests to the list read an
// index or a switch value there, so the tests also pass small numbers.
Bytes WithHandle(uint32_t handle, size_t size) {
  Bytes b(size, 0);
  PutU32(b, 0, handle);
  return b;
}

// Writes UTF-16 with the low byte first: U+00C4 becomes C4 00. Without the NUL, the text is ended
// only by the body's end.
void AppendText(Bytes& b, const std::u16string& text, bool nul = true) {
  for (char16_t c : text) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  if (nul) b.insert(b.end(), {0, 0});
}

// Gives each test a loaded list with one job. The list holds pointers to env and profile, so these
// are declared before it: they are built first and destroyed last.
struct Dispatch : ::testing::Test {
  CFakeJobEnv env;
  CMemoryProfile profile;
  CPro2LogJobList list{&env, &profile};
  uint32_t handle = 0;

  void SetUp() override {
    list.Load();
    Bytes add;
    // The request goes in with an empty body, and the same vector comes back holding the answer,
    // here the new handle. Zero is ruled out because kGetJob answers 0 when there is no such job.
    ASSERT_EQ(DispatchLogConfig(list, kAddJob, add), LogCfgOutcome::kAnswer);
    ASSERT_EQ(add.size(), 4u);
    handle = GetU32(add, 0);
    ASSERT_NE(handle, 0u);
  }
};

TEST(LogConfigBodies, TextsStopAtTheirNulOrTheBodysEnd) {
  // The texts start behind four bytes, where a request carries its handle.
  Bytes b(4, 0);
  AppendText(b, u"D:\\Logs");
  AppendText(b, u"%Z4.LOG", false);
  b.push_back('x');  // an odd last byte
  size_t next = 0;
  EXPECT_EQ(ReadText(b, 4, &next), u"D:\\Logs");
  EXPECT_EQ(ReadText(b, next, &next), u"%Z4.LOG");
  // The first text with its NUL fills bytes 4 to 19 and the second ends at 34. The single byte
  // left cannot form a character, and next must still move past it to 35.
  EXPECT_EQ(next, b.size());
  EXPECT_EQ(ReadText(b, b.size() + 10), u"");
  EXPECT_TRUE(TextBody(u"").empty());
  EXPECT_EQ(TextBody(u"ab"), (Bytes{'a', 0, 'b', 0, 0, 0}));
}

TEST(LogConfigBodies, NamesAnswerListsAtMost99Jobs) {
  std::vector<JobNameEntry> jobs(100, JobNameEntry{true, std::string(200, 'n')});
  jobs[1].included = false;
  Bytes b = BuildNamesBody(true, jobs);
  // Five bytes of head and 99 entries of 129 bytes, a flag and 128 for the name: 5 + 99 * 129 =
  // 12776. The hundredth job is left out.
  ASSERT_EQ(b.size(), 12776u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(GetU32(b, 1), 99u);
  EXPECT_EQ(b[5], 1);
  EXPECT_EQ(b[5 + 129], 0);
  EXPECT_EQ(b[6 + 127], 'n');  // cut to 128 bytes
  // Entry 98 is the last one, and this is the final byte of the body. A name that fills its field
  // has no NUL.
  EXPECT_EQ(b[5 + 129 * 98 + 128], 'n');
}

// Every short body carries the valid handle as far as it fits, so the size alone must cause the
// refusal.
TEST_F(Dispatch, ShortBodiesAndUnknownHandlesAreDropped) {
  struct Case {
    uint16_t id;
    size_t size;
  } cases[] = {{kJobHostAddress, 18},  {kJobComPresence, 40}, {kJobGetComLogged, 24},    {kJobAddHost, 18},
               {kJobSetComLogged, 24}, {kJobInclude, 4},      {kJobIsLogable, 18},       {kJobGetPlc, 22},
               {kJobSetPlc, 22},       {kJobTestPlc, 2079},   {kJobSetSeparateSeams, 4}, {kJobName, 3},
               {kDeleteJob, 3},        {kGetJob, 0}};
  for (const Case& c : cases) {
    Bytes b = WithHandle(handle, c.size);
    if (c.size < 4) b.resize(c.size);
    EXPECT_EQ(DispatchLogConfig(list, c.id, b), LogCfgOutcome::kNotHandled) << std::hex << c.id;
  }
  // One byte more than the short kJobComPresence case above, so here the handle is what fails. The
  // list has a single job, so handle + 1 belongs to none.
  for (uint32_t wrong : {0u, handle + 1, 0xFFFFFFFFu}) {
    Bytes b = WithHandle(wrong, 41);
    EXPECT_EQ(DispatchLogConfig(list, kJobComPresence, b), LogCfgOutcome::kNotHandled);
  }
  // Valid handle and ample size leave only the request number as the reason.
  Bytes unknown = WithHandle(handle, 64);
  EXPECT_EQ(DispatchLogConfig(list, 0xA020, unknown), LogCfgOutcome::kNotHandled);
}

TEST_F(Dispatch, JobListRequests) {
  Bytes b;
  ASSERT_EQ(DispatchLogConfig(list, kJobCount, b), LogCfgOutcome::kAnswer);
  EXPECT_EQ(GetU32(b, 0), 1u);
  // The 0 is an index into the list, and the answer replaces it with the job's handle.
  b = WithHandle(0, 4);
  DispatchLogConfig(list, kGetJob, b);
  EXPECT_EQ(GetU32(b, 0), handle);
  b = WithHandle(1, 4);  // beyond the count
  DispatchLogConfig(list, kGetJob, b);
  EXPECT_EQ(GetU32(b, 0), 0u);
  b.clear();
  DispatchLogConfig(list, kIsLogging, b);
  EXPECT_EQ(b, Bytes{0});
  b.clear();
  DispatchLogConfig(list, kLogOn, b);
  EXPECT_EQ(b, Bytes{1});
  b.clear();
  DispatchLogConfig(list, kIsLogging, b);
  EXPECT_EQ(b, Bytes{1});
  // Deleting goes by index as well. Index 5 is beyond the only job, so the answer is 0 and the job
  // stays for the next request.
  b = WithHandle(5, 4);
  DispatchLogConfig(list, kDeleteJob, b);
  EXPECT_EQ(GetU32(b, 0), 0u);
  b = WithHandle(0, 4);
  DispatchLogConfig(list, kDeleteJob, b);
  EXPECT_EQ(GetU32(b, 0), 1u);
  // The handle was valid until the deletion and must no longer find a job.
  b = WithHandle(handle, 4);
  EXPECT_EQ(DispatchLogConfig(list, kJobHostCount, b), LogCfgOutcome::kNotHandled);  // deleted
}

TEST_F(Dispatch, JobRequestsWriteTheirAnswersWhereTheyBelong) {
  Bytes b = WithHandle(handle, kHostBody);
  PutU32(b, kHostIpv4At, 0x0800000A);
  PutU16(b, kHostPortAt, 5551);
  DispatchLogConfig(list, kJobAddHost, b);
  EXPECT_EQ(b[kHostResultAt], 1);
  // The answered body is sent again as it is: the address is still in place, and only the result
  // byte changes from 1 to 0.
  DispatchLogConfig(list, kJobAddHost, b);
  EXPECT_EQ(b[kHostResultAt], 0);  // present already

  b = WithHandle(handle, 4);
  DispatchLogConfig(list, kJobHostCount, b);
  EXPECT_EQ(b, (Bytes{1, 0, 0, 0}));

  b = WithHandle(handle, kHostBody);
  DispatchLogConfig(list, kJobHostAddress, b);
  EXPECT_EQ(GetU32(b, kHostIpv4At), 0x0800000Au);
  EXPECT_EQ(GetU16(b, kHostPortAt), 5551);
  EXPECT_EQ(b[kHostResultAt], 1);
  // There is one host, so index 1 is the first one out of range.
  PutU32(b, kIndexAt, 1);
  DispatchLogConfig(list, kJobHostAddress, b);
  EXPECT_EQ(b[kHostResultAt], 0);

  b = WithHandle(handle, kSetBody);
  b[kSetAt] = 0x0F;  // COM 0..3: 0 is no port
  // Bit n of the set is COM n, so byte 15 covers COM 120 to 127. These are beyond the 100 ports
  // that GetComs reports and must come back cleared, as bit 0 does: 0x0F becomes 0x0E.
  b[kSetAt + 15] = 0xFF;
  DispatchLogConfig(list, kJobSetComLogged, b);
  EXPECT_EQ(b[kSetResultAt], 1);
  EXPECT_EQ(b[kSetAt], 0x0E);
  EXPECT_EQ(b[kSetAt + 15], 0);

  // Only COM 1 is present, while the logged set still holds COM 1 to 3 from the request before.
  // The two sets must therefore differ in the answer.
  env.comFlags[1] = 3;
  b = WithHandle(handle, kPresenceBody);
  DispatchLogConfig(list, kJobComPresence, b);
  EXPECT_EQ(b[kSetAt], 0x02);
  EXPECT_EQ(b[kLoggedAt], 0x0E);
  EXPECT_EQ(b[kPresenceResultAt], 1);

  b = WithHandle(handle, kHostBody);
  PutU32(b, kHostIpv4At, 0x0800000A);
  PutU16(b, kHostPortAt, 5551);
  PutU32(b, kHostComAt, 1);
  DispatchLogConfig(list, kJobIsLogable, b);
  // The text replaces the whole body, so the answer's length follows the text and not the request.
  Bytes expected = TextBody(u"Z4 on COM1");
  EXPECT_EQ(b, expected);

  b = WithHandle(handle, kFlagBody);
  DispatchLogConfig(list, kJobSetSeparateSeams, b);  // flag 0, unchanged
  // The flag byte is overwritten with the result: 1 means that the request succeeded, not that the
  // flag is set. The query that follows shows the flag is still 0.
  EXPECT_EQ(b[kFlagAt], 1);
  b = WithHandle(handle, 4);
  DispatchLogConfig(list, kJobGetSeparateSeams, b);
  EXPECT_EQ(b, Bytes{0});

  b = WithHandle(handle, kFlagBody);
  DispatchLogConfig(list, kJobInclude, b);
  // Again the result and not the flag: the job is now excluded, as the next answer shows.
  EXPECT_EQ(b[kFlagAt], 1);
  b = WithHandle(handle, 4);
  DispatchLogConfig(list, kJobIncluded, b);
  EXPECT_EQ(b, Bytes{0});
}

TEST_F(Dispatch, TextsComeAndGoInUtf16) {
  Bytes b = WithHandle(handle, 4);
  AppendText(b, u"Zelle \u00C4 4");
  // Setting a name gives no answer, so the text is checked by reading it back.
  EXPECT_EQ(DispatchLogConfig(list, kJobSetName, b), LogCfgOutcome::kNoAnswer);
  b = WithHandle(handle, 4);
  DispatchLogConfig(list, kJobName, b);
  EXPECT_EQ(b, TextBody(u"Zelle \u00C4 4"));

  // The folder without its NUL at the body's end: the pattern is empty.
  b = WithHandle(handle, 4);
  AppendText(b, u"D:\\L", false);
  DispatchLogConfig(list, kJobSetPathSpec, b);
  b = WithHandle(handle, 4);
  DispatchLogConfig(list, kJobLogPath, b);
  EXPECT_EQ(b, TextBody(u"D:\\L"));
  b = WithHandle(handle, 4);
  DispatchLogConfig(list, kJobPathSpec, b);
  EXPECT_TRUE(b.empty());  // an empty text has no body
}

TEST_F(Dispatch, PlcSettingsAndTest) {
  Bytes b = WithHandle(handle, kPlcBody);
  PRO2SPSSETTINGS s{};
  s.fetchPartNumber = 1;
  s.ipv4 = 0x7F000001;
  s.fetchPort = 2000;
  s.writePort = 2001;
  s.byteCount = 16;
  std::memcpy(b.data() + kPlcAt, &s, sizeof(s));
  EXPECT_EQ(DispatchLogConfig(list, kJobSetPlc, b), LogCfgOutcome::kAnswer);
  b = WithHandle(handle, kPlcBody);
  DispatchLogConfig(list, kJobGetPlc, b);
  EXPECT_EQ(std::memcmp(b.data() + kPlcAt, &s, sizeof(s)), 0);

  // The settings in this body are all zero. The 16 bytes fetched show that the test runs with the
  // settings stored by kJobSetPlc.
  b = WithHandle(handle, kTestBody);
  DispatchLogConfig(list, kJobTestPlc, b);
  EXPECT_EQ(GetU32(b, kTestResultAt), 16u);
  EXPECT_EQ(GetU32(b, kTestFetchMsAt), 3u);
  EXPECT_EQ(GetU32(b, kTestWriteMsAt), 4u);
  EXPECT_EQ(b[kTestDataAt], '0');
  EXPECT_EQ(env.plcsAlive, 0);  // given back after the test
}

// The fourth argument tells whether somebody holds the configuration. When it is true, the toggle
// answers 0 and logging stays on; the same request with false then switches it off.
TEST_F(Dispatch, SwitchRequestsOnlyWhileNobodyHoldsTheConfiguration) {
  Bytes b = WithHandle(3, 4);  // toggle
  EXPECT_EQ(DispatchSwitchRequest(list, kLogOnOff, b, false, Narrow), LogCfgOutcome::kAnswer);
  EXPECT_EQ(GetU32(b, 0), 1u);
  EXPECT_TRUE(list.IsEnabled());
  b = WithHandle(3, 4);
  DispatchSwitchRequest(list, kLogOnOff, b, true, Narrow);
  EXPECT_EQ(GetU32(b, 0), 0u);
  EXPECT_TRUE(list.IsEnabled());
  b = WithHandle(3, 4);
  DispatchSwitchRequest(list, kLogOnOff, b, false, Narrow);
  EXPECT_FALSE(list.IsEnabled());

  // The job is named by index, and a new job starts out included, so the first toggle excludes it.
  // Index 7 matches no job and answers 0.
  b = WithHandle(0, 4);
  DispatchSwitchRequest(list, kToggleJob, b, false, Narrow);
  EXPECT_EQ(GetU32(b, 0), 1u);
  EXPECT_FALSE(list.GetJob(0)->IsIncluded());
  b = WithHandle(7, 4);
  DispatchSwitchRequest(list, kToggleJob, b, false, Narrow);
  EXPECT_EQ(GetU32(b, 0), 0u);
  // The value 1 includes every job, which undoes the toggle above.
  b = WithHandle(1, 4);
  DispatchSwitchRequest(list, kAllJobsOnOff, b, false, Narrow);
  EXPECT_EQ(GetU32(b, 0), 1u);
  EXPECT_TRUE(list.GetJob(0)->IsIncluded());

  // The filler shows that the answer is really written: the name compared below must bring its own
  // NUL, or the 0xEE bytes would follow it. Names are answered even while the configuration is
  // held.
  b.assign(kNamesBody, 0xEE);
  DispatchSwitchRequest(list, kLogNames, b, true, Narrow);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(GetU32(b, 1), 1u);
  EXPECT_EQ(b[5], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[6])), "P2L00");
  Bytes shortNames(100, 0);
  EXPECT_EQ(DispatchSwitchRequest(list, kLogNames, shortNames, false, Narrow), LogCfgOutcome::kNotHandled);
}

}  // namespace
