// The PLC client against the PLC simulator (tools/plcsim) on 127.0.0.1: the
// request bytes the controller sees, answers in segments, bad answers, resets,
// refusals and silence, and the texts of the errors.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protolog/plc/S5Connection.h"
#include "protolog/plc/S5PlcLink.h"
#include "protolog/plc/S5Test.h"
#include "tests/protolog/plc/PlcSimControl.h"

namespace {
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kLoopback = 0x7F000001;  // first octet in the high byte
// Ample time for an exchange that should succeed. Tests that let a limit run out pass 500 or 1000
// ms, or 0 for no time at all.
constexpr DWORD kLimitMs = 2000;

std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  // High half first: 0x5a appends '5', then 'a'. The digits are lower case because the result is
  // compared with the simulator's text.
  for (uint8_t c : b) s += {digits[c >> 4], digits[c & 15]};
  return s;
}

// The simulator's control port: one line out, one line back.
class CSimControl {
 public:
  // Opens one connection and keeps it for the object's life, where plcsim::Ask opens one for each
  // question. WSAStartup has to come before the first socket call, and the destructor balances it
  // with WSACleanup.
  CSimControl() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(plcsim::Port("Z4PLC_CONTROL_PORT"));
    // A failed connect is only noted here, since a constructor cannot end the test; SetUp turns it
    // into a failed assertion with a hint.
    m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
  }
  ~CSimControl() {
    closesocket(m_socket);
    WSACleanup();
  }
  bool Connected() const { return m_connected; }
  // Blocks until the newline comes or the connection ends, and then returns what has arrived.
  // Reading byte by byte leaves nothing of this answer behind for the next question on the same
  // connection.
  std::string Ask(const std::string& line) {
    const std::string out = line + "\n";
    send(m_socket, out.data(), static_cast<int>(out.size()), 0);
    std::string answer;
    char c;
    while (recv(m_socket, &c, 1, 0) == 1 && c != '\n') answer += c;
    return answer;
  }
  // Expects rather than asserts: a mode the simulator does not accept is reported as a failure,
  // but the test goes on.
  void Mode(const char* side, const char* mode) {
    EXPECT_EQ(Ask(std::string("mode ") + side + " " + mode), "ok");
  }
  // The answer is the request bytes as hex digits, or "-" when that side has seen no request.
  std::string Requests(const char* side) { return Ask(std::string("requests ") + side); }

 private:
  SOCKET m_socket;
  bool m_connected = false;
};

// Each test starts with a cleared simulator and a new client. Unless a test changes the settings,
// both sides work on area index 1 with 10 bytes, fetched from address 100 and written to address
// 200, so a write does not cover the data a fetch reads.
class S5Client : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sim.Connected()) << "run under tests/protolog/plc/with_plcsim.sh";
    ASSERT_EQ(m_sim.Ask("clear"), "ok");
    // After the enabling flag and the address come port, area index, DB number and start address
    // for the fetch side, the same four for the write side, and last the byte count for both.
    m_settings = {1,   kLoopback, plcsim::Port("Z4PLC_FETCH_PORT"), 1, 0, 100, plcsim::Port("Z4PLC_WRITE_PORT"), 1, 0,
                  200, 10};
    m_plc = std::make_unique<CS5Connection>(m_settings);
  }
  // Runs after a failed SetUp too, when m_plc is still null. Plain Ask is used instead of Mode, so
  // a missing simulator does not add failures here. The modes live in the simulator and would
  // otherwise carry over into the next test.
  void TearDown() override {
    m_plc.reset();
    m_sim.Ask("mode fetch normal");
    m_sim.Ask("mode write normal");
  }
  // GetLastError packs two values into 64 bits: the stage in the low half, the system's error
  // number in the high half. A reset while receiving is kS5Receive below and 10054 above.
  uint32_t Stage() const { return static_cast<uint32_t>(m_plc->GetLastError()); }
  uint32_t WsaError() const { return static_cast<uint32_t>(m_plc->GetLastError() >> 32); }

  // Declared before m_plc, so Winsock is started before the client exists and ended after it is
  // gone.
  CSimControl m_sim;
  PRO2SPSSETTINGS m_settings;
  std::unique_ptr<CS5Connection> m_plc;
  uint8_t m_buffer[2048] = {};
};

