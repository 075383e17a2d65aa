// "task.route": the AI service's folder and kind for a new task, and the
// person's choice pre-filled from the request's words whenever the service
// gives no usable answer.
#include <gtest/gtest.h>

#include <filesystem>

#include "../ai/standin.h"
#include "router_ask/routing.h"
#include "service/router_requests.h"
#include "settings/settings.h"
#include "support/service_answer_fixture.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using service_test::Served;

// A router that answers what it is told and keeps what it was asked.
struct Scripted final : router::Router {
  // Not used for picking a folder: route_task gets its answer from pick_folder. It exists because
  // the interface asks for it, and it fails if called.
  std::expected<std::vector<router::Candidate>, ai::Unanswered> route(
      std::string_view, const std::vector<router::AgentView>&) const override {
    return std::unexpected(ai::Unanswered::Unreadable);
  }
  std::expected<router::FolderPick, ai::Unanswered> pick_folder(
      std::string_view text, const std::vector<router::Folder>& folders,
      const std::vector<router::AgentView>& agents) const override {
    // The text is copied into a string because the view is only good for the length of the call.
    // The method is const in the interface, which is why the record it adds to is mutable.
    asked.push_back({std::string(text), folders, agents});
    return answer;
  }
  struct Asked {
    std::string text;
    std::vector<router::Folder> folders;
    std::vector<router::AgentView> agents;
  };
  // A router that is given no answer behaves as if sending to a model were off, which leads to the
  // manual form.
  std::expected<router::FolderPick, ai::Unanswered> answer = std::unexpected(ai::Unanswered::Off);
  mutable std::vector<Asked> asked;
};

// A home with a Desktop and a Documents folder (no Downloads), and an agent
// working in a project of its own.
struct Routing : Served {
  // The base class is built first, so the temporary home and the inbox already exist here. The
  // agent's folder is code/shop, which is how the tests can expect both a project and an agent
  // named cody to be offered to the router.
  Routing() {
    fs::create_directories(home() / "Desktop");
    fs::create_directories(home() / "Documents");
    fs::create_directories(home() / "code/shop/.git");
    auto a = inbox_fixture::agent("%1", "cody", panex::AgentState::Idle, "codex", (home() / "code/shop").string());
    inbox->with([&](inbox::Inbox& in) { in.upsert(panex::Origin::Yours, a, std::nullopt); });
  }
  fs::path home() const { return fake.dir(); }
  // The folders every answer should offer, in this order. JSON arrays compare element by element,
  // so a changed order fails the tests as surely as a missing folder does.
  Json folders() const {
    return Json::array({{{"path", (home() / "Desktop").string()}, {"why", "Desktop"}},
                        {{"path", (home() / "Documents").string()}, {"why", "Documents"}},
                        {{"path", (home() / "code/shop").string()}, {"why", "a project"}}});
  }
  // The check is an EXPECT because an ASSERT can't be used in a function that returns a value. A
  // failed request therefore yields null JSON, and the caller's own comparison fails next instead
  // of reading a missing result.
  Json route(const std::string& text) {
    auto got = service.dispatch("task.route", {{"text", text}});
    EXPECT_TRUE(got) << got.error().message;
    return got ? *got : Json();
  }
  // Saves a fresh Settings with this one field changed, so any other setting saved before goes
  // back to its default.
  void never_send_to_model(bool never) {
    settings::Settings s;
    s.never_send_to_model = never;
    ASSERT_TRUE(s.save());
  }
};

