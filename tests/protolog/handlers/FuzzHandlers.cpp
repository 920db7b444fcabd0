// Any bytes as a stream of Protocol 2 messages into a poll handler and a
// file handler writing into memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "protolog/handlers/Pro2LogFileHandler.h"
#include "protolog/handlers/Pro2PollHandler.h"

namespace {
// Cuts the fuzz input into messages and sends each one to both handlers, which are made anew for
// each input. The first byte sets the poll options and, through its value 8, the file handler's
// separate switch. File contents are dropped, so a run needs no disk.
class CNullFile : public IPro2LogFile {
 public:
  bool Write(const void*, size_t size) override { return size < (1u << 20); }
};
class CNullPlatform : public IPro2LogFilePlatform {
 public:
  void MakeFolder(const std::wstring&) override {}
  std::unique_ptr<IPro2LogFile> CreateNew(const std::wstring&, bool& taken) override {
    taken = false;
    return std::make_unique<CNullFile>();
  }
  std::wstring ServerName() override { return L"S"; }
  void LocalTime(Pro2NameValues&) override {}
  std::wstring Widen(const std::string& t) override { return {t.begin(), t.end()}; }
};
CNullPlatform g_platform;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetPro2LogFilePlatform(&g_platform);
  if (size < 1) return 0;
  CPro2LogPollHandler poll;
  poll.InitEx(0, 0, 1, data[0]);
  CPro2LogFileHandler file;
  file.InitEx(0, 0, 1, L"C:\\l\\%Z4%PNS.LOG", data[0] & 8);
  // Each message: a length byte, then that many bytes.
  for (size_t pos = 1; pos < size;) {
    const size_t n = data[pos++];
    // A length past the end takes what is left: 10 with 4 bytes remaining gives 4.
    const size_t take = n < size - pos ? n : size - pos;
    std::vector<uint8_t> m(data + pos, data + pos + take);
    // A length byte reaches 255 at most, so the 267 bytes of a 't' message could not come from the
    // input alone; shorter input is padded with zeros.
    if (m.size() > 1 && m[0] == 'n') m.resize(46, 0);
    if (m.size() > 1 && m[0] == 't') m.resize(267, 0);
    poll.Dispatch(m.data(), m.size());
    file.Dispatch(m.data(), m.size());
    pos += take;
    if (poll.QueuedCount() > 64) {
      while (const PRO2POLLMSG* q = poll.GetFirstMessage()) {
        poll.MeasureRecordOf(*q);
        poll.RemoveFirstMessage();
      }
    }
  }
  if (MeasureRecord* r = poll.BuildMeasureRecord()) FreeMeasureRecord(r);
  return 0;
}
