// The service-backed cloud against a scripted service: every operation
// sends its one `cloud.` request with its params and "lang", `leaving` on a
// connection of its own, answers come back on the main queue, and the
// service's refusals and unreadable replies reach the caller unchanged.
#include "vornkit/cloud_kit/core_cloud.h"

#include "eventually.h"
#include "scripted_server.h"
#include "temp_folder.h"
#include "vornshared/words/app_language.h"
#include "manual_main_queue.h"

#include <gtest/gtest.h>

namespace {

using namespace VornKit;
using Json = nlohmann::json;
using VornShared::CoreError;
using VornSharedTest::ScriptedServer;

Json replyFor(const std::string& method) {
  if (method == "cloud.status") return {{"state", "asleep"}, {"paired", true}};
  if (method == "cloud.send" || method == "cloud.continue" || method == "cloud.bring_back")
    return {{"transfer_id", "t1"}, {"extra", 1}};
  if (method == "cloud.task_start") return {{"task_id", "cloud:t1"}};
  if (method == "cloud.sign_in") return {{"job", "j1"}, {"kind", ""}, {"state", "opening"}};
  if (method == "cloud.add_phone")
    return {{"host", {{"kind", "cloud"}, {"name", "N"}, {"room", "r"}, {"key", "k"}, {"relay", "x"}}},
            {"envelope",
             {{"v", 1},
              {"room", "r"},
              {"from", "mac"},
              {"to", "p1"},
              {"id", "i"},
              {"ttl_s", 5},
              {"body", {{"enc", "e"}, {"ct", "c"}}}}}};
  if (method == "cloud.leaving") return {{"away_id", "a1"}, {"moving", {"m1"}}};
  if (method == "cloud.goodbye") return {{"sent", true}, {"held", {"m1"}}};
  return {{"state", "ready"}};
}

class CoreCloudTest : public ::testing::Test {
 public:
  void SetUp() override { client->useSecret("s3cret"); }

  // Runs `call` and drains the main queue until its answer came there.
  template <class T, class Call>
  CloudResult<T> await(Call call) {
    std::optional<CloudResult<T>> out;
    bool onMain = false;
    call(CloudDone<T>([&](CloudResult<T> result) {
      onMain = main.isCurrent();
      out = std::move(result);
    }));
    EXPECT_TRUE(VornKitTest::eventually(
        [&] {
          main.drain();
          return out.has_value();
        },
        std::chrono::seconds(30)));
    EXPECT_TRUE(onMain);
    return out ? std::move(*out) : std::unexpected(CloudFailure(CloudRefused{"no answer"}));
  }

