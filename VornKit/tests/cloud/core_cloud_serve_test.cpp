// The service-backed cloud against a real `wendle serve` with the services
// and relay stand-ins: the statuses it writes (no cloud, an asleep machine,
// a ready one with a transfer, marks and an away) read as the app expects,
// and its refusals reach the app with the service's code and sentence.
// With VORN_RECORD_CLOUD_FIXTURES set to a folder, the statuses are also
// written there: that is how the decoding fixtures were made.
#include "vornkit/cloud_kit/core_cloud.h"

#include <gtest/gtest.h>

#include "base/env/env.h"
#include "cloud_world.h"
#include "manual_main_queue.h"

namespace {

using namespace VornKit;
using Json = nlohmann::json;
using VornKitTest::CloudWorld;
using VornShared::CoreError;

void keep(const std::string& name, const Json& status) {
  auto folder = env::process().get("VORN_RECORD_CLOUD_FIXTURES");
  if (!folder || folder->empty()) return;
  std::ofstream(*folder + "/" + name) << status.dump(2) << "\n";
}

Json book() {
  Json ready{{"mark_id", std::string(31, '0') + "1"},
             {"target", "yours:3"},
             {"kind", "claude"},
             {"folder", "/home/ann/site"},
             {"slot", "s1"},
             {"project", "site"},
             {"state", "ready"},
             {"marked_at", 1763300000},
             {"sent", {{"job", std::string(32, 'b')}, {"at", 1763300060}}},
             {"changes", {{"n", 2}, {"at", 1763300600}, {"size", 2048}}},
             {"looked_at", 1763300600}};
  Json moved{{"mark_id", std::string(31, '0') + "2"},
             {"target", "yours:4"},
             {"kind", "codex"},
             {"folder", "/home/ann/shop"},
             {"slot", "s2"},
             {"state", "moved"},
             {"marked_at", 1763300100},
             {"held", {{"at", 1763301000}, {"reason", "button"}}},
             {"away", {{"away_id", std::string(31, '0') + "9"}, {"at", 1763301000}, {"reason", "button"}}},
             {"looked_at", 1763300600}};
  Json notice{{"id", std::string(31, '0') + "a"},
              {"kind", "moved"},
              {"mark_id", std::string(31, '0') + "2"},
              {"name", "shop"},
              {"at", 1763301000},
              {"message", "shop moved to Di duver."}};
  return {{"v", 1}, {"marks", {ready, moved}}, {"notices", {notice}}, {"settled", Json::array()}};
}

class CoreCloudServe : public ::testing::Test {
 public:
  template <class T, class Call>
  CloudResult<T> await(Call call) {
    std::optional<CloudResult<T>> out;
    call(CloudDone<T>([&](CloudResult<T> result) { out = std::move(result); }));
    EXPECT_TRUE(VornKitTest::eventually(
        [&] {
          main.drain();
          return out.has_value();
        },
        VornKitTest::kWithin));
    return out ? std::move(*out) : std::unexpected(CloudFailure(CloudRefused{"no answer"}));
  }

  CloudStatus read(const Json& status) {
    auto decoded = VornShared::decode<CloudStatus>(status);
    EXPECT_TRUE(decoded) << status;
    return decoded.value_or(CloudStatus{});
  }