TEST(TaskRoute, TheModelsPickWithTheExistingFolders) {
  Routing r;
  Scripted router;
  router.answer = router::FolderPick{(r.home() / "code/shop").string(), "codex", "the shop's repo"};
  // Called directly rather than through the dispatcher, so the scripted router can stand in the
  // place of the real one.
  EXPECT_EQ(router::route_task(r.service, router, "fix the cart", std::nullopt),
            (Json{{"mode", "model"},
                  {"folder", (r.home() / "code/shop").string()},
                  {"agent_kind", "codex"},
                  {"reason", "the shop's repo"},
                  {"folders", r.folders()}}));
  ASSERT_EQ(router.asked.size(), 1u);
  EXPECT_EQ(router.asked[0].text, "fix the cart");
  EXPECT_EQ(Json(router.asked[0].folders), r.folders()) << "Downloads doesn't exist, so it isn't offered";
  ASSERT_EQ(router.asked[0].agents.size(), 1u);
  EXPECT_EQ(router.asked[0].agents[0].name, "cody");

  // The folder the person looks at comes first; one that doesn't exist is dropped.
  fs::create_directories(r.home() / "here");
  // The trailing slash is dropped: "here/" is offered as "here", with "this" as its reason. Each
  // call to route_task adds one record to asked, so this one is at index 1 and the next at index
  // 2.
  router::route_task(r.service, router, "x", (r.home() / "here/").string());
  EXPECT_EQ(router.asked[1].folders.front(), (router::Folder{(r.home() / "here").string(), "this"}));
  router::route_task(r.service, router, "x", (r.home() / "gone").string());
  EXPECT_EQ(Json(router.asked[2].folders), r.folders());
}

// The manual form is filled from the request's own words: "Use Grok on the shop" gives the kind
// grok, whatever the case of the letters, and the folder code/shop by its last part. Only the note
// depends on why there was no answer, and several reasons share one sentence.
TEST(TaskRoute, EveryUnansweredKindGivesTheManualFormAndItsNote) {
  Routing r;
  const struct {
    ai::Unanswered why;
    const char* note;
  } cases[] = {
      {ai::Unanswered::Off, "Vorn sends nothing to a model, so pick the folder."},
      {ai::Unanswered::TooMany, "Vorn's AI isn't answering just now, so pick the folder."},
      {ai::Unanswered::Offline, "Vorn's AI isn't answering just now, so pick the folder."},
      {ai::Unanswered::TimedOut, "Vorn's AI isn't answering just now, so pick the folder."},
      {ai::Unanswered::Down, "Vorn's AI isn't answering just now, so pick the folder."},
      {ai::Unanswered::Unreadable, "The folder couldn't be picked for you this time. Pick it."},
      {ai::Unanswered::Refused, "The folder couldn't be picked for you this time. Pick it."},
      {ai::Unanswered::NoService, "Pick the folder for this task."},
      {ai::Unanswered::DailyShare,
       "This Mac has used today's share of Vorn's AI, so pick the folder. It's back tomorrow."},
      {ai::Unanswered::BetaFull,
       "Vorn's AI has reached today's limit for everyone in the beta, so pick the folder. It's back tomorrow."},
  };
  for (const auto& c : cases) {
    // A new router for each case, so no answer carries over from the case before.
    Scripted router;
    router.answer = std::unexpected(c.why);
    EXPECT_EQ(router::route_task(r.service, router, "Use Grok on the shop", std::nullopt),
              (Json{{"mode", "manual"},
                    {"folder", (r.home() / "code/shop").string()},
                    {"agent_kind", "grok"},
                    {"folders", r.folders()},
                    {"note", c.note}}))
        << ai::name(c.why);
  }
  Scripted router;
  // This text names neither a folder nor an agent, so the folder stays null for the person to fill
  // in and the kind falls back to claude. The object is const, so reading a key that isn't there
  // would be undefined; the folder key must be present even when it holds null.
  const Json manual = router::route_task(r.service, router, "write a poem", std::nullopt);
  EXPECT_EQ(manual["folder"], nullptr);
  EXPECT_EQ(manual["agent_kind"], "claude");
}

