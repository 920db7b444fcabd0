// The logging jobs against a profile in memory: sections taken and kept,
// servers read back, handlers per logged port, shared PLC connections.
#include <gtest/gtest.h>

#include <cstring>

#include "protolog/jobs/Pro2LogJobList.h"
#include "tests/protolog/jobs/FakeJobEnv.h"

namespace {

using jobtext::ComSet;

ComSet Coms(std::initializer_list<int> coms) {
  ComSet set{};
  for (int c : coms) jobtext::SetCom(set, c, true);
  return set;
}

// The PLC address has its first octet in the high byte, so 0x0A000063 is 10.0.0.99. The server
// addresses given to AddHost run the other way: 0x0800000A is 10.0.0.8. Fields not set here stay
// zero.
PRO2SPSSETTINGS Plc(uint32_t ipv4, uint16_t fetch, uint16_t write) {
  PRO2SPSSETTINGS s{};
  s.fetchPartNumber = 1;
  s.ipv4 = ipv4;
  s.fetchPort = fetch;
  s.writePort = write;
  s.byteCount = 16;
  return s;
}

struct Jobs : ::testing::Test {
  CFakeJobEnv env;
  CMemoryProfile profile;
  // Declared after env and profile, so it is destroyed before the two objects it points to.
  std::unique_ptr<CPro2LogJobList> list = std::make_unique<CPro2LogJobList>(&env, &profile);

  // One job logging COM6 of a server, and logging switched on.
  void StoreOneJobSwitchedOn() {
    profile.sections[L"Setup"][L"Pro2LogJobs"] = L"P2L00";
    profile.sections[L"Setup"][L"Pro2LogEnabled"] = L"1";
    profile.sections[L"P2L00"][L"Pro2LogHosts"] = L"10.0.0.8:5551";
    ComSet set = Coms({6});
    // The key repeats the server's entry in Pro2LogHosts, port included; that is how a stored port
    // set finds its server.
    profile.WriteBinary(L"P2L00", L"Pro2Log@10.0.0.8:5551", std::vector<uint8_t>(set.begin(), set.end()));
  }

  // The old list is gone before the new one is made, so two lists never work on the same profile.
  // Env and profile live on, and whatever the new list knows of its jobs comes from the profile.
  void Reload() {
    list.reset();
    list = std::make_unique<CPro2LogJobList>(&env, &profile);
    list->Load();
  }
};

TEST_F(Jobs, FreshProfileGivesFirstSectionWithDefaults) {
  list->Load();
  CPro2LogJob* job = list->AddJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->Section(), L"P2L00");
  EXPECT_EQ(job->GetName(), L"P2L00");
  EXPECT_EQ(job->GetFolder(), L"C:\\Z4Tool");
  EXPECT_EQ(job->GetPattern(), L"%IP\\%Z4[%COM] - %YYYY-%MON-%DD %H24.%MIN.%SS.LOG");
  EXPECT_TRUE(job->IsIncluded());
  EXPECT_EQ(job->FullPattern(), L"C:\\Z4Tool\\%IP\\%Z4[%COM] - %YYYY-%MON-%DD %H24.%MIN.%SS.LOG");
  // No Save has run yet: AddJob itself enters the section in the job list and writes the defaults.
  EXPECT_EQ(profile.sections[L"Setup"][L"Pro2LogJobs"], L"P2L00");
  // A job without servers stores this word in place of a server list.
  EXPECT_EQ(profile.sections[L"P2L00"][L"Pro2LogHosts"], L"nohosts");
  EXPECT_EQ(profile.sections[L"P2L00"][L"Pro2SPSDBNo"], L"1");
  EXPECT_EQ(profile.sections[L"P2L00"][L"Pro2SPSnBytes"], L"1");
}