  CloudWorld world;
  VornSharedTest::ManualMainQueue main;
  VornShared::Background background{1};
};

TEST_F(CoreCloudServe, WithNoCloudTheStatusReadsAndTheRefusalsComeBack) {
  world.serve();
  // The control service says this Mac has no machine: none, not a service out of reach.
  auto status = world.statusWhen([](const Json& s) { return s.contains("state"); });
  keep("status-none.json", status);
  EXPECT_EQ(read(status).machine, CloudStatus::Machine::none);

  CoreCloud cloud(world.client, main, background);
  auto read = await<CloudStatus>([&](auto d) { cloud.status(true, d); });
  ASSERT_TRUE(read) << description(read.error());
  EXPECT_EQ(read->machine, CloudStatus::Machine::none);
  EXPECT_FALSE(read->paired);
  EXPECT_FALSE(read->usable());

  struct Case {
    const char* what;
    std::function<CloudResult<void>()> run;
    std::string code;
    std::string message;
  };
  auto voided = [](auto result) -> CloudResult<void> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  std::vector<Case> cases{
      {"a send",
       [&] {
         return voided(await<std::string>(
             [&](auto d) { cloud.send(CloudSource{CloudSource::folder{world.dir + "/work"}}, std::nullopt, d); }));
       },
       "not_paired", "This Mac isn't paired with Di duver yet."},
      {"a send of nothing",
       [&] {
         return voided(
             await<std::string>([&](auto d) { cloud.send(CloudSource{CloudSource::files{}}, std::nullopt, d); }));
       },
       "no_such_folder", "Name a folder or files to send."},
      {"a continuation without a folder",
       [&] {
         CloudContinue work{"yours:1", "", "claude", "T", "R", std::nullopt, "p"};
         return voided(await<std::string>([&](auto d) { cloud.continueInCloud(work, d); }));
       },
       "no_such_folder", "The folder it came from isn't there any more."},
      {"a key for another agent", [&] { return await<void>([&](auto d) { cloud.useKey("grok", "sk-1", d); }); },
       "bad_request", "Vorn Cloud runs Claude Code and Codex."},
      {"a sign-in of another agent",
       [&] { return voided(await<CloudSignIn>([&](auto d) { cloud.signIn("vibe", d); })); }, "bad_request",
       "Vorn Cloud runs Claude Code and Codex."},
      {"a phone",
       [&] {
         CloudPhoneKeys keys{"Phone", "aGs=", "c2s=", std::nullopt, std::nullopt};
         return voided(await<VornShared::HostOffer>([&](auto d) { cloud.addPhone(keys, d); }));
       },
       "not_paired", ""},
  };
  for (const auto& c : cases) {
    auto got = c.run();
    ASSERT_FALSE(got) << c.what;
    auto* failure = std::get_if<CoreError>(&got.error());
    ASSERT_TRUE(failure) << c.what;
    auto* refused = std::get_if<CoreError::refused>(&failure->value);
    ASSERT_TRUE(refused) << c.what << ": " << failure->errorDescription();
    EXPECT_EQ(refused->code, c.code) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(refused->message, c.message) << c.what;
    }
  }
  // The operations that need no machine are answered, one way or the other,
  // never with a reply the app can't read.
  std::vector<std::pair<const char*, std::function<CloudResult<void>()>>> answered{
      {"mark", [&] { return await<void>([&](auto d) { cloud.mark("yours:1", true, d); }); }},
      {"leaving", [&] { return voided(await<CloudLeaving>([&](auto d) { cloud.leaving(std::nullopt, d); })); }},
      {"goodbye", [&] { return voided(await<CloudGoodbye>([&](auto d) { cloud.goodbye("sleep", d); })); }},
      {"dismiss", [&] { return await<void>([&](auto d) { cloud.dismissNotice("n1", d); }); }},
      {"cancel", [&] { return await<void>([&](auto d) { cloud.cancelTransfer("t1", d); }); }},
  };
  for (const auto& [what, run] : answered) {
    auto got = run();
    if (got) continue;
    auto* failure = std::get_if<CoreError>(&got.error());
    ASSERT_TRUE(failure) << what;
    EXPECT_TRUE(std::holds_alternative<CoreError::refused>(failure->value))
        << what << ": " << failure->errorDescription();
  }
}

TEST_F(CoreCloudServe, AnAsleepMachine) {
  world.pair("asleep");
  world.serve();
  auto status = world.statusWhen([](const Json& s) { return s.value("state", Json()) == "asleep"; });
  keep("status-asleep.json", status);
  auto read = this->read(status);
  EXPECT_TRUE(read.paired);
  EXPECT_TRUE(read.usable());
}

TEST_F(CoreCloudServe, AReadyMachineWithATransferMarksAndAnAway) {
  world.writeMarks(book());
  world.pair("ready");
  world.serve();
  world.statusWhen([](const Json& s) { return s.value("state", Json()) == "ready"; });
  auto site = world.dir + "/home/site";
  std::filesystem::create_directories(site);
  std::ofstream(site + "/index.html") << "<h1>hi</h1>";
  CoreCloud cloud(world.client, main, background);
  auto sent = await<std::string>([&](auto d) { cloud.send(CloudSource{CloudSource::folder{site}}, std::nullopt, d); });
  ASSERT_TRUE(sent) << description(sent.error());
  auto status = world.statusWhen([&](const Json& s) {
    return s.value("state", Json()) == "ready" && s.value("transfers", Json()).size() == 1 &&
           s.value("marks", Json()).size() == 2;
  });
  keep("status-ready.json", status);
  auto read = this->read(status);
  ASSERT_EQ(read.transfers.size(), 1u);
  EXPECT_EQ(read.transfers[0].transferId, *sent);
  EXPECT_EQ(read.transfers[0].direction, CloudTransfer::Direction::toCloud);
  ASSERT_EQ(read.marks.size(), 2u);
  EXPECT_EQ(read.marks[1].state, VornShared::EntryMark::State::moved);
  ASSERT_TRUE(read.away);
  EXPECT_EQ(read.away->notices.size(), 1u);
}

}  // namespace