  VornSharedTest::TempFolder folder;
  std::function<ScriptedServer::Reply(const Json&, int)> script = [](const Json& request, int) {
    return ScriptedServer::Reply{ScriptedServer::result(request, replyFor(request.value("method", "")))};
  };
  ScriptedServer server{folder.path() + "/s.sock", [this](const Json& r, int c) { return script(r, c); }};
  std::shared_ptr<VornShared::CoreClient> client = std::make_shared<VornShared::CoreClient>(server.path(), 30);
  VornSharedTest::ManualMainQueue main;
  VornShared::Background background{1};
  CoreCloud cloud{client, main, background};
};

template <class T>
bool succeeded(const CloudResult<T>& result) {
  return result.has_value();
}

TEST_F(CoreCloudTest, EveryOperationSendsItsOneRequest) {
  using Run = std::function<bool(CoreCloudTest&)>;
  struct Case {
    const char* method;
    Json params;
    Run run;
  };
  CloudContinue work{"yours:2", "/home/ann/site", "claude", "Title", "Carry on", std::nullopt, "site"};
  CloudPhoneKeys keys{"Ann's phone", "hk", "sk", std::nullopt, std::nullopt};
  CloudPhoneKeys pushed{"Ann's phone", "hk", "sk", "tok", "sandbox"};
  std::vector<Case> cases{
      {"cloud.status",
       {{"looking", false}},
       [](auto& t) { return succeeded(t.template await<CloudStatus>([&](auto d) { t.cloud.status(false, d); })); }},
      {"cloud.create",
       {{"region", nullptr}},
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.create(d); })); }},
      {"cloud.wake", Json::object(),
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.wake(d); })); }},
      {"cloud.delete",
       {{"confirm", "delete"}},
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.deleteMachine(d); })); }},
      {"cloud.send",
       {{"paths", {"/home/ann/site"}}, {"project", nullptr}, {"then", nullptr}},
       [](auto& t) {
         return t.template await<std::string>([&](auto d) {
           t.cloud.send(CloudSource{CloudSource::folder{"/home/ann/site"}}, std::nullopt, d);
         }) == "t1";
       }},
      {"cloud.send",
       {{"paths", {"/a/x", "/b/y"}},
        {"project", nullptr},
        {"then", {{"start", {{"kind", "codex"}, {"request", "go"}}}}}},
       [](auto& t) {
         return succeeded(t.template await<std::string>([&](auto d) {
           t.cloud.send(CloudSource{CloudSource::files{{"/a/x", "/b/y"}}}, CloudStart{"codex", "go"}, d);
         }));
       }},
      {"cloud.continue",
       {{"target", "yours:2"},
        {"folder", "/home/ann/site"},
        {"kind", "claude"},
        {"title", "Title"},
        {"request", "Carry on"},
        {"last_said", nullptr},
        {"project", "site"}},
       [work](auto& t) {
         return t.template await<std::string>([&](auto d) { t.cloud.continueInCloud(work, d); }) == "t1";
       }},
      {"cloud.bring_back",
       {{"project", "site"}, {"task_id", nullptr}},
       [](auto& t) {
         return succeeded(t.template await<std::string>([&](auto d) { t.cloud.bringBack("site", std::nullopt, d); }));
       }},
      {"cloud.bring_back",
       {{"project", "site"}, {"task_id", "cloud:t2"}, {"mark_id", "m1"}},
       [](auto& t) {
         return succeeded(
             t.template await<std::string>([&](auto d) { t.cloud.bringBack("site", "cloud:t2", "m1", d); }));
       }},
      {"cloud.delete_project",
       {{"project", "site"}},
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.deleteProject("site", d); })); }},
      {"cloud.task_start",
       {{"project", "site"}, {"kind", "codex"}, {"request", "fix"}},
       [](auto& t) {
         return t.template await<std::string>([&](auto d) { t.cloud.startTask("site", "codex", "fix", d); }) ==
                "cloud:t1";
       }},
      {"cloud.sign_in",
       {{"kind", "codex"}},
       [](auto& t) {
         auto signIn = t.template await<CloudSignIn>([&](auto d) { t.cloud.signIn("codex", d); });
         return signIn && signIn->kind == "codex" && signIn->job == "j1";
       }},
      {"cloud.sign_in_input",
       {{"job", "j1"}, {"text", "code#1"}},
       [](auto& t) {
         return succeeded(t.template await<void>([&](auto d) { t.cloud.signInInput("j1", "code#1", d); }));
       }},
      {"cloud.sign_in",
       {{"kind", "claude"}, {"api_key", "sk-ant-1"}},
       [](auto& t) {
         return succeeded(t.template await<void>([&](auto d) { t.cloud.useKey("claude", "sk-ant-1", d); }));
       }},
      {"cloud.sign_out",
       {{"kind", "claude"}, {"what", "api_key"}},
       [](auto& t) {
         return succeeded(t.template await<void>([&](auto d) { t.cloud.signOut("claude", "api_key", d); }));
       }},
      {"cloud.sign_in_cancel",
       {{"job", "j1"}},
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.cancelSignIn("j1", d); })); }},
      {"cloud.cancel_transfer",
       {{"transfer_id", "t1"}},
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.cancelTransfer("t1", d); })); }},
      {"cloud.add_phone",
       {{"device_name", "Ann's phone"},
        {"hpke_key", "hk"},
        {"signing_key", "sk"},
        {"push_token", nullptr},
        {"push_env", nullptr}},
       [keys](auto& t) {
         auto offer = t.template await<VornShared::HostOffer>([&](auto d) { t.cloud.addPhone(keys, d); });
         return offer && offer->envelope.to == "p1";
       }},
      {"cloud.add_phone",
       {{"device_name", "Ann's phone"},
        {"hpke_key", "hk"},
        {"signing_key", "sk"},
        {"push_token", "tok"},
        {"push_env", "sandbox"}},
       [pushed](auto& t) {
         return succeeded(t.template await<VornShared::HostOffer>([&](auto d) { t.cloud.addPhone(pushed, d); }));
       }},
      {"cloud.remove_phone",
       {{"device_id", "p1"}},
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.removePhone("p1", d); })); }},
      {"cloud.mark",
       {{"target", "yours:1"}, {"on", true}},
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.mark("yours:1", true, d); })); }},
      {"cloud.goodbye",
       {{"reason", "lid"}},
       [](auto& t) {
         return t.template await<CloudGoodbye>([&](auto d) { t.cloud.goodbye("lid", d); }) ==
                CloudGoodbye{true, {"m1"}, std::nullopt};
       }},
      {"cloud.dismiss_notice",
       {{"id", "n1"}},
       [](auto& t) { return succeeded(t.template await<void>([&](auto d) { t.cloud.dismissNotice("n1", d); })); }},
  };
  const auto lang = VornShared::AppLanguage::showing();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_TRUE(c.run(*this)) << c.method;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), i + 1) << c.method;
    auto expected = c.params;
    expected["lang"] = lang;
    EXPECT_EQ(requests.back()["method"], c.method);
    EXPECT_EQ(requests.back()["params"], expected) << c.method;
    EXPECT_EQ(requests.back()["secret"], "s3cret") << c.method;
  }
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(CoreCloudTest, LeavingWaitsOnAConnectionOfItsOwn) {
  ASSERT_TRUE(await<void>([&](auto d) { cloud.wake(d); }));
  auto left = await<CloudLeaving>([&](auto d) { cloud.leaving(std::nullopt, d); });
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, (CloudLeaving{"a1", {"m1"}, {}}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["params"], (Json{{"mark_id", nullptr}, {"lang", VornShared::AppLanguage::showing()}}));
  EXPECT_EQ(requests[1]["secret"], "s3cret");
  EXPECT_EQ(server.connections(), 2);
  ASSERT_TRUE(await<CloudLeaving>([&](auto d) { cloud.leaving("m1", d); }));
  EXPECT_EQ(server.requests().back()["params"]["mark_id"], "m1");
  EXPECT_EQ(CoreCloud::leavingTimeout, 240);
}

