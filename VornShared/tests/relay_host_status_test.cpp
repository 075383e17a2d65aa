/*
 * Checks that a host status is read leniently: a faulty optional member is dropped and the rest is
 * kept, while a kind of the wrong type refuses the whole status. Each test passes literal JSON
 * through one small helper and looks at the decoded fields. Encoding is checked too, both for a
 * status holding nothing but defaults and for a full one that has to decode back to an equal
 * value.
 */
#include "base/json/encode.h"
#include "vornshared/relay/host_status.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VornShared;

namespace {

// The text has to be well-formed JSON, because parse throws on anything else; the returned error
// covers decoding only.
std::expected<HostStatus, DecodeError> read(const char* text) {
  return decode<HostStatus>(nlohmann::json::parse(text));
}

}  // namespace

// An absent or null kind means cloud. The kind is written even when it is the default, while
// members without a value are left out.
TEST(HostStatus, KindDefaultsAndOnlyItsTypeFails) {
  for (const char* text : {"{}", R"({"kind":null})"}) {
    auto status = read(text);
    ASSERT_TRUE(status) << text;
    EXPECT_EQ(*status, HostStatus{}) << text;
    EXPECT_EQ(json::encode(*status).dump(), R"({"kind":"cloud"})");
  }
  EXPECT_FALSE(read(R"({"kind":5})"));
}

// A list stands or falls as a whole. In the second case project "a" is fine, but the numeric
// branch in "b" loses both projects. Hours with no limit are dropped in the same way, not filled
// with a default.
TEST(HostStatus, AFaultCostsOnlyItsMember) {
  struct Case {
    const char* text;
    bool (*absent)(const HostStatus&);
  } cases[] = {
      {R"({"name":"Vorn Cloud","hours":{"used":2}})", [](const HostStatus& s) { return !s.hours; }},
      {R"({"name":"Vorn Cloud","projects":[{"name":"a"},{"name":"b","back":{"branch":3}}]})",
       [](const HostStatus& s) { return !s.projects; }},
      {R"({"name":"Vorn Cloud","moved":[{"mark_id":"m","name":"n"},{"mark_id":"m2"}]})",
       [](const HostStatus& s) { return !s.moved; }},
      {R"({"name":"Vorn Cloud","moved":[{"name":"n"}]})", [](const HostStatus& s) { return !s.moved; }},
      {R"({"name":"Vorn Cloud","sign_in":{"kind":"claude","asks_code":"yes"}})",
       [](const HostStatus& s) { return !s.signIn; }},
      {R"({"name":"Vorn Cloud","agents":{"claude":{"installed":"yes"}}})",
       [](const HostStatus& s) { return !s.agents; }},
      {R"({"name":"Vorn Cloud","devices":[{"kind":"phone"}]})", [](const HostStatus& s) { return !s.devices; }},
      {R"({"name":"Vorn Cloud","version":7,"state":["x"]})",
       [](const HostStatus& s) { return !s.version && !s.state; }},
  };
  for (const auto& c : cases) {
    auto status = read(c.text);
    ASSERT_TRUE(status) << c.text;
    EXPECT_TRUE(c.absent(*status)) << c.text;
    // Shows that the fault went no further than its own member.
    EXPECT_EQ(status->name, "Vorn Cloud") << c.text;
  }
}

TEST(HostStatus, WhatTheMachineWritesReads) {
  auto status = read(R"({"kind":"cloud","name":"Vorn Cloud","version":"1.2.0","state":"ready",
    "projects":[{"name":"demo","kind":"git","size_bytes":12,"updated_at":5,"agents":3,"origin":"x",
                 "back":{"request_id":"b1","state":"on_the_mac","branch":"vorn/back","folder":"/Users/a/demo","at":9}}],
    "hours":{"used":300,"limit":300,"warn":true},
    "sign_in":{"kind":"codex","url":"https://x/y","code":"AB-CD","expires_at":99,"state":"waiting","job":"j1",
               "asks_code":false,"error":{"code":"timeout"}},
    "devices":[{"device_id":"d1","kind":"phone","name":"Pocket","last_seen":4}],
    "agents":{"claude":{"installed":true,"state":"signed_in","signed_in":true,"method":"oauth"},"codex":{"lapsed":true}},
    "moved":[{"mark_id":"m","away_id":"a","target":"t","name":"Codex","project":"demo","kind":"codex","title":"T",
              "from":"Mac","at":1,"state":"working","running_s":60}]})");
  ASSERT_TRUE(status);
  ASSERT_TRUE(status->projects && status->projects->size() == 1);
  EXPECT_EQ((*status->projects)[0].back->branch, "vorn/back");
  EXPECT_EQ((*status->projects)[0].sizeBytes, 12);
  ASSERT_TRUE(status->hours);
  // Used and limit are both 300 here, and reaching the limit already counts as over.
  EXPECT_TRUE(status->hours->over());
  ASSERT_TRUE(status->agents);
  EXPECT_EQ(status->agents->size(), 2u);
  EXPECT_TRUE(status->agents->count("claude") && status->agents->count("codex"));
  // The error holds only a code, so its second part stays empty.
  EXPECT_EQ(status->signIn->error, (HostStatus::SignIn::Failure{"timeout", std::nullopt}));
  EXPECT_EQ(status->moved->at(0).runningS, 60);
  EXPECT_EQ(status->devices->at(0).lastSeen, 4);
  EXPECT_EQ(decode<HostStatus>(json::encode(*status)), *status);
}

// The boundary is inclusive: 300 of 300 is over and 299.5 is not. Any comparison with NaN is
// false, so an unusable number on either side reads as not over.
TEST(HostStatus, HoursOver) {
  struct Case {
    double used, limit;
    bool over;
  } cases[] = {{300, 300, true}, {299.5, 300, false}, {301, 300, true}, {NAN, 300, false}, {1, NAN, false}};
  for (const auto& c : cases) EXPECT_EQ((HostStatus::Hours{c.used, c.limit, std::nullopt}).over(), c.over) << c.used;
}
