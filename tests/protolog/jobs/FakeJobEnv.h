/*
 * Replaces the surroundings of the job code with objects that record what they are given.
 * CFakeJobEnv creates the handlers and keeps them in a set until they are removed or it is
 * destroyed itself. It also makes the PLC connections, which count themselves in plcsAlive through
 * a pointer, so the environment must outlive them. Tests steer the answers by setting public
 * fields such as names, comFlags or refusal before the job code runs.
 */
#pragma once
// A job environment and profile in memory: handlers, PLC connections and
// COM answers that the tests look at; switching runs at once.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "protolog/jobs/Pro2LogJobEnv.h"

class CMemoryProfile : public IPro2LogJobProfile {
 public:
  using Section = std::map<std::wstring, std::wstring>;
  std::map<std::wstring, Section> sections;

  // A stored empty value counts as missing and gives the default. GetInt and GetBinary rely on
  // this when they pass an empty default to detect a missing key.
  std::wstring GetString(const std::wstring& s, const std::wstring& k, const std::wstring& def) override {
    auto sec = sections.find(s);
    if (sec == sections.end()) return def;
    auto v = sec->second.find(k);
    return v == sec->second.end() || v->second.empty() ? def : v->second;
  }
  void WriteString(const std::wstring& s, const std::wstring& k, const std::wstring& v) override {
    sections[s][k] = v;
  }
  int GetInt(const std::wstring& s, const std::wstring& k, int def) override {
    const std::wstring v = GetString(s, k, L"");
    return v.empty() ? def : std::stoi(v);
  }
  void WriteInt(const std::wstring& s, const std::wstring& k, int v) override {
    sections[s][k] = std::to_wstring(v);
  }
  // Each byte is held as one wide character, so zero bytes survive the round trip. An empty vector
  // that was written reads back as false, like a missing key.
  bool GetBinary(const std::wstring& s, const std::wstring& k, std::vector<uint8_t>& out) override {
    const std::wstring v = GetString(s, k, L"");
    if (v.empty()) return false;
    out.assign(v.begin(), v.end());
    return true;
  }
  void WriteBinary(const std::wstring& s, const std::wstring& k, const std::vector<uint8_t>& v) override {
    sections[s][k] = std::wstring(v.begin(), v.end());
  }
  void DeleteKey(const std::wstring& s, const std::wstring& k) override {
    // The check keeps operator[] from creating an empty section, which HasSection would then
    // report.
    if (sections.count(s)) sections[s].erase(k);
  }
  void DeleteSection(const std::wstring& s) override { sections.erase(s); }
  bool HasSection(const std::wstring& s) const { return sections.count(s) != 0; }
};

class CFakePlc : public IPro2LogJobPlc {
 public:
  explicit CFakePlc(int* alive) : m_alive(alive) { ++*m_alive; }
  ~CFakePlc() override { --*m_alive; }
  // Fills the buffer with repeating digits, without a NUL: byteCount 16 gives 0123456789012345.
  // The buffer must hold byteCount bytes. The two times are fixed and differ, so a test notices
  // when they are swapped.
  Pro2LogPlcTest Test(uint8_t* buffer, const PRO2SPSSETTINGS& s) override {
    Pro2LogPlcTest r;
    r.fetched = s.byteCount;
    for (int i = 0; i < s.byteCount; ++i) buffer[i] = uint8_t('0' + i % 10);
    r.fetchMs = 3;
    r.writeMs = 4;
    return r;
  }

 private:
  int* m_alive;
};

class CFakeHandler : public IPro2LogJobHandler {
 public:
  uint32_t ipv4;
  uint16_t port;
  uint8_t com;
  std::wstring pattern;
  bool separate;
  IPro2LogJobPlc* plc = nullptr;
  void SetPattern(const std::wstring& s) override { pattern = s; }
  void SetSeparateSeams(bool s) override { separate = s; }
  std::vector<uint32_t> plcAddresses;  // every connection given, by its controller
  void SetPlc(IPro2LogJobPlc* p, const PRO2SPSSETTINGS& s) override {
    plc = p;
    // Taking the connection away is recorded too, as address 0.
    plcAddresses.push_back(p ? s.ipv4 : 0);
  }
};

class CFakeJobEnv : public IPro2LogJobEnv {
 public:
  std::set<CFakeHandler*> handlers;
  std::vector<std::wstring> reports;
  std::map<std::wstring, uint32_t> names;  // host names that resolve
  int plcsAlive = 0;
  // The default 0 refuses only COM 0.
  int failComAt = 0;  // AddFileHandler fails for this COM
  uint8_t comFlags[100] = {};
  bool comsAnswer = true;
  int comQueries = 0;

  bool HasClient() override { return true; }
  IPro2LogJobHandler* AddFileHandler(uint32_t ipv4, uint16_t port, uint8_t com, const std::wstring& pattern,
                                     bool separate) override {
    if (com == failComAt) return nullptr;
    auto* h = new CFakeHandler;
    h->ipv4 = ipv4;
    h->port = port;
    h->com = com;
    h->pattern = pattern;
    h->separate = separate;
    handlers.insert(h);
    return h;
  }
  // The cast holds because AddFileHandler creates nothing but CFakeHandler. The handler leaves the
  // set before it is deleted, or the destructor would delete it a second time.
  void RemoveFileHandler(IPro2LogJobHandler* handler) override {
    auto* h = static_cast<CFakeHandler*>(handler);
    handlers.erase(h);
    delete h;
  }
  bool GetComs(uint32_t, uint16_t, uint8_t flags[100]) override {
    // Counted before the answer is decided, so failed queries are included. On failure the
    // caller's flags stay untouched.
    ++comQueries;
    if (!comsAnswer) return false;
    std::copy(comFlags, comFlags + 100, flags);
    return true;
  }
  std::wstring IsLogable(uint32_t, uint16_t, uint8_t com) override {
    return L"Z4 on COM" + std::to_wstring(com);
  }
  // localhost resolves without an entry in names. An unknown name returns false and leaves the
  // address as it was.
  bool Resolve(const std::wstring& name, uint32_t* ipv4) override {
    if (name == L"localhost") {
      *ipv4 = 0x0100007F;
      return true;
    }
    auto it = names.find(name);
    if (it == names.end()) return false;
    *ipv4 = it->second;
    return true;
  }
  std::unique_ptr<IPro2LogJobPlc> MakePlc(const PRO2SPSSETTINGS&) override {
    return std::make_unique<CFakePlc>(&plcsAlive);
  }
  std::wstring ProgramFolder() override { return L"C:\\Z4Tool"; }
  // The work is finished when this returns, so tests can check the result of switching without
  // waiting.
  void RunAsync(std::function<void()> work) override { work(); }
  void Report(const std::wstring& text) override { reports.push_back(text); }
  std::wstring refusal;  // not empty: MayStartJobs says no with it
  bool MayStartJobs(std::wstring* why) override {
    *why = refusal;
    return refusal.empty();
  }
  ~CFakeJobEnv() override {
    for (CFakeHandler* h : handlers) delete h;
  }
};