// Servers in a section mark it as taken, even if Setup does not list it. P2L00 is therefore passed
// over, and P2L01, which holds just a name, is taken; its old name gives way to the section's own.
TEST_F(Jobs, SectionWithServersIsNeverTakenAndAFreeOneIsCleaned) {
  profile.sections[L"P2L00"][L"Pro2LogHosts"] = L"10.0.0.7:5551";  // not listed, yet used
  profile.sections[L"P2L01"][L"Pro2JobName"] = L"left over";       // no servers: free
  list->Load();
  CPro2LogJob* job = list->AddJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->Section(), L"P2L01");
  EXPECT_EQ(job->GetName(), L"P2L01");
  EXPECT_EQ(profile.sections[L"P2L00"][L"Pro2LogHosts"], L"10.0.0.7:5551");
}

// Two digits after P2L give a hundred section names, so the 101st AddJob returns null and the
// count stays at 100.
TEST_F(Jobs, AllHundredSectionsTakenGivesNoJob) {
  list->Load();
  for (int i = 0; i < 100; ++i) ASSERT_NE(list->AddJob(), nullptr) << i;
  EXPECT_EQ(list->AddJob(), nullptr);
  EXPECT_EQ(list->JobCount(), 100u);
}

TEST_F(Jobs, DeletingTheOnlyJobEmptiesTheListAndTheSection) {
  list->Load();
  list->AddJob()->AddHost(0x0700000A, 5551);
  list->Save();
  ASSERT_TRUE(profile.HasSection(L"P2L00"));
  // Index 1 is one past the single job: the call is refused and job 0 is still there to delete.
  EXPECT_FALSE(list->DeleteJob(1));
  EXPECT_TRUE(list->DeleteJob(0));
  EXPECT_FALSE(profile.HasSection(L"P2L00"));
  EXPECT_EQ(profile.sections[L"Setup"][L"Pro2LogJobs"], L"");
}

// Being listed in Setup protects a section that has no servers. Without that, the rule that a
// section without servers is free would wipe the settings of a job whose servers are still to be
// added.
TEST_F(Jobs, ListedJobWithoutServersKeepsItsSettings) {
  list->Load();
  CPro2LogJob* job = list->AddJob();
  job->SetName(L"Cell 4");
  job->SetPathSpec(L"D:\\Logs", L"%Z4.LOG");
  list->Save();
  Reload();
  ASSERT_EQ(list->JobCount(), 1u);
  EXPECT_EQ(list->GetJob(0)->GetName(), L"Cell 4");
  EXPECT_EQ(list->GetJob(0)->GetFolder(), L"D:\\Logs");
  EXPECT_EQ(list->GetJob(0)->GetPattern(), L"%Z4.LOG");
}

// The three entries are read in three ways: localhost:0 comes back as 0xFFFFFFFF, the dotted
// address is converted, and welder7 is looked up in env.names. Their order in the profile gives
// the indexes, so index 3 is past the end and refused.
TEST_F(Jobs, ServersAndTheirPortsAreReadBack) {
  env.names[L"welder7"] = 0x0900000A;
  profile.sections[L"Setup"][L"Pro2LogJobs"] = L"P2L03";
  profile.sections[L"P2L03"][L"Pro2LogHosts"] = L"localhost:0,10.0.0.8:5551,welder7:6000";
  ComSet set = Coms({2, 5});
  profile.WriteBinary(L"P2L03", L"Pro2Log@10.0.0.8:5551", std::vector<uint8_t>(set.begin(), set.end()));
  list->Load();
  CPro2LogJob* job = list->GetJob(0);
  ASSERT_EQ(job->GetHostCount(), 3u);
  uint32_t ipv4;
  uint16_t port;
  ASSERT_TRUE(job->GetHostAddress(0, &ipv4, &port));
  EXPECT_EQ(ipv4, 0xFFFFFFFFu);  // the own server
  ASSERT_TRUE(job->GetHostAddress(1, &ipv4, &port));
  EXPECT_EQ(ipv4, 0x0800000Au);
  EXPECT_EQ(port, 5551);
  ComSet logged;
  ASSERT_TRUE(job->GetComLogged(1, &logged));
  EXPECT_EQ(logged, set);
  ASSERT_TRUE(job->GetHostAddress(2, &ipv4, &port));
  EXPECT_EQ(ipv4, 0x0900000Au);
  EXPECT_FALSE(job->GetHostAddress(3, &ipv4, &port));
}