TEST_F(S5Client, FetchAndWriteCarryTheRequestAndTheData) {
  struct Case {
    uint8_t area;
    uint16_t count;
    const char* fetchHeader;  // as the controller receives it
    const char* writeHeader;
    size_t writeData;  // data bytes behind the write header
  } cases[] = {
      // A data block counts words: 15 bytes are 8 words, written as 16 bytes.
      {0, 15, "5335100103050308010700640008ff02", "5335100103030308010700c80008ff02", 16},
      {1, 15, "533510010305030802000064000fff02", "5335100103030308020000c8000fff02", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << int(c.area));
    ASSERT_EQ(m_sim.Ask("clear"), "ok");
    m_settings.fetchArea = m_settings.writeArea = c.area;
    m_settings.fetchDb = m_settings.writeDb = 7;
    m_settings.byteCount = c.count;
    // The simulator numbers areas from 1, as the ninth byte of the request header does: index 0 is
    // sent as 01, index 1 as 02.
    const int area = c.area + 1;
    // Sixteen bytes, one more than the 15 asked for. Area 0 is fetched as 8 words, so its answer
    // includes the last byte 'V', which must not be counted in the result.
    ASSERT_EQ(m_sim.Ask("set " + std::to_string(area) + " 7 100 41424344454647484950515253545556"), "ok");
    ASSERT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), c.count);
    EXPECT_EQ(m_plc->GetLastError(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_buffer), c.count),
              std::string("ABCDEFGHIPQRSTU", c.count));
    EXPECT_EQ(m_sim.Requests("fetch"), c.fetchHeader);

    ASSERT_TRUE(m_plc->Write(m_buffer, c.count, kLimitMs, m_settings));
    EXPECT_EQ(m_plc->GetLastError(), 0u);
    const std::string request = m_sim.Requests("write");
    // Two hex digits a byte: 64 digits for the word area (16 + 16 bytes) and 62 for the byte area
    // (16 + 15). The first 32 digits are the header.
    ASSERT_EQ(request.size(), 2 * (16 + c.writeData));
    EXPECT_EQ(request.substr(0, 32), c.writeHeader);
    Bytes written(m_buffer, m_buffer + c.count);
    written.resize(c.writeData, 0);  // a word area pads to even
    EXPECT_EQ(request.substr(32), Hex(written));
    // Reads the controller's memory back at the write address 200, which is 00c8 in the header, to
    // show that the data landed there and not only that it was sent.
    EXPECT_EQ(m_sim.Ask("get " + std::to_string(area) + " 7 200 " + std::to_string(c.writeData)),
              Hex(written));
  }
}

TEST_F(S5Client, AnAnswerInSegmentsGivesTheWholePartNumber) {
  m_settings.byteCount = 20;
  ASSERT_EQ(m_sim.Ask("set 2 0 100 3132333435363738393a3b3c3d3e3f4041424344"), "ok");
  m_sim.Mode("fetch", "split");
  m_sim.Mode("write", "split");
  ASSERT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), 20);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m_buffer), 20), "123456789:;<=>?@ABCD");
  EXPECT_TRUE(m_plc->Write(m_buffer, 20, kLimitMs, m_settings));
  // The exchanges stay in step: the next answers are read from their start.
  ASSERT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), 20);
  EXPECT_EQ(m_buffer[19], 'D');
  // Still the first connection, so the second fetch was not rescued by a reconnection after a
  // disturbed first answer.
  EXPECT_EQ(m_sim.Ask("connections fetch"), "1");
}

TEST_F(S5Client, FailuresGiveTheirStageAndError) {
  struct Case {
    const char* mode;
    uint32_t stage;
    // 1460 is the Windows error ERROR_TIMEOUT. An answer that never comes is reported under
    // kS5Send, while a reset during the wait for it is reported under kS5Receive.
    uint32_t error;
  } cases[] = {
      {"error", kS5InvalidPacket, 0},       {"opcode", kS5InvalidPacket, 0},
      {"reset", kS5Receive, WSAECONNRESET}, {"silent", kS5Send, 1460},  // no answer in time
      {"refuse", kS5Connect, 1460},  // the wait for the connection runs out
  };
  for (const Case& c : cases) {
    for (const char* side : {"fetch", "write"}) {
      SCOPED_TRACE(testing::Message() << c.mode << " on " << side);
      // A new client for each run: after a failure the old one would hold back its next connection
      // on that side, and the mode under test would not be reached.
      m_plc = std::make_unique<CS5Connection>(m_settings);
      m_sim.Mode(side, c.mode);
      const bool fetch = side[0] == 'f';
      const DWORD start = timeGetTime();
      if (fetch)
        EXPECT_EQ(m_plc->Fetch(m_buffer, 1000, m_settings), -1);
      else
        EXPECT_FALSE(m_plc->Write(m_buffer, 10, 1000, m_settings));
      const DWORD took = timeGetTime() - start;
      EXPECT_EQ(Stage(), c.stage);
      EXPECT_EQ(WsaError(), c.error);
      // 900 instead of the full 1000 ms leaves room for coarse timers. The lower bound shows that
      // the client really waited and did not just report a timeout.
      if (c.error == 1460) {
        EXPECT_GE(took, 900u) << "the time limit ran out";
      }
      m_sim.Mode(side, "normal");
      // The side was closed: its next connection waits out the reconnection delay.
      EXPECT_FALSE(m_plc->Disconnect(fetch ? CS5Connection::kFetchSide : CS5Connection::kWriteSide));
      // Disconnect finds nothing open, so the failed exchange has closed its socket itself. This
      // call replaces the recorded stage, which is why the stage and error of the exchange are
      // checked before it.
      EXPECT_EQ(Stage(), kS5NotConnected);
    }
  }
}