// Through the request and the AI stand-in: whatever the service answers
// that can't be used, the person picks.
TEST(TaskRoute, BadAnswersOfTheAiServiceGiveTheManualForm) {
  ai_test::Standin standin;
  Routing r;
  ai_test::UsingUrl url(standin.url());
  // The credentials belong to the process and not to the service, so the test takes them away
  // again at its end.
  ai::use_credentials(std::make_shared<ai_test::Counted>(ai_test::kToken), standin.cert());
  const std::string shop = (r.home() / "code/shop").string();
  const std::string unreadable = "The folder couldn't be picked for you this time. Pick it.";
  // A 200 alone isn't enough: the folder must be one that was offered, the kind must be known and
  // the reason must be there. Of the failing statuses, 404 counts as an unreadable answer and 500
  // as a service that is down, while 429 with "daily_limit" in its body gets the note about
  // today's share.
  const struct {
    unsigned status;
    std::string body;
    std::string note;
  } cases[] = {
      {200, R"({"folder":"/etc","agent_kind":"codex","reason":"?"})", unreadable},             // never offered
      {200, R"({"folder":")" + shop + R"(","agent_kind":"emacs","reason":"?"})", unreadable},  // no such kind
      {200, R"({"folder":")" + shop + R"(","agent_kind":"codex"})", unreadable},               // no reason
      {200, R"(["not", "an", "object"])", unreadable},
      {200, "not json at all", unreadable},
      {404, "{}", unreadable},
      {500, "{}", "Vorn's AI isn't answering just now, so pick the folder."},
      {429, R"({"error":"daily_limit"})",
       "This Mac has used today's share of Vorn's AI, so pick the folder. It's back tomorrow."},
  };
  for (const auto& c : cases) {
    standin.script("/v1/folder", c.status, c.body);
    // The text names both codex and the shop, so the filled-in form is the same in every case and
    // only the note differs. In the first case this also shows that the "/etc" from the answer
    // isn't used.
    EXPECT_EQ(
        r.route("ask codex to fix the shop"),
        (Json{
            {"mode", "manual"}, {"folder", shop}, {"agent_kind", "codex"}, {"folders", r.folders()}, {"note", c.note}}))
        << c.body;
  }
  // The same setup with a usable answer gives the mode "model", so the manual forms above come
  // from the bad answers and not from a connection that never worked.
  standin.script("/v1/folder", 200, R"({"folder":")" + shop + R"(","agent_kind":"vibe","reason":"its repo"})");
  EXPECT_EQ(r.route("fix the cart")["mode"], "model");
  ai::use_credentials(nullptr, std::nullopt);
}

// The AI service is fully set up and reachable here, so an empty list of requests can only come
// from the setting. Both "task.route" and "router.preview" have to respect it.
TEST(TaskRoute, NothingIsSentWhileSendingToAModelIsOff) {
  ai_test::Standin standin;
  Routing r;
  ai_test::UsingUrl url(standin.url());
  ai::use_credentials(std::make_shared<ai_test::Counted>(ai_test::kToken), standin.cert());
  r.never_send_to_model(true);
  EXPECT_EQ(r.route("fix the shop")["note"], "Vorn sends nothing to a model, so pick the folder.");
  auto preview = r.service.dispatch("router.preview", {{"text", "fix the shop"}});
  ASSERT_TRUE(preview);
  EXPECT_EQ((*preview)["mode"], "manual");
  EXPECT_EQ(standin.requests(), Json::array()) << "not a single request reached the AI service";
  ai::use_credentials(nullptr, std::nullopt);
}

// "this" and "dropped" may be left out, but when they are given their type is still checked. The
// message names the value that was found and the type that was expected.
TEST(TaskRoute, BadParamsGiveTheDecodersSentence) {
  Routing r;
  const struct {
    const char* method;
    Json params;
    const char* message;
  } cases[] = {
      {"task.route", Json::object(), "missing field `text`"},
      {"task.route", {{"text", 7}}, "invalid type: integer `7`, expected a string"},
      {"task.route", {{"text", "x"}, {"this", true}}, "invalid type: boolean `true`, expected a string"},
      {"task.plan", {{"front", "/tmp"}}, "missing field `text`"},
      {"task.plan", {{"text", "x"}, {"dropped", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    auto got = r.service.dispatch(c.method, c.params);
    ASSERT_FALSE(got) << c.method << " " << c.params;
    EXPECT_EQ(got.error(), (service::Failure{"bad_params", c.message})) << c.method << " " << c.params;
  }
}

}  // namespace