TEST_F(Jobs, ServerNameThatDoesNotResolveIsKeptNotTakenForTheOwnServer) {
  profile.sections[L"Setup"][L"Pro2LogJobs"] = L"P2L00";
  profile.sections[L"P2L00"][L"Pro2LogHosts"] = L"gone-host:5551,10.0.0.8:5551";
  // The unresolved name has a logged port of its own, so there would be something to log if it
  // were mistaken for the own server.
  ComSet set = Coms({1});
  profile.WriteBinary(L"P2L00", L"Pro2Log@gone-host:5551", std::vector<uint8_t>(set.begin(), set.end()));
  list->Load();
  CPro2LogJob* job = list->GetJob(0);
  // The server that resolves moves up to index 0; the other one is not counted and can't be
  // reached by index.
  ASSERT_EQ(job->GetHostCount(), 1u);
  uint32_t ipv4;
  uint16_t port;
  job->GetHostAddress(0, &ipv4, &port);
  EXPECT_EQ(ipv4, 0x0800000Au);
  ASSERT_EQ(env.reports.size(), 1u);
  EXPECT_NE(env.reports[0].find(L"gone-host"), std::wstring::npos);
  list->Save();
  // Saving writes the resolved servers first and the unresolved entry after them, so the order
  // changes but neither the entry nor its port set is lost.
  EXPECT_EQ(profile.sections[L"P2L00"][L"Pro2LogHosts"], L"10.0.0.8:5551,gone-host:5551");
  EXPECT_EQ(profile.sections[L"P2L00"].count(L"Pro2Log@gone-host:5551"), 1u);
  // Switched on, nothing logs the own server's ports instead.
  list->SwitchLoggingOn();
  for (CFakeHandler* h : env.handlers) EXPECT_NE(h->ipv4, 0xFFFFFFFFu);
}

TEST_F(Jobs, HandlersExistExactlyWhileLoggingIsOn) {
  list->Load();
  CPro2LogJob* job = list->AddJob();
  job->AddHost(0x0800000A, 5551);
  job->SetComLogged(0, Coms({0, 3, 99, 100, 127}));  // only 3 and 99 are ports
  ComSet logged;
  job->GetComLogged(0, &logged);
  EXPECT_EQ(logged, Coms({3, 99}));
  EXPECT_TRUE(list->SwitchLoggingOn());
  EXPECT_TRUE(list->IsEnabled());
  EXPECT_FALSE(list->IsBusy());
  ASSERT_EQ(env.handlers.size(), 2u);
  for (CFakeHandler* h : env.handlers) {
    EXPECT_TRUE(h->com == 3 || h->com == 99);
    EXPECT_EQ(h->pattern, job->FullPattern());
  }
  // A change of ports acts on running jobs at once: COM99 loses its handler, COM4 gets one and
  // COM3 stays logged, so the count is 2 again.
  job->SetComLogged(0, Coms({3, 4}));
  ASSERT_EQ(env.handlers.size(), 2u);
  for (CFakeHandler* h : env.handlers) EXPECT_TRUE(h->com == 3 || h->com == 4);
  // Pattern and seam setting also reach the handlers that already exist, with no new switching on.
  job->SetPathSpec(L"E:\\L", L"x.log");
  job->SetSeparateSeams(true);
  for (CFakeHandler* h : env.handlers) {
    EXPECT_EQ(h->pattern, L"E:\\L\\x.log");
    EXPECT_TRUE(h->separate);
  }
  // Both switch calls store the new state themselves; no Save is needed for it.
  EXPECT_EQ(profile.sections[L"Setup"][L"Pro2LogEnabled"], L"1");
  EXPECT_TRUE(list->SwitchLoggingOff());
  EXPECT_TRUE(env.handlers.empty());
  EXPECT_EQ(profile.sections[L"Setup"][L"Pro2LogEnabled"], L"0");
}