// The simulator accepts connections again before the second fetch, so only the client's own
// reconnection delay can make that fetch fail.
TEST_F(S5Client, ASecondConnectionFailureWithinTheDelayFailsAtOnce) {
  m_sim.Mode("fetch", "refuse");
  EXPECT_EQ(m_plc->Fetch(m_buffer, 500, m_settings), -1);
  EXPECT_EQ(Stage(), kS5Connect);
  m_sim.Mode("fetch", "normal");
  const DWORD start = timeGetTime();
  EXPECT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), -1);
  // Far below the limit of 2000 ms: the call neither waits out the delay nor tries to connect
  // until its time is up.
  EXPECT_LT(timeGetTime() - start, 1000u);
  EXPECT_EQ(Stage(), kS5Connect);
  // The system error 0 tells this early refusal from a connection attempt that timed out, which
  // has the same stage but 1460.
  EXPECT_EQ(WsaError(), 0u);
  EXPECT_EQ(m_sim.Ask("connections fetch"), "0");
}

// Unlike a failed connection, a connection lost while idle is replaced within the same fetch,
// without waiting for the reconnection delay, and the caller sees no error.
TEST_F(S5Client, AResetBetweenTwoPartsReconnectsAndSendsAgain) {
  ASSERT_EQ(m_sim.Ask("set 2 0 100 0102030405060708090a"), "ok");
  ASSERT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), 10);
  ASSERT_EQ(m_sim.Ask("drop fetch"), "ok");
  // Gives the dropped connection time to reach the client's socket before the next request is
  // sent.
  Sleep(100);
  ASSERT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), 10);
  EXPECT_EQ(m_buffer[9], 10);
  // One connection from the first fetch and one made inside the second.
  EXPECT_EQ(m_sim.Ask("connections fetch"), "2");
}

// With a limit of 0 Connect returns false because the connection is not finished, not because it
// failed. The socket is kept, so Disconnect has something to close and returns true, in contrast
// to a side closed by a failure.
TEST_F(S5Client, AConnectionWithoutTimeLeftStaysPending) {
  EXPECT_FALSE(m_plc->Connect(CS5Connection::kFetchSide, 0, m_settings));
  EXPECT_EQ(m_plc->GetLastError(), 0u) << "no stage is recorded";
  EXPECT_TRUE(m_plc->Disconnect(CS5Connection::kFetchSide)) << "the pending socket is the side's";
}

TEST_F(S5Client, AnOperationWithoutTimeFailsAsATimeOutNotAsTheLastSuccess) {
  ASSERT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), 10);
  ASSERT_TRUE(m_plc->Write(m_buffer, 10, kLimitMs, m_settings));
  // The exchange before succeeded and left the error at 0. Without an error of its own this call
  // would return -1 together with the code for success.
  EXPECT_EQ(m_plc->Fetch(m_buffer, 0, m_settings), -1);
  EXPECT_EQ(Stage(), kS5Wait);
  EXPECT_EQ(WsaError(), 1460u);
  // The write side is tried in the same way, right after a success of its own.
  ASSERT_TRUE(m_plc->Write(m_buffer, 10, kLimitMs, m_settings));
  EXPECT_FALSE(m_plc->Write(m_buffer, 10, 0, m_settings));
  EXPECT_EQ(Stage(), kS5Wait);
  EXPECT_EQ(WsaError(), 1460u);
}