TEST_F(CoreCloudTest, AProjectAlreadyThereIsRefusedWithoutARequest) {
  auto sent = await<std::string>([&](auto d) {
    cloud.send(CloudSource{CloudSource::project{"shop"}}, CloudStart{"claude", "go"}, d);
  });
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), CloudFailure(CloudRefused{"shop is on Di duver already."}));
  EXPECT_EQ(description(sent.error()), "shop is on Di duver already.");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CoreCloudTest, RefusalsAndUnreadableRepliesReachTheCaller) {
  script = [](const Json& request, int) {
    auto method = request.value("method", "");
    if (method == "cloud.status") return ScriptedServer::Reply{ScriptedServer::result(request, {{"state", 7}})};
    if (method == "cloud.send") return ScriptedServer::Reply{ScriptedServer::result(request, {{"task_id", "x"}})};
    return ScriptedServer::Reply{
        ScriptedServer::refusal(request, "not_paired", "This Mac isn't paired with Di duver yet.")};
  };
  auto status = await<CloudStatus>([&](auto d) { cloud.status(true, d); });
  ASSERT_FALSE(status);
  auto* bad = std::get_if<CoreError>(&status.error());
  ASSERT_TRUE(bad);
  ASSERT_TRUE(std::holds_alternative<CoreError::badReply>(bad->value));
  EXPECT_TRUE(std::get<CoreError::badReply>(bad->value).text.starts_with("cloud.status: ")) << bad->errorDescription();

  auto sent = await<std::string>([&](auto d) { cloud.send(CloudSource{CloudSource::folder{"/a"}}, std::nullopt, d); });
  ASSERT_FALSE(sent);
  EXPECT_TRUE(std::holds_alternative<CoreError::badReply>(std::get<CoreError>(sent.error()).value));

  const CloudFailure refused = CoreError{CoreError::refused{"not_paired", "This Mac isn't paired with Di duver yet."}};
  EXPECT_EQ(await<void>([&](auto d) { cloud.mark("yours:1", false, d); }).error(), refused);
  EXPECT_EQ(await<CloudLeaving>([&](auto d) { cloud.leaving(std::nullopt, d); }).error(), refused);
  EXPECT_EQ(description(refused), "This Mac isn't paired with Di duver yet.");
}

TEST_F(CoreCloudTest, NoServiceIsNotRunning) {
  CoreCloud nowhere(std::make_shared<VornShared::CoreClient>(folder.path() + "/none.sock", 5), main, background);
  auto woke = await<void>([&](auto d) { nowhere.wake(d); });
  ASSERT_FALSE(woke);
  EXPECT_EQ(woke.error(), CloudFailure(CoreError{CoreError::notRunning{}}));
}

}  // namespace