TEST_F(Jobs, OneJobThatCannotStartSwitchesLoggingOffForAll) {
  list->Load();
  CPro2LogJob* a = list->AddJob();
  a->AddHost(0x0800000A, 5551);
  a->SetComLogged(0, Coms({1}));
  CPro2LogJob* b = list->AddJob();
  b->AddHost(0x0900000A, 5551);
  b->SetComLogged(0, Coms({2}));
  // Just job b logs COM2. Its failure must also end job a on COM1, so that logging is on for all
  // included jobs or for none, and the switch must not be left busy.
  env.failComAt = 2;
  list->SwitchLoggingOn();
  EXPECT_FALSE(list->IsEnabled());
  EXPECT_FALSE(list->IsBusy());
  EXPECT_TRUE(env.handlers.empty());
}

TEST_F(Jobs, ExcludedJobsStayIdleAndInclusionStartsThem) {
  list->Load();
  CPro2LogJob* job = list->AddJob();
  job->AddHost(0x0800000A, 5551);
  job->SetComLogged(0, Coms({1}));
  EXPECT_TRUE(job->SetIncluded(false));
  list->SwitchLoggingOn();
  EXPECT_TRUE(env.handlers.empty());
  // Logging is still switched on although no handler exists, so including the job starts its
  // handler without another SwitchLoggingOn.
  EXPECT_TRUE(job->SetIncluded(true));
  EXPECT_EQ(env.handlers.size(), 1u);
  EXPECT_TRUE(job->SetIncluded(false));
  EXPECT_TRUE(env.handlers.empty());
}

TEST_F(Jobs, JobsOfTheSameControllerShareOneConnection) {
  list->Load();
  CPro2LogJob* a = list->AddJob();
  CPro2LogJob* b = list->AddJob();
  for (CPro2LogJob* job : {a, b}) {
    // The servers differ in their port while the PLC settings are equal, so the sharing depends on
    // the controller alone.
    job->AddHost(0x0800000A, job == a ? 1 : 2);
    job->SetComLogged(0, Coms({1}));
    job->SetPlcSettings(Plc(0x0A000063, 2000, 2001));
  }
  list->SwitchLoggingOn();
  EXPECT_EQ(env.plcsAlive, 1);
  EXPECT_EQ(list->PlcCount(), 1u);
  IPro2LogJobPlc* shared = (*env.handlers.begin())->plc;
  for (CFakeHandler* h : env.handlers) EXPECT_EQ(h->plc, shared);
  // The connection lives as long as one running job uses it: with a excluded b still holds it, and
  // with b excluded it is closed.
  a->SetIncluded(false);
  EXPECT_EQ(env.plcsAlive, 1);
  b->SetIncluded(false);
  EXPECT_EQ(env.plcsAlive, 0);
}

TEST_F(Jobs, NewControllerAddressReplacesTheConnectionInEveryHandler) {
  list->Load();
  CPro2LogJob* job = list->AddJob();
  job->AddHost(0x0800000A, 5551);
  job->SetComLogged(0, Coms({1, 2}));
  job->SetPlcSettings(Plc(0x0A000063, 2000, 2001));
  list->SwitchLoggingOn();
  ASSERT_NE((*env.handlers.begin())->plc, nullptr);
  job->SetPlcSettings(Plc(0x0A000064, 2000, 2001));
  // Two handlers used the old connection, yet just the new one is alive: the old one ends once
  // both have let go of it.
  EXPECT_EQ(env.plcsAlive, 1);
  // Each handler let go of the old controller, then took the new one.
  for (CFakeHandler* h : env.handlers) {
    EXPECT_NE(h->plc, nullptr);
    EXPECT_EQ(h->plcAddresses, (std::vector<uint32_t>{0x0A000063, 0, 0x0A000064}));
  }
  PRO2SPSSETTINGS none = Plc(0xFFFFFFFF, 2000, 2001);  // taken as no address
  // The all-ones address is stored as 0, which closes the connection and leaves the running
  // handlers without a PLC.
  job->SetPlcSettings(none);
  EXPECT_EQ(uint32_t{job->GetPlcSettings().ipv4}, 0u);
  EXPECT_EQ(env.plcsAlive, 0);
  for (CFakeHandler* h : env.handlers) EXPECT_EQ(h->plc, nullptr);
}