TEST_F(S5Client, SettingsThatCannotBeServed) {
  // The largest count that can be served is 2047. The refusal has to come before any traffic,
  // which the checks for "-" and for 0 connections below confirm.
  m_settings.byteCount = 2048;  // only a hand-edited profile holds such a count
  EXPECT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), -1);
  EXPECT_EQ(Stage(), kS5Send);
  EXPECT_EQ(WsaError(), static_cast<uint32_t>(WSAEMSGSIZE));
  // The count of a write is passed as an argument, so it is refused on that path as well; m_buffer
  // has exactly these 2048 bytes.
  EXPECT_FALSE(m_plc->Write(m_buffer, 2048, kLimitMs, m_settings));
  EXPECT_EQ(WsaError(), static_cast<uint32_t>(WSAEMSGSIZE));
  EXPECT_EQ(m_sim.Requests("fetch"), "-");
  EXPECT_EQ(m_sim.Requests("write"), "-");
  EXPECT_EQ(m_sim.Ask("connections fetch"), "0");

  m_settings.byteCount = 10;
  // Turns the fetch off. That is reported as a stage of its own with no system error, since no
  // socket call has failed.
  m_settings.fetchPartNumber = 0;
  EXPECT_EQ(m_plc->Fetch(m_buffer, kLimitMs, m_settings), -1);
  EXPECT_EQ(Stage(), kS5FetchDisabled);
  EXPECT_EQ(WsaError(), 0u);
}

TEST_F(S5Client, TheTestWritesOnlyWhatItFetched) {
  ASSERT_EQ(m_sim.Ask("set 2 0 100 31323334353637383930"), "ok");
  S5TestResult r = RunS5Test(*m_plc, m_buffer, m_settings, kLimitMs);
  EXPECT_EQ(r.fetched, 10);
  EXPECT_EQ(r.fetchError, 0u);
  EXPECT_EQ(r.writeError, 0u);
  EXPECT_EQ(m_sim.Ask("get 2 0 200 10"), "31323334353637383930");

  // The new client starts without an error, and clearing the simulator removes the write request
  // of the first run, which would spoil the check for "-" at the end.
  m_plc = std::make_unique<CS5Connection>(m_settings);
  ASSERT_EQ(m_sim.Ask("clear"), "ok");
  m_sim.Mode("fetch", "error");
  std::memset(m_buffer, 0xFF, sizeof(m_buffer));
  r = RunS5Test(*m_plc, m_buffer, m_settings, kLimitMs);
  EXPECT_LT(r.fetched, 0);
  EXPECT_EQ(r.fetchError, uint64_t(kS5InvalidPacket));
  // The write is not attempted, so its result repeats the reason why the fetch failed.
  EXPECT_EQ(r.writeError, r.fetchError);
  EXPECT_EQ(m_sim.Requests("write"), "-") << "a failed fetch is never followed by a write";
}

TEST_F(S5Client, AFileHandlersLinkFetchesAndWritesBack) {
  ASSERT_EQ(m_sim.Ask("set 2 0 100 5a3431"), "ok");
  m_settings.byteCount = 3;
  // The link works through a plain pointer to the fixture's client, which outlives it, and takes
  // its areas and addresses from the settings passed here.
  CS5PlcLink link(m_plc.get(), m_settings);
  uint8_t part[2] = {};
  EXPECT_EQ(link.Fetch(part, sizeof(part), kLimitMs), 2);  // as much as there is room for
  EXPECT_EQ(part[1], '4');
  EXPECT_TRUE(link.Write(reinterpret_cast<const uint8_t*>("Z41"), 3, kLimitMs));
  EXPECT_EQ(m_sim.Ask("get 2 0 200 3"), "5a3431");
}

// Needs neither the fixture nor the simulator, because FormatErrorText is static and works from
// the two numbers alone.
TEST(S5Texts, ErrorTextsNameTheStageAndTheSystemError) {
  struct Case {
    DWORD stage, error;
    const wchar_t* start;
    // With nullptr the system's own message must follow; its wording is not fixed here, only that
    // there is some text.
    const wchar_t* tail;  // at the end; empty: the stage's text alone
  } cases[] = {
      {kS5Success, 0, L"The operation completed successfully.", L""},
      {kS5FetchDisabled, 0, L"The \"Fetch P/N from SIMATIC S5/S7\" option is disabled", L""},
      {kS5Connect, 1460, L"Could not connect to the S5/S7.\nThe OS reports an error:\n1460(0x000005B4): ",
       nullptr},
      {kS5Connect, 0, L"Could not connect to the S5/S7.\nThe OS reports an error:\n", L""},
      {kS5Receive, WSAECONNRESET,
       L"Could not receive from the S5/S7.\nThe OS reports an error:\n10054(0x00002746): ", nullptr},
      {kS5InvalidPacket, 0, L"The SIMATIC S5/S7 returned an invalid packet.", L""},
  };
  for (const Case& c : cases) {
    const CString text = CS5Connection::FormatErrorText(c.stage, c.error);
    const std::wstring s = text.GetString();
    // rfind with position 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(s.rfind(c.start, 0), 0u) << c.stage;
    if (c.tail) {
      EXPECT_EQ(s, std::wstring(c.start) + c.tail);
    } else {
      EXPECT_GT(s.size(), wcslen(c.start)) << "the system's text follows";
    }
  }
}

}  // namespace
