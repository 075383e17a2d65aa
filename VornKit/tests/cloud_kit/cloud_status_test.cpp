// Reading the cloud status: the replies a real service wrote, a table of
// broken members each read as absent while the rest stays, the scalars
// that fail the whole status, and the values derived from it.
#include "test_paths.h"
#include "vornkit/cloud_kit/cloud_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace VornKit;
using Json = nlohmann::json;
using Machine = CloudStatus::Machine;
using Phase = CloudTransfer::Phase;

// If the file cannot be opened the text stays empty and the parse throws, which fails the test
// that asked for it.
Json fixture(const std::string& name) {
  std::ifstream in(std::string(test_paths::source_dir()) + "/VornKit/tests/fixtures/cloud/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// A failed decode is recorded with its reason, and the test goes on with a default status. Checks
// that fail after that message may only be showing defaults, such as machine none and empty lists.
CloudStatus read(const Json& value) {
  auto status = VornShared::decode<CloudStatus>(value);
  EXPECT_TRUE(status) << (status ? "" : status.error().description());
  return status.value_or(CloudStatus{});
}

TEST(CloudStatusFixtures, NoCloudReadsAsNoMachine) {
  auto status = read(fixture("status-none.json"));
  EXPECT_EQ(status.machine, Machine::none);
  EXPECT_FALSE(status.paired);
  EXPECT_FALSE(status.usable());
  EXPECT_TRUE(status.projects.empty());
  EXPECT_TRUE(status.agents.empty());
  EXPECT_TRUE(status.transfers.empty());
  EXPECT_TRUE(status.marks.empty());
}

// Being usable does not need an awake machine: a paired one that is asleep counts, and projects
// can be brought back from it.
TEST(CloudStatusFixtures, AnAsleepMachineIsUsable) {
  auto status = read(fixture("status-asleep.json"));
  EXPECT_EQ(status.machine, Machine::asleep);
  EXPECT_TRUE(status.paired);
  EXPECT_TRUE(status.usable());
  EXPECT_TRUE(status.canBringBack());
  EXPECT_EQ(status.region, "cdg");
}

TEST(CloudStatusFixtures, AReadyMachineWithTransfersMarksAndAnAway) {
  auto status = read(fixture("status-ready.json"));
  EXPECT_EQ(status.machine, Machine::ready);
  // An ASSERT rather than an EXPECT, because front() on an empty list is undefined.
  ASSERT_FALSE(status.transfers.empty());
  EXPECT_EQ(status.transfers.front().direction, CloudTransfer::Direction::toCloud);
  EXPECT_EQ(status.transfers.front().phase, Phase::packing);
  EXPECT_EQ(status.transfers.front().project, "");  // not known while it packs
  EXPECT_EQ(status.transfers.front().transferId.size(), 32u);
  ASSERT_EQ(status.marks.size(), 2u);
  EXPECT_EQ(status.marks[0].target, "yours:3");
  EXPECT_EQ(status.marks[0].state, VornShared::EntryMark::State::ready);
  EXPECT_EQ(status.marks[1].state, VornShared::EntryMark::State::moved);
  ASSERT_TRUE(status.marks[1].away);
  ASSERT_TRUE(status.away);
  ASSERT_EQ(status.away->notices.size(), 1u);
  EXPECT_EQ(status.away->notices[0].kind, CloudAutoNotice::Kind::moved);
  // A notice points at its mark by id. Here that is the second mark, the moved one that also
  // carries an away part.
  EXPECT_EQ(status.away->notices[0].markId, status.marks[1].markId);
}

// A status whose every member is readable.
Json whole() {
  // Each list has a record and each optional part is set, because the test of broken members
  // compares against this status and needs something to lose. Lists of one record need the extra
  // pair of braces: the JSON library reads a braced list as an object when all its items are pairs
  // that begin with a text, and as an array otherwise.
  return Json{
      {"state", "ready"},
      {"paired", true},
      {"connected", true},
      {"region", "cdg"},
      {"version", "1.2"},
      {"hours", {{"used", 2}, {"limit", 300}, {"warn", false}, {"period_end", 1700000000}}},
      {"ends", {{"reason", "cancelled"}, {"delete_at", 1700600000}}},
      {"projects",
       {{{"name", "site"}, {"kind", "git"}, {"size_bytes", 10}, {"origin", {{"mac_name", "m"}, {"path", "~/site"}}}}}},
      {"agents", {{"claude", {{"installed", true}, {"signed_in", true}, {"method", "api_key"}}}}},
      {"sign_in", {{"job", "j1"}, {"kind", "codex"}, {"state", "waiting_for_user"}, {"url", "https://a.example/x"}}},
      {"transfers", {{{"transfer_id", "t1"}, {"direction", "to_mac"}, {"project", "site"}, {"phase", "uploading"}}}},
      {"bring_back_asked", {{{"request_id", "r1"}, {"project", "site"}}}},
      {"devices", {{{"device_id", "p1"}, {"kind", "phone"}, {"name", "Phone"}}}},
      {"marks", {{{"mark_id", "m1"}, {"target", "yours:1"}}}},
      {"away", {{"watching", true}, {"gate", "warn"}}},
  };
}

// Each row swaps one member of the full status for a broken one and states the expected result as
// the full status with that member cleared.
TEST(CloudStatusReading, EachBrokenMemberReadsAsAbsentAndTheRestStays) {
  struct Case {
    const char* what;
    const char* key;
    Json value;
    std::function<void(CloudStatus&)> dropped;  // the status read, but for the broken member
  };
  // For the lists, one bad record costs the whole list: the readable project "a" goes with the
  // nameless one, and transfer "a" goes with the one whose direction is unknown. The same holds
  // for agents, where one wrong signed_in empties the map.
  std::vector<Case> cases{
      {"hours without warn", "hours", {{"used", 1}, {"limit", 2}}, [](auto& s) { s.hours.reset(); }},
      {"hours as a text", "hours", "lots", [](auto& s) { s.hours.reset(); }},
      {"an end without its deletion time", "ends", {{"reason", "cancelled"}}, [](auto& s) { s.ends.reset(); }},
      {"a project without a name",
       "projects",
       {{{"name", "a"}}, {{"kind", "git"}}},
       [](auto& s) { s.projects.clear(); }},
      {"projects as an object", "projects", Json::object(), [](auto& s) { s.projects.clear(); }},
      {"an agent whose signed_in is a text",
       "agents",
       {{"claude", {{"signed_in", "yes"}}}},
       [](auto& s) { s.agents.clear(); }},
      {"a sign-in whose kind is a number", "sign_in", {{"job", "j"}, {"kind", 3}}, [](auto& s) { s.signIn.reset(); }},
      {"a transfer going nowhere known",
       "transfers",
       {{{"transfer_id", "a"}, {"direction", "to_cloud"}, {"phase", "done"}},
        {{"transfer_id", "b"}, {"direction", "sideways"}, {"phase", "done"}}},
       [](auto& s) { s.transfers.clear(); }},
      {"a transfer without a phase",
       "transfers",
       {{{"transfer_id", "a"}, {"direction", "to_cloud"}}},
       [](auto& s) { s.transfers.clear(); }},
      {"a bring-back request without a project",
       "bring_back_asked",
       {{{"request_id", "r"}}},
       [](auto& s) { s.bringBackAsked.clear(); }},
      {"a device without a name",
       "devices",
       {{{"device_id", "p"}, {"kind", "phone"}}},
       [](auto& s) { s.devices.clear(); }},
      {"a mark without a mark id", "marks", {{{"mark_id", "m"}}, {{"target", "t"}}}, [](auto& s) { s.marks.clear(); }},
      {"a mark whose marked_at is a text",
       "marks",
       {{{"mark_id", "m"}, {"marked_at", "noon"}}},
       [](auto& s) { s.marks.clear(); }},
      {"an away whose gate is a number", "away", {{"gate", 2}}, [](auto& s) { s.away.reset(); }},
  };
  // These checks guard the table. If a member were already empty here, clearing it would change
  // nothing and its row would pass without proving that the broken value was dropped.
  const auto base = read(whole());
  ASSERT_TRUE(base.hours && base.signIn && base.away);
  EXPECT_EQ(base.ends, (CloudEnds{"cancelled", 1700600000}));
  ASSERT_FALSE(base.projects.empty() || base.agents.empty() || base.transfers.empty() || base.bringBackAsked.empty() ||
               base.devices.empty() || base.marks.empty());
  for (const auto& c : cases) {
    // Built anew for each row, so that a member broken by one row does not reach the next.
    auto value = whole();
    value[c.key] = c.value;
    auto status = VornShared::decode<CloudStatus>(value);
    ASSERT_TRUE(status) << c.what;
    // The row's function changes the status it is given, so it works on a copy and the base stays
    // whole.
    auto expected = base;
    c.dropped(expected);
    // Comparing whole statuses also catches a broken member that disturbs its neighbours, not only
    // one that fails to be dropped.
    EXPECT_EQ(*status, expected) << c.what;
    EXPECT_TRUE(status->going().size() == expected.going().size()) << c.what;
  }
}

// These five belong to the status itself and have no part to drop, so a wrong type fails the
// decode. A list is wrong for texts and booleans alike, so one value serves all the keys.
TEST(CloudStatusReading, TheStatusOwnScalarsFailTheWholeStatus) {
  for (const char* key : {"state", "paired", "connected", "region", "version"}) {
    auto value = whole();
    value[key] = Json::array({1});
    EXPECT_FALSE(VornShared::decode<CloudStatus>(value)) << key;
  }
  // A number as the state fails, whereas an unknown word is accepted and read as unreachable. A
  // list in place of the status object fails too.
  auto numbered = whole();
  numbered["state"] = 3;
  EXPECT_FALSE(VornShared::decode<CloudStatus>(numbered));
  EXPECT_FALSE(VornShared::decode<CloudStatus>(Json::array()));
}

// A null counts as a missing member, even for state and paired, where a value of the wrong type
// would fail the whole status.
TEST(CloudStatusReading, AnEmptyObjectAndNullsTakeTheDefaults) {
  for (const Json& value :
       {Json::object(),
        Json{{"state", nullptr}, {"paired", nullptr}, {"agents", nullptr}, {"projects", nullptr}, {"away", nullptr}}}) {
    auto status = read(value);
    EXPECT_EQ(status, CloudStatus{}) << value;
    EXPECT_EQ(status.machine, Machine::none);
    EXPECT_FALSE(status.usable());
    EXPECT_FALSE(status.canBringBack());
  }
}

// Words are matched by case, so "Ready" is as unknown as "on_fire". Both read as unreachable and
// not as none, which keeps an unfamiliar state from looking like having no machine.
TEST(CloudStatusReading, MachineWords) {
  struct Case {
    const char* word;
    Machine machine;
  };
  for (const auto& c : std::vector<Case>{{"none", Machine::none},
                                         {"setting_up", Machine::settingUp},
                                         {"ready", Machine::ready},
                                         {"asleep", Machine::asleep},
                                         {"waking", Machine::waking},
                                         {"over_hours", Machine::overHours},
                                         {"ending", Machine::ending},
                                         {"deleting", Machine::deleting},
                                         {"unreachable", Machine::unreachable},
                                         {"not_paired", Machine::notPaired},
                                         {"on_fire", Machine::unreachable},
                                         {"Ready", Machine::unreachable}}) {
    EXPECT_EQ(read(Json{{"state", c.word}}).machine, c.machine) << c.word;
  }
  // The word table itself gives nothing for an unknown word. The fallback to unreachable is
  // therefore added when the status is read, and code that calls fromRawValue directly must handle
  // the empty result.
  EXPECT_EQ(VornShared::rawValue(Machine::settingUp), "setting_up");
  EXPECT_EQ(VornShared::fromRawValue<Machine>("on_fire"), std::nullopt);
}

// An origin without a path is dropped but its project stays, with the kind "folder". An empty
// agent object still makes an entry, neither signed in nor with a key, and asking about an agent
// that is not listed answers false.
TEST(CloudStatusReading, RecordsTakeTheirDefaults) {
  auto status = read(Json{
      {"projects", {{{"name", "notes"}, {"origin", {{"mac_name", "m"}}}}}},
      {"agents", {{"claude", Json::object()}}},
      {"transfers", {{{"transfer_id", "t"}, {"direction", "to_cloud"}, {"phase", "teleporting"}}}},
  });
  ASSERT_EQ(status.projects.size(), 1u);
  EXPECT_EQ(status.projects[0].kind, "folder");
  EXPECT_FALSE(status.projects[0].git());
  EXPECT_FALSE(status.projects[0].origin);
  EXPECT_EQ(status.agents.at("claude"), (CloudAgent{true, false, std::nullopt, false}));
  EXPECT_FALSE(status.agents.at("claude").withKey());
  EXPECT_TRUE(status.signedIn("claude") == false && status.signedIn("codex") == false);
  ASSERT_EQ(status.transfers.size(), 1u);
  // An unknown phase word reads as failed, which counts as finished, so the transfer stays in the
  // list but is not among those going. A missing phase, by contrast, empties the list.
  EXPECT_EQ(status.transfers[0].phase, Phase::failed);
  EXPECT_TRUE(status.transfers[0].finished());
  EXPECT_TRUE(status.going().empty());
}

TEST(CloudStatusReading, SignIns) {
  // Puts the value into an otherwise empty status and returns only the sign-in, so an empty result
  // means the sign-in was dropped while the status still read.
  auto signIn = [](Json value) { return read(Json{{"sign_in", std::move(value)}}).signIn; };
  // A missing state reads as failed. Whether a code is asked for follows from the kind unless the
  // reply says so: yes for claude, no for codex, and an explicit asks_code wins, as the second
  // codex case shows.
  auto stateless = signIn({{"job", "j"}, {"kind", "claude"}});
  ASSERT_TRUE(stateless);
  EXPECT_EQ(stateless->state, CloudSignIn::State::failed);
  EXPECT_TRUE(stateless->asksCode);
  EXPECT_EQ(signIn({{"kind", "codex"}, {"state", "opening"}})->asksCode, false);
  EXPECT_EQ(signIn({{"kind", "codex"}, {"state", "opening"}, {"asks_code", true}})->asksCode, true);
  // A job of the wrong type only becomes empty, unlike a kind of the wrong type, which drops the
  // whole sign-in.
  auto numbered = signIn({{"job", 7}, {"kind", "codex"}, {"state", "checking"}});
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->job, "");
  EXPECT_EQ(numbered->state, CloudSignIn::State::checking);
  // An address that cannot be read is left out alone; the job beside it is kept.
  auto badAddress = signIn({{"job", "j"}, {"kind", "codex"}, {"state", "opening"}, {"url", "not an address"}});
  ASSERT_TRUE(badAddress);
  EXPECT_FALSE(badAddress->url);
  EXPECT_EQ(badAddress->job, "j");
  auto failed = signIn({{"kind", "claude"}, {"state", "failed"}, {"error", {{"code", "expired"}, {"message", "M"}}}});
  EXPECT_EQ(failed->reason, "expired");
  EXPECT_EQ(failed->message, "M");
  // A sign-in takes its reason only from an error object with a text code. A plain text, which a
  // mark would take as the code, gives none here.
  EXPECT_EQ(signIn({{"kind", "claude"}, {"error", "odd"}})->reason, std::nullopt);
  EXPECT_EQ(signIn({{"kind", "claude"}, {"error", {{"code", 4}}}})->reason, std::nullopt);
  // A state that is a number drops the sign-in, where a missing one would read as failed.
  EXPECT_FALSE(signIn({{"kind", "claude"}, {"state", 1}}));

  using S = CloudSignIn::State;
  struct Case {
    S state;
    const char* reason;
    bool wrongCode;
    bool startsAgain;
  };
  // Both answers need the state as well as the reason. A wrong code counts only while the sign-in
  // waits for the user; starting again needs a failed sign-in whose reason is expired or
  // code_refused. So a failed wrong_code is neither, and a cancelled sign-in does not start again
  // even with expired.
  for (const auto& c : std::vector<Case>{{S::waitingForUser, "wrong_code", true, false},
                                         {S::failed, "wrong_code", false, false},
                                         {S::failed, "expired", false, true},
                                         {S::failed, "code_refused", false, true},
                                         {S::cancelled, "expired", false, false}}) {
    CloudSignIn s("j", "claude", c.state, std::nullopt, std::nullopt, std::nullopt, std::nullopt, c.reason);
    EXPECT_EQ(s.wrongCode(), c.wrongCode) << c.reason;
    EXPECT_EQ(s.startsAgain(), c.startsAgain) << c.reason;
  }
  // The constructor picks the same default by kind as reading a reply does.
  EXPECT_TRUE(CloudSignIn("j", "claude", S::opening).asksCode);
  EXPECT_FALSE(CloudSignIn("j", "codex", S::opening).asksCode);
}

// A finished sign-in no longer counts although its kind still matches, and one of another kind
// never stands in for the kind asked about.
TEST(CloudStatusReading, SigningInIsTheRunningSignInOfThatKind) {
  CloudStatus status;
  status.signIn = CloudSignIn("j", "codex", CloudSignIn::State::waitingForUser);
  EXPECT_EQ(status.signingIn("codex"), status.signIn);
  EXPECT_EQ(status.signingIn("claude"), std::nullopt);
  status.signIn->state = CloudSignIn::State::done;
  EXPECT_EQ(status.signingIn("codex"), std::nullopt);
}

// The result is kept between 0 and 1: 150 of 100 gives 1 and -5 of 100 gives 0. A total of 0
// cannot be divided by, so there the phase decides, 1 when done and 0 while uploading.
TEST(CloudStatusReading, Fraction) {
  struct Case {
    std::int64_t done;
    std::int64_t total;
    Phase phase;
    double fraction;
  };
  for (const auto& c : std::vector<Case>{{0, 0, Phase::done, 1},
                                         {0, 0, Phase::uploading, 0},
                                         {150, 100, Phase::uploading, 1},
                                         {-5, 100, Phase::uploading, 0},
                                         {25, 100, Phase::uploading, 0.25}}) {
    CloudTransfer t("t", CloudTransfer::Direction::toCloud, "p", c.phase, c.done, c.total);
    EXPECT_DOUBLE_EQ(t.fraction(), c.fraction) << c.done << "/" << c.total;
  }
}

TEST(CloudStatusReading, TheProjectSentFromAFolder) {
  auto origin = [](const std::string& path) { return CloudProject::Origin{"m", path}; };
  CloudStatus status;
  // "tilde" and "full" name the same folder once ~ is replaced by the home folder passed as the
  // second argument, and the first in the list wins. The project without an origin is passed over.
  status.projects = {CloudProject("none", std::nullopt), CloudProject("tilde", origin("~/code/site")),
                     CloudProject("full", origin("/home/ann/code/site")), CloudProject("etc", origin("/etc/x"))};
  EXPECT_EQ(status.project("/home/ann/code/site", "/home/ann")->name, "tilde");
  // With "tilde" gone, the same folder is found through the full path, and a slash at the end of
  // the home folder makes no difference.
  status.projects.erase(status.projects.begin() + 1);
  EXPECT_EQ(status.project("/home/ann/code/site", "/home/ann/")->name, "full");
  EXPECT_EQ(status.project("/etc/x", "/home/ann")->name, "etc");
  // The home folder must match as a whole path part: /home/annie begins with the letters of
  // /home/ann but is not inside it.
  EXPECT_EQ(status.project("/home/annie/code/site", "/home/ann"), std::nullopt);
  EXPECT_EQ(status.project("/nowhere", "/home/ann"), std::nullopt);
}

}  // namespace