TEST_F(Jobs, PlcSettingsSurviveTheProfile) {
  list->Load();
  PRO2SPSSETTINGS s = Plc(0xC0A80A14, 2000, 2001);  // 192.168.10.20
  // Fetch and write values differ in each pair, so an exchange of the two groups in the profile
  // would show up in the comparison below.
  s.fetchArea = 1;
  s.fetchDb = 12;
  s.fetchStart = 300;
  s.writeArea = 0;
  s.writeDb = 13;
  s.writeStart = 40;
  list->AddJob()->SetPlcSettings(s);
  list->Save();
  // The profile keeps the network-order value as a signed number.
  EXPECT_EQ(profile.sections[L"P2L00"][L"Pro2SPSIPAddr"], std::to_wstring(int32_t(0x140AA8C0)));
  Reload();
  PRO2SPSSETTINGS back = list->GetJob(0)->GetPlcSettings();
  EXPECT_EQ(std::memcmp(&back, &s, sizeof(s)), 0);
}

TEST_F(Jobs, PresenceIsAskedOnceAnsweredAndAgainWhileUnanswered) {
  list->Load();
  CPro2LogJob* job = list->AddJob();
  job->AddHost(0x0800000A, 5551);
  env.comsAnswer = false;
  // Left without a value on purpose of the check below: an unanswered query must still fill
  // `present` with an empty set, and the call returns true because the server index is valid.
  ComSet present, logged;
  EXPECT_TRUE(job->GetComPresence(0, &present, &logged));
  EXPECT_EQ(present, ComSet{});
  env.comsAnswer = true;
  // COM0 gets the same flags as COM2 but is no port, so it must not appear in the result.
  env.comFlags[0] = 3;
  env.comFlags[2] = 3;
  env.comFlags[7] = 1;  // usable but not present
  EXPECT_TRUE(job->GetComPresence(0, &present, &logged));
  EXPECT_EQ(present, Coms({2}));
  EXPECT_TRUE(job->GetComPresence(0, &present, &logged));
  // Three calls make two queries: the first got no answer and was repeated, the second was
  // answered and its result served the third.
  EXPECT_EQ(env.comQueries, 2);
  EXPECT_EQ(job->IsLogable(0x0800000A, 5551, 2), L"Z4 on COM2");
  // An empty text means the port can't be logged: here because COM7 is not present, below because
  // the job has no such server.
  EXPECT_EQ(job->IsLogable(0x0800000A, 5551, 7), L"");
  EXPECT_EQ(job->IsLogable(0x0900000A, 5551, 2), L"");
  EXPECT_FALSE(job->GetComPresence(1, &present, &logged));
}

