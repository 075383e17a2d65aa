// The cloud link of the request server: which requests go to the cloud
// machine and how they are rewritten, what the lists get merged in, and
// the request server answering through the link.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "api_keeper_home.h"
#include "client_fixture.h"
#include "cloud/marks/marks.h"
#include "cloud/api/api.h"
#include "service/service.h"

namespace {

using namespace cloud_test;

class Forwarding : public PairedMac {
 protected:
  Forwarding() { own_keeper_home(); }

  // What the cloud machine got for one intercepted request, and the reply.
  std::pair<support::FakeCore::Call, Json> forwarded(const std::string& method, const Json& params) {
    host_here(true);
    auto reply = std::async(std::launch::async, [&] { return api.intercept(method, params); });
    EXPECT_TRUE(queued());
    pump();
    auto got = reply.get();
    EXPECT_TRUE(got);
    EXPECT_FALSE(core->calls.empty());
    auto call = core->calls.empty() ? support::FakeCore::Call{} : core->calls.back();
    return {call, got.value_or(Json())};
  }

  cloud::api::Api api{*client};
};

TEST_F(Forwarding, CloudIdsLoseTheirPrefixAndTheSource) {
  struct Case {
    std::string method;
    Json params;
    Json sent;
  };
  std::vector<Case> cases{
      {"inbox.answer", {{"target", "cloud:w1"}, {"key", 2}, {"source", "phone"}}, {{"target", "w1"}, {"key", 2}}},
      {"inbox.screen", {{"target", "cloud:"}}, {{"target", ""}}},
      {"task.recap", {{"task_id", "cloud:t9"}, {"target", "local"}}, {{"task_id", "t9"}, {"target", "local"}}},
      {"allow.add", {{"target", "cloud:cloud:x"}}, {{"target", "cloud:x"}}},
  };
  core->answer("inbox.answer", Json{{"ok", 1}});
  for (const auto& c : cases) {
    auto [call, reply] = forwarded(c.method, c.params);
    EXPECT_EQ(call.method, c.method);
    EXPECT_EQ(call.params, c.sent) << c.method;
    EXPECT_TRUE(reply.contains("result")) << reply;
  }
  EXPECT_EQ(forwarded("inbox.answer", {{"target", "cloud:w1"}}).second, (Json{{"result", {{"ok", 1}}}}));
  EXPECT_TRUE(client->known.lock()->looked_at);
  core->fail("task.diff", "stale", "It moved on.");
  EXPECT_EQ(forwarded("task.diff", {{"task_id", "cloud:t1"}}).second,
            (Json{{"error", {{"code", "stale"}, {"message", "It moved on."}}}}));
}

TEST_F(Forwarding, OtherRequestsAreLeftToTheService) {
  struct Case {
    std::string method;
    Json params;
  };
  std::vector<Case> cases{
      {"inbox.answer", {{"target", "w1"}}},    {"inbox.screen", {{"target", "w1"}}},
      {"task.recap", {{"task_id", "t1"}}},     {"inbox.answer", {{"target", 7}}},
      {"inbox.answer", Json::object()},        {"inbox.list", {{"target", "cloud:w1"}}},
      {"cloud", {{"target", "cloud:w1"}}},     {"cloudy.status", Json::object()},
      {"task.diff", {{"target", "cloud:w1"}}}, {"inbox.answer", Json::array({"cloud:w1"})},
  };
  for (const auto& c : cases) EXPECT_FALSE(api.intercept(c.method, c.params)) << c.method << " " << c.params;
  EXPECT_TRUE(client->outbox.lock()->empty());
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(Forwarding, TheCloudFamilyIsAnsweredHere) {
  for (std::string method : {"cloud.", "cloud.anything"}) {
    auto reply = api.intercept(method, Json::object());
    ASSERT_TRUE(reply) << method;
    EXPECT_EQ(reply->at("error"), (Json{{"code", "unknown_method"}, {"message", "No method " + method + "."}}));
  }
  auto status = api.intercept("cloud.status", Json::object());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->at("result").at("paired"), true);
  EXPECT_TRUE(client->outbox.lock()->empty());
}

TEST_F(Forwarding, TypingIntoAnAgentOnTheCloudMachineIsRefusedHere) {
  cloud::marks::Mark mark;
  mark.mark_id = std::string(32, 'a');
  mark.target = "w1";
  mark.kind = "claude";
  mark.folder = "/Users/me/site";
  mark.slot = "s1";
  mark.state = cloud::marks::State::moved;
  cloud::marks::keeper().lock()->book.marks = {mark};
  for (std::string method : {"agent.type", "inbox.answer", "inbox.toggle", "inbox.submit"}) {
    auto refused = api.intercept(method, {{"target", "w1"}, {"text", "hi"}});
    ASSERT_TRUE(refused) << method;
    EXPECT_EQ(refused->at("error").at("code"), "moved") << method;
  }
  EXPECT_FALSE(api.intercept("inbox.screen", {{"target", "w1"}}));
  EXPECT_FALSE(api.intercept("agent.type", {{"target", "w2"}}));
  auto merged = api.merge("inbox.list", {{"entries", {{{"target", "w1"}}, {{"target", "w2"}}, {{"target", 3}}}}});
  EXPECT_EQ(merged["entries"][0]["mark"], mark.on_entry());
  EXPECT_TRUE(merged["entries"][1]["mark"].is_null());
  EXPECT_TRUE(merged["entries"][2]["mark"].is_null());
  EXPECT_TRUE(core->calls.empty());
  cloud::marks::keeper().lock()->book.marks.clear();
}

TEST_F(Forwarding, QuittingStopsTheWatchOnlyWhenTheKeeperWatches) {
  client->known.lock()->connected = true;
  for (auto watching : {std::optional<bool>(), std::optional<bool>(false)}) {
    cloud::marks::keeper().lock()->watching = watching;
    api.on_quit();
    EXPECT_TRUE(client->outbox.lock()->empty());
  }
  cloud::marks::keeper().lock()->watching = true;
  api.on_quit();
  EXPECT_EQ(*client->outbox.lock(), (std::vector<Json>{{{"op", "watch"}, {"on", false}}}));
  cloud::marks::keeper().lock()->watching.reset();
}

TEST(Merging, TheCloudMachinesEntriesJoinTheInbox) {
  own_keeper_home();
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  cloud::api::Api api(client);
  Json local{{"entries", {{{"target", "w1"}, {"needs_you", true}}}}, {"waiting", 1}};
  // Every entry the service listed carries its agent's mark, none here.
  Json shown = local;
  shown["entries"][0]["mark"] = nullptr;
  EXPECT_EQ(api.merge("inbox.list", local), shown);

  {
    auto known = client.known.lock();
    known->inbox = Json{{"entries",
                         {{{"target", "c1"}, {"pane_id", "%3"}, {"needs_you", true}},
                          {{"target", "c2"}, {"needs_you", true}},
                          {{"target", 5}, {"needs_you", "true"}}}}};
    known->moved = {{{"target", "c1"}, {"state", "ended"}, {"mark_id", "m0"}},
                    {{"target", "c1"}, {"state", "working"}, {"mark_id", "m1"}, {"away_id", "a1"}},
                    {{"target", "c2"}, {"state", "capped"}}};
    known->host_here = false;
  }
  auto merged = api.merge("inbox.list", local);
  ASSERT_EQ(merged["entries"].size(), 4u);
  EXPECT_EQ(merged["waiting"], 3);
  EXPECT_EQ(merged["entries"][0], shown["entries"][0]);
  auto first = merged["entries"][1];
  EXPECT_EQ(first["target"], "cloud:c1");
  EXPECT_EQ(first["pane_id"], "cloud:%3");
  EXPECT_EQ(first["host"], "cloud");
  EXPECT_EQ(first["cloud_asleep"], true);
  EXPECT_EQ(first["moved"], (Json{{"mark_id", "m1"},
                                  {"away_id", "a1"},
                                  {"from", nullptr},
                                  {"at", nullptr},
                                  {"running_s", nullptr},
                                  {"state", "working"}}));
  EXPECT_TRUE(merged["entries"][2]["moved"].is_null());
  EXPECT_FALSE(merged["entries"][2].contains("pane_id"));
  EXPECT_EQ(merged["entries"][3]["target"], 5);

  client.known.lock()->host_here = true;
  EXPECT_EQ(api.merge("inbox.list", local)["entries"][1]["cloud_asleep"], false);
  // The known state stays whole for the next merge.
  EXPECT_EQ(client.known.lock()->inbox->at("entries")[0]["target"], "c1");
}

// The cloud machine leaves its entries' waits out of the inbox it sends,
// and an entry without one isn't an inbox entry to the app.
TEST_F(Forwarding, ACloudEntryHasWaitedSinceItLastChanged) {
  Json asking{{"entries", {{{"target", "c1"}, {"needs_you", true}, {"question", {{"id", "q1"}}}}}}};
  uint64_t seq = 10;
  auto arrives = [&] { client->on_relay(from_host("event", {{"event", "inbox"}, {"data", asking}}, ++seq)); };
  const Json local{{"entries", Json::array()}, {"waiting", 0}};
  auto waited = [&] { return api.merge("inbox.list", local)["entries"][0]["waited_ms"]; };
  arrives();
  EXPECT_EQ(waited(), 0);
  clock.advance(90s);
  EXPECT_EQ(waited(), 90'000);
  // Told again unchanged it keeps its wait; changed, it starts over.
  arrives();
  EXPECT_EQ(waited(), 90'000);
  asking["entries"][0]["question"]["id"] = "q2";
  arrives();
  EXPECT_EQ(waited(), 0);
}

TEST(Merging, UnexpectedShapesAreSkipped) {
  own_keeper_home();
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  cloud::api::Api api(client);
  client.known.lock()->inbox = Json{{"entries", {{{"target", "c1"}, {"needs_you", true}}}}};
  struct Case {
    Json answer;
    Json merged;
  };
  Json cloud_entry{{"target", "cloud:c1"}, {"needs_you", true}, {"host", "cloud"},
                   {"cloud_asleep", true}, {"moved", nullptr},  {"waited_ms", 0}};
  std::vector<Case> cases{
      {{{"entries", "none"}, {"waiting", 0}}, {{"entries", "none"}, {"waiting", 1}}},
      {{{"entries", Json::array()}, {"waiting", -1}}, {{"entries", {cloud_entry}}, {"waiting", -1}}},
      {{{"entries", Json::array()}, {"waiting", "2"}}, {{"entries", {cloud_entry}}, {"waiting", "2"}}},
      {Json::array(), Json::array()},
  };
  for (const auto& c : cases) EXPECT_EQ(api.merge("inbox.list", c.answer), c.merged) << c.answer;
  client.known.lock()->inbox = Json{{"entries", "no"}};
  Json local{{"entries", Json::array()}, {"waiting", 0}};
  EXPECT_EQ(api.merge("inbox.list", local), local);
}

TEST(Merging, TheCloudMachinesTasksJoinTheTaskList) {
  own_keeper_home();
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  cloud::api::Api api(client);
  Json local{{"tasks", Json::array()}};
  EXPECT_EQ(api.merge("task.list", local), local);
  client.known.lock()->tasks =
      Json{{"tasks", {{{"task_id", "t1"}, {"agent", "w1"}}, {{"task_id", "t2"}, {"agent", nullptr}}}}};
  auto merged = api.merge("task.list", local);
  EXPECT_EQ(merged, (Json{{"tasks",
                           {{{"task_id", "cloud:t1"}, {"agent", "cloud:w1"}, {"host", "cloud"}},
                            {{"task_id", "cloud:t2"}, {"agent", nullptr}, {"host", "cloud"}}}}}));
  EXPECT_EQ(api.merge("task.list", Json{{"tasks", "x"}}), (Json{{"tasks", "x"}}));
  EXPECT_EQ(api.merge("agents.list", local), local);
}

}  // namespace

namespace {

using cloud_test::own_keeper_home;

const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

service::Service with_link(std::shared_ptr<cloud::Link> link) {
  auto secret = std::make_shared<service::Secret>();
  secret->set(kSecret);
  return service::Service(locks::shared<inbox::Inbox>("inbox lock"), panex::Flockets{},
                          locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"), secret,
                          locks::shared<talk::Talk>("talk lock"), clocks::real(), std::move(link));
}

std::string line(const std::string& id, const std::string& method) {
  return Json{{"id", id}, {"method", method}, {"secret", kSecret}}.dump();
}

TEST(CloudLinkedService, TheLinkAnswersFirstAndMergesAfter) {
  own_keeper_home();
  cloud::client::Client client(std::make_unique<cloud::store::MemoryVault>());
  auto service = with_link(std::make_shared<cloud::api::Api>(client));
  auto alone = with_link(nullptr);
  EXPECT_EQ(service.respond(line("1", "inbox.list")), alone.respond(line("1", "inbox.list")));
  auto status = Json::parse(service.respond(line("2", "cloud.status")));
  EXPECT_EQ(status.at("result").at("state"), "none");
  EXPECT_EQ(status.at("id"), "2");

  client.known.lock()->inbox = Json{{"entries", {{{"target", "c1"}, {"needs_you", true}}}}};
  auto merged = Json::parse(service.respond(line("3", "inbox.list")));
  auto entries = merged.at("result").at("entries");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].at("target"), "cloud:c1");
  EXPECT_EQ(merged.at("result").at("waiting"), 1);
  EXPECT_EQ(merged.at("id"), "3");
}

}  // namespace