TEST_F(Jobs, ServersComeAndGo) {
  list->Load();
  CPro2LogJob* job = list->AddJob();
  EXPECT_TRUE(job->AddHost(0, 0));  // the own server
  // 0 and 0xFFFFFFFF both mean the own server, so this is a duplicate and is refused. RemoveHost
  // below finds the server by the second form although it was added by the first.
  EXPECT_FALSE(job->AddHost(0xFFFFFFFF, 0));
  job->SetComLogged(0, Coms({4}));
  list->SwitchLoggingOn();
  EXPECT_EQ(env.handlers.size(), 1u);
  list->Save();
  EXPECT_EQ(profile.sections[L"P2L00"][L"Pro2LogHosts"], L"localhost:0");
  EXPECT_EQ(profile.sections[L"P2L00"].count(L"Pro2Log@localhost:0"), 1u);
  EXPECT_TRUE(job->RemoveHost(0xFFFFFFFF, 0));
  EXPECT_FALSE(job->RemoveHost(0xFFFFFFFF, 0));
  EXPECT_TRUE(env.handlers.empty());
  // Removing a server deletes its port set from the profile at once, before the next Save.
  EXPECT_EQ(profile.sections[L"P2L00"].count(L"Pro2Log@localhost:0"), 0u);
  list->Save();
  EXPECT_EQ(profile.sections[L"P2L00"][L"Pro2LogHosts"], L"nohosts");
}

TEST_F(Jobs, LoggingOnInTheProfileStartsAtLoad) {
  StoreOneJobSwitchedOn();
  list->Load();
  EXPECT_TRUE(list->IsEnabled());
  ASSERT_EQ(env.handlers.size(), 1u);
  EXPECT_EQ((*env.handlers.begin())->com, 6);
  // Close ends the handlers but leaves the stored switch alone, unlike SwitchLoggingOff, which
  // writes 0.
  list->Close();
  EXPECT_TRUE(env.handlers.empty());
  // The state at the end is what the next start finds.
  EXPECT_EQ(profile.sections[L"Setup"][L"Pro2LogEnabled"], L"1");
}

// While the process may not follow its profile, switching on starts no job
// and says why; the stored switch stays on for a start that may, and only
// switching off changes it.
TEST_F(Jobs, RefusedStartStartsNothingAndKeepsTheStoredSwitch) {
  StoreOneJobSwitchedOn();
  env.refusal = L"not now";
  list->Load();
  EXPECT_FALSE(list->IsEnabled());
  EXPECT_FALSE(list->IsBusy());
  EXPECT_TRUE(env.handlers.empty());
  ASSERT_EQ(env.reports.size(), 1u);
  EXPECT_EQ(env.reports[0], L"not now");
  // Logging is off at this moment, yet Save must not write that state over the stored 1.
  list->Save();
  EXPECT_EQ(profile.sections[L"Setup"][L"Pro2LogEnabled"], L"1");
  Reload();
  EXPECT_FALSE(list->IsEnabled());
  EXPECT_EQ(profile.sections[L"Setup"][L"Pro2LogEnabled"], L"1");

  env.refusal.clear();
  // With the refusal lifted, the kept switch alone starts the job during Load.
  Reload();
  EXPECT_TRUE(list->IsEnabled());
  EXPECT_EQ(env.handlers.size(), 1u);

  env.refusal = L"not now";
  Reload();
  // Nothing is running after the refused start, but an explicit switching off still succeeds and
  // clears the stored switch.
  EXPECT_TRUE(list->SwitchLoggingOff());
  EXPECT_EQ(profile.sections[L"Setup"][L"Pro2LogEnabled"], L"0");
}

TEST_F(Jobs, HandlesAreFoundByValueOnly) {
  list->Load();
  CPro2LogJob* a = list->AddJob();
  CPro2LogJob* b = list->AddJob();
  EXPECT_EQ(list->FindJob(a->Handle()), a);
  EXPECT_EQ(list->FindJob(b->Handle()), b);
  EXPECT_EQ(list->FindJob(0), nullptr);
  // Copied before the deletion, since `a` must not be used afterwards. The old value then finds
  // nothing, so a caller with an outdated handle gets null and not some other job.
  const uint32_t gone = a->Handle();
  list->DeleteJob(0);
  EXPECT_EQ(list->FindJob(gone), nullptr);
  // A new job never takes the handle of a deleted one.
  EXPECT_NE(list->AddJob()->Handle(), gone);
}

}  // namespace
