// The app's poll view and the requests that allow questions: a standing
// allowance that answers the question in front of it, and batches of
// waiting reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "base/env/env.h"
#include "base/json/write.h"
#include "describing/describing.h"
#include "describing/described.h"
#include "support/service_answer_fixture.h"

namespace {

using namespace service_test;
namespace fs = std::filesystem;

// Claude Code asking to run a command that only reads.
std::string reading(const std::string& file) {
  // The text to swap spans two lines of the recording, so it has to match the screen's border
  // characters and indent exactly. Everything around it stays a real prompt; only the command
  // changes, to `cat` and the file.
  return replaced(screen("claude/numbered_bash.txt"), "   │ rm -rf build &&\n   │ npm test", "   │ cat " + file);
}

// A target that isn't listed gives a JSON null. Subscripting that temporary gives null again, so a
// comparison with a string fails as an expectation and the test goes on.
nlohmann::json entry_in(const nlohmann::json& list, const std::string& target) {
  for (const auto& e : list["entries"])
    if (e["target"] == target) return e;
  return nullptr;
}

TEST(ServicePoll, EveryKeyOfTheView) {
  Served s;
  s.shows("ada", screen("claude/numbered_bash.txt"));
  s.inbox->with([](inbox::Inbox& in) {
    in.upsert(Origin::Vorn, inbox_fixture::agent("%2", "bob", AgentState::Idle), std::nullopt);
  });
  // The launch is given only a name and a directory; the view below fills in the state "starting"
  // and a null message. The move has no message either and shows null the same way.
  s.service.launches().with([](vorn::Launches& l) { vorn::set_launch(l, {"cy", "/src", {}, {}}); });
  s.service.moves().with([](vorn::Moves& m) { vorn::set_move(m, "bob", vorn::MoveState::moving, {}); });

  // Kept const so that no subscript below can add a missing key and change the count taken of the
  // keys.
  const nlohmann::json view = service::inbox_list(s.service, nullptr);
  EXPECT_EQ(view["waiting"], 1);
  ASSERT_EQ(view["entries"].size(), 2u);
  EXPECT_EQ(view["entries"][0]["target"], "ada");  // the one needing the person comes first
  EXPECT_EQ(view["entries"][0]["needs_you"], true);
  EXPECT_EQ(view["entries"][0]["label"], "Needs you");
  EXPECT_EQ(view["entries"][0]["question"]["id"], s.question_id("ada"));
  // The recorded command covers two screen lines, `rm -rf build &&` and `npm test`; the view gives
  // them as one string joined by a single space.
  EXPECT_EQ(view["entries"][0]["can_allow"],
            nlohmann::json({{"what", "command"}, {"words", "rm -rf build && npm test"}}));
  EXPECT_EQ(view["entries"][1]["label"], "Idle");
  EXPECT_FALSE(view["entries"][1].contains("can_allow"));
  EXPECT_EQ(view["launches"],
            nlohmann::json::parse(R"([{"name":"cy","directory":"/src","state":"starting","message":null}])"));
  EXPECT_EQ(view["moves"], nlohmann::json::parse(R"([{"name":"bob","state":"moving","message":null}])"));
  EXPECT_EQ(view["setup"]["state"], "working");
  EXPECT_EQ(view["talk_waiting"], 0);
  EXPECT_EQ(view["talk_changes"], nlohmann::json::array());
  EXPECT_EQ(view["talk"], nlohmann::json({{"waiting", nlohmann::json::array()}, {"threads", nlohmann::json::array()}}));
  EXPECT_EQ(view["home"], env::process().get("HOME").value_or(""));
  EXPECT_EQ(view["overlaps"], nlohmann::json::array());
  EXPECT_EQ(view["reads"], nlohmann::json::array());
  // Each of the eleven keys has an expectation above. A new key fails here until it gets one of
  // its own and the count is raised.
  EXPECT_EQ(view.size(), 11u);

  // Static because `s` was declared first and is destroyed last: a plain local made here would be
  // gone before the service that was told to use it.
  static const env::Fixed no_home;
  s.service.use_env(no_home);
  EXPECT_EQ(service::inbox_list(s.service, {{"app_notifies", true}})["home"], nullptr);
}

// The view as the door writes it is its value written compact in byte
// order, each entry as its description says at that moment: also while the
// entries made for the last listing are reused and the clock moves on, and
// remade once the inbox changes.
TEST(ServicePoll, TheWrittenViewIsEachEntrysDescriptionNow) {
  Served s;
  s.shows("ada", screen("claude/numbered_bash.txt"));
  s.inbox->with([](inbox::Inbox& in) {
    in.upsert(Origin::Vorn, inbox_fixture::agent("%2", "bob", AgentState::Working), std::nullopt);
    // Quotes and a letter outside ASCII in the name make the written view prove its string
    // escaping too, not only its layout.
    in.upsert(Origin::Vorn, inbox_fixture::agent("%3", "cy \"quoted\" \u00e9", AgentState::Idle), std::nullopt);
    in.upsert(Origin::Elsewhere, inbox_fixture::agent("%4", "dee", AgentState::Done), std::nullopt);
  });
  s.service.kept().keep();  // marked as running: the listings describe from this refresh only
  describing::refresh_kept(s.service);

  // Takes the view as text, then builds the expected entries straight from the inbox and the kept
  // facts. Both sides can agree on the waiting times because the fixture's clock moves when the
  // test advances it.
  const auto written_as_described = [&] {
    const std::string wire = service::inbox_list_wire(s.service, nullptr);
    const auto view = nlohmann::json::parse(wire);
    // Parsing and writing again gives sorted keys and no spare spaces, so a key out of order or a
    // stray blank in the first text shows up as a difference.
    EXPECT_EQ(json::wire(view), wire);
    // The listing and its waiting times are taken under one lock, so `waited[i]` belongs to
    // `entries[i]`.
    const auto [listing, waited] = s.inbox->with([](inbox::Inbox& in) {
      auto shown = in.listing();
      return std::pair(shown, in.waited(*shown));
    });
    const auto found = s.service.kept().found();
    // An ASSERT can't be used in a lambda that returns a value. The loop is therefore bounded by
    // both sizes, and a mismatch is reported without reading past the shorter list.
    EXPECT_EQ(view["entries"].size(), listing->entries.size());
    for (std::size_t i = 0; i < listing->entries.size() && i < view["entries"].size(); ++i)
      EXPECT_EQ(view["entries"][i], describing::described(s.service, listing->entries[i], waited[i],
                                                          parts::facts_of(*found, listing->entries[i])))
          << listing->entries[i].target;
    return view;
  };
  const auto first = written_as_described();
  s.clock.advance(std::chrono::minutes(11));
  const auto later = written_as_described();
  EXPECT_EQ(later["entries"][0]["target"], "ada");
  // Nothing but the clock changed, so the wait grows by exactly 11 × 60,000 = 660,000 ms. An entry
  // reused with its old waiting time would show a difference of 0.
  EXPECT_EQ(later["entries"][0]["waited_ms"].get<std::uint64_t>(),
            first["entries"][0]["waited_ms"].get<std::uint64_t>() + 11 * 60'000);

  s.inbox->with([](inbox::Inbox& in) {
    in.upsert(Origin::Vorn, inbox_fixture::agent("%5", "eve", AgentState::Idle), std::nullopt);
  });
  // ada, bob, cy and dee from before, and eve, who was added after the entries had been made for
  // reuse.
  EXPECT_EQ(written_as_described()["entries"].size(), 5u);
}

TEST(ServicePoll, ACoveredQuestionShowsAsWorkAndTheLatestAutomaticAnswerForAMinute) {
  Served s;
  const std::string bash = screen("claude/numbered_bash.txt");
  s.shows("ada", bash);
  // The scripted screens in the order they are met: the question still up when the answer is
  // checked, then idle once the key has gone in.
  s.screens({bash, kIdle});
  ASSERT_TRUE(service::allow_add(s.service, {"ada", s.question_id("ada"), Source::mac}));

  // Asked again, the allowance covers it.
  s.shows("ada", bash);
  // Only the view hides the covered question. The inbox keeps it, which is why the step below can
  // still read its id from the entry.
  nlohmann::json ada = entry_in(service::inbox_list(s.service, nullptr), "ada");
  EXPECT_EQ(ada["question"], nullptr);
  EXPECT_EQ(ada["reported"], "working");
  EXPECT_EQ(ada["label"], "Working");
  EXPECT_EQ(ada["needs_you"], false);

  // The question is noted as rated first, then the first answer that is due is noted as given.
  // `at(0)` throws if nothing is due, so the test can't carry on with an answer that doesn't
  // exist.
  s.inbox->with([](inbox::Inbox& in) {
    in.note_rated(in.find("ada")->question->id);
    in.note_allowed(in.due_allowed().at(0), true);
  });
  EXPECT_EQ(entry_in(service::inbox_list(s.service, nullptr), "ada")["allowed"]["words"], "rm -rf build && npm test");
  // Exactly 60 seconds is already too late: the automatic answer shows for less than a full
  // minute, with the end not included.
  s.clock.advance(std::chrono::seconds(60));
  EXPECT_FALSE(entry_in(service::inbox_list(s.service, nullptr), "ada").contains("allowed"));
}

TEST(ServicePoll, ReadsAreOfferedTogetherOnlyWhenTwoWait) {
  Served s;
  s.shows("ada", reading("README.md"));
  // A single waiting read gives an empty list, not a list of one. When bob's read joins it, both
  // appear, ada's included.
  EXPECT_EQ(service::inbox_list(s.service, nullptr)["reads"], nlohmann::json::array());
  s.shows("bob", reading("NOTES.md"), "claude", Origin::Yours, "%2");
  const nlohmann::json reads = service::inbox_list(s.service, nullptr)["reads"];
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0]["command"], "cat README.md");
  EXPECT_EQ(reads[1]["target"], "bob");
}

// A tool's request known by its prompt alone names nothing an allowance
// could hold to: refused in words the app shows, with nothing typed.
TEST(ServicePoll, AnAllowanceOfARequestKnownByItsPromptAloneIsRefused) {
  Served s;
  question::Question bare = inbox_fixture::asking();
  // Without command and subject only the prompt is left. The low risk set below keeps the rating
  // from being a reason for the refusal.
  bare.command.reset();
  bare.subject.reset();
  bare.risk = inbox_fixture::rated(risk::RiskLevel::low);
  s.inbox->with([&](inbox::Inbox& in) { in.upsert(Origin::Vorn, inbox_fixture::agent("%2", "bo"), bare); });
  const auto refused = service::allow_add(s.service, {"bo", s.question_id("bo"), Source::mac});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "prompt_only");
  EXPECT_EQ(refused.error().message,
            "This question doesn't say what it would do, so there's nothing to allow. Answer it yourself.");
  EXPECT_TRUE(s.entry("bo").allowances.empty());
  EXPECT_TRUE(s.keys().empty());
}

// Four questions, one for each way it can go: far runs outside Vorn, ada still waits, bob's screen
// has changed since, and cy's command isn't a read. One that can't be answered doesn't hold up the
// others.
TEST(ServicePoll, AllowsTheReadsThatStillWait) {
  Served s;
  s.shows("ada", reading("README.md"));
  s.shows("bob", reading("NOTES.md"), "claude", Origin::Yours, "%2");
  s.shows("far", reading("x"), "claude", Origin::Elsewhere, "%3");
  s.shows("cy", screen("claude/numbered_bash.txt"), "claude", Origin::Yours, "%4");
  s.screens({reading("README.md"), kIdle}, "ada", "%1");
  // The inbox still holds bob's read here; only the screen behind it shows another question. That
  // makes it "stale" and not "not_a_read".
  s.screens({screen("claude/numbered_edit.txt")}, "bob", "%2");  // bob moved on
  auto done = service::allow_reads(s.service, {{{"far", s.question_id("far")},
                                                {"ada", s.question_id("ada")},
                                                {"bob", s.question_id("bob")},
                                                {"cy", s.question_id("cy")}},
                                               Source::mac});
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["sent"], nlohmann::json({"ada"}));
  // The refusals keep the order of the request with ada left out: asked as far, ada, bob, cy, they
  // come back as far, bob, cy.
  const nlohmann::json& not_sent = (*done)["not_sent"];
  ASSERT_EQ(not_sent.size(), 3u) << not_sent.dump();
  EXPECT_EQ(not_sent[0], nlohmann::json({{"target", "far"},
                                         {"code", "not_a_read"},
                                         {"message", "far isn't waiting on that read any more. Nothing was sent."}}));
  EXPECT_EQ(not_sent[1]["code"], "stale");
  EXPECT_EQ(not_sent[2]["code"], "not_a_read");  // cy's command changes files
  EXPECT_EQ(s.keys(), (Calls{{"ada", "1"}}));

  // An empty list fails the whole request, unlike a read that can't be sent, which is reported in
  // `not_sent` of a successful reply.
  EXPECT_EQ(service::allow_reads(s.service, {{}, Source::mac}).error(),
            (service::Failure{"bad_params", "Name the reads to allow."}));
  // The id "x" matches no question, yet the reply is about the phone: where the request comes from
  // is judged before the reads it names.
  EXPECT_EQ(service::allow_reads(s.service, {{{"ada", "x"}}, Source::phone}).error(),
            service::not_from_phone("Allow the reads on your Mac."));
}

// One request does two things: it records the allowance and answers the question now on the
// screen. Option 1 there is Yes, which fits both the label in the reply and the key typed.
TEST(ServicePoll, AllowingAnswersTheQuestionInFront) {
  Served s;
  const std::string bash = screen("claude/numbered_bash.txt");
  s.shows("ada", bash);
  s.screens({bash, kIdle});
  auto made = service::allow_add(s.service, {"ada", s.question_id("ada"), Source::mac});
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ((*made)["sent"], 1);
  EXPECT_EQ((*made)["label"], "Yes");
  EXPECT_EQ((*made)["allowance"]["words"], "rm -rf build && npm test");
  EXPECT_EQ(s.keys(), (Calls{{"ada", "1"}}));
  EXPECT_EQ(s.entry("ada").allowances.size(), 1u);

  // Again the id is wrong and the source decides, so a phone learns nothing about whether the
  // question still stands.
  EXPECT_EQ(service::allow_add(s.service, {"ada", "x", Source::phone}).error(),
            service::not_from_phone("Allow this for the session on your Mac."));
}

// The three ways of answering a read tell the same, whether the agent
// takes the key at once or only after the answer stopped following it:
// the key went, once.
TEST(ServicePoll, AnswersAllowancesAndReadsAgreeOnWhatWasSent) {
  enum class Way { answer, allow, reads };
  // Six runs, each with its own fixture, because keys, claims and allowances from one run would
  // count in the next. A trace such as "1 taken late" means the allowance with the slow agent.
  for (const Way way : {Way::answer, Way::allow, Way::reads})
    for (const bool takes : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(way)) + (takes ? " taken" : " taken late"));
      Served s;
      s.shows("ada", reading("README.md"));
      // With a second screen the agent goes idle after the key. With only one, the question is
      // still up however often the screen is read.
      s.screens(takes ? std::vector{reading("README.md"), kIdle} : std::vector{reading("README.md")});
      const std::string id = s.question_id("ada");
      bool sent = false;
      switch (way) {
        case Way::answer:
          sent = service::answer(s.service, "ada", id, 1, std::nullopt, Source::mac).has_value();
          break;
        case Way::allow: {
          auto made = service::allow_add(s.service, {"ada", id, Source::mac});
          sent = made && (*made)["sent"] == 1;
          break;
        }
        case Way::reads: {
          auto done = service::allow_reads(s.service, {{{"ada", id}}, Source::mac});
          sent = done && (*done)["sent"] == nlohmann::json({"ada"}) && (*done)["not_sent"].empty();
          break;
        }
      }
      EXPECT_TRUE(sent);
      EXPECT_EQ(s.keys(), (Calls{{"ada", "1"}}));
      // The claim still names the question after the answer, in the slow case too, where the
      // screen alone would suggest that nothing had been sent.
      EXPECT_EQ(s.entry("ada").claim, id);
    }
}

TEST(ServicePoll, AFailedFirstAnswerTakesBackOnlyANewAllowance) {
  Served s;
  const std::string bash = screen("claude/numbered_bash.txt");
  s.shows("ada", bash);
  // The only scripted screen shows an edit while the request names the command's question, so the
  // answer ends as "stale" before a key is typed.
  s.screens({screen("claude/numbered_edit.txt")});  // the screen moved on
  EXPECT_EQ(service::allow_add(s.service, {"ada", s.question_id("ada"), Source::mac}).error().code, "stale");
  EXPECT_TRUE(s.entry("ada").allowances.empty());
  EXPECT_TRUE(s.keys().empty());

  // An allowance made before stays when a later answer with it fails.
  // The first answer moves the cursor (it went in); every key after it fails.
  Served t;
  // The failure depends on a file in the fake's folder and isn't in force from the start;
  // otherwise the first allowance couldn't be made at all.
  t.fake.on("send-keys").while_file(t.fake.dir() / "turn-ada-1").fails(1, "gone");
  t.shows("ada", bash);
  // The same question with the cursor taken from option 1 and put on option 3. The inner
  // replacement has to clear the old cursor, or the screen would show two.
  t.screens({bash, replaced(replaced(bash, " ❯ 1. Yes", "   1. Yes"), "   3. No,", " ❯ 3. No,")});
  ASSERT_TRUE(service::allow_add(t.service, {"ada", t.question_id("ada"), Source::mac}));
  // ada goes idle in between, so the same screen comes up as a later asking of the same command.
  t.shows("ada", kIdle);
  t.shows("ada", bash);
  EXPECT_EQ(service::allow_add(t.service, {"ada", t.question_id("ada"), Source::mac}).error().code, "panex_failed");
  // One, not two: allowing the same command again adds no second allowance. And not zero: the
  // failed key doesn't remove the one that stood before.
  EXPECT_EQ(t.entry("ada").allowances.size(), 1u);
}

TEST(ServicePoll, RefusalsOfAnAllowance) {
  Served s;
  s.shows("ada", screen("claude/form_ticks.txt"));
  EXPECT_EQ(service::allow_add(s.service, {"ada", s.question_id("ada"), Source::mac}).error(),
            (service::Failure{"not_a_request", "There's nothing to allow in this question. Answer it as usual."}));
  // The question in front is still the form, which can't be allowed, but the wrong id is what gets
  // reported: the id is compared before the kind of question is looked at.
  EXPECT_EQ(service::allow_add(s.service, {"ada", "old", Source::mac}).error().code, "stale");
  s.shows("far", screen("claude/numbered_bash.txt"), "claude", Origin::Elsewhere, "%9");
  EXPECT_EQ(service::allow_add(s.service, {"far", s.question_id("far"), Source::mac}).error(),
            (service::Failure{"elsewhere", "This agent runs outside Vorn, so Vorn can't answer it by itself."}));
  // Stronger than finding no keys: these refusals made no call to the fake at all, not even to
  // read a screen.
  EXPECT_TRUE(s.fake.calls().empty());
}

// An agent may leave a FIFO or a link to /dev/zero where its conversation
// and its folder's git head are read: every one of many calls at once
// still answers, with the rest of the view.
TEST(ServicePoll, AnswersEveryCallWhatEverAnAgentLeavesInItsFolders) {
  Served s;
  const fs::path home = s.fake.dir();
  const fs::path claude = home / "claude";
  static env::Fixed config(env::process());  // outlives the service
  config.set("CLAUDE_CONFIG_DIR", claude.string());
  s.service.use_env(config);
  s.fake.on("process-info")
      .says(R"({"result":{"process_info":{"foreground_processes":[{"pid":999999,"name":"claude",)"
            R"("argv":["/usr/bin/claude"]}]}}})");
  // The chain that leads to the conversation: process 999999 names this file, its session "abc"
  // and folder "/w" then lead to `projects/-w/abc.jsonl`. If a link breaks, the FIFO below is
  // never reached and the test proves nothing about it.
  panex_test::write_file(claude / "sessions" / "999999.json", R"({"sessionId":"abc","cwd":"/w"})");
  fs::create_directories(claude / "projects" / "-w");
  // Nobody opens the writing end, so a plain blocking open for reading would wait here forever.
  ASSERT_EQ(::mkfifo((claude / "projects" / "-w" / "abc.jsonl").c_str(), 0600), 0);
  fs::create_directories(home / "fifo" / ".git");
  ASSERT_EQ(::mkfifo((home / "fifo" / ".git" / "HEAD").c_str(), 0600), 0);
  fs::create_directories(home / "zero" / ".git");
  // /dev/zero has no end and no line break, so reading it whole or up to the first newline would
  // never finish.
  fs::create_symlink("/dev/zero", home / "zero" / ".git" / "HEAD");
  s.inbox->with([&](inbox::Inbox& in) {
    in.upsert(Origin::Yours, inbox_fixture::agent("%1", "ada", AgentState::Working, "claude", (home / "fifo").string()),
              std::nullopt);
    in.upsert(Origin::Yours, inbox_fixture::agent("%2", "bob", AgentState::Working, "claude", (home / "zero").string()),
              std::nullopt);
  });

  constexpr int kClients = 50;
  // Sized before the threads start: each writes only its own element and nothing reallocates, so
  // no lock is needed.
  std::vector<nlohmann::json> views(kClients);
  {
    // A jthread joins when destroyed, so the end of this block waits for all the calls before the
    // views are read. A call that hangs would hang the test here.
    std::vector<std::jthread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] { views[i] = service::inbox_list(s.service, nullptr); });
  }
  for (const nlohmann::json& view : views) {
    ASSERT_EQ(view["entries"].size(), 2u);
    for (const auto& entry : view["entries"]) {
      // A head that can't be read costs only the branch. The project still comes from the last
      // part of the folder's path.
      EXPECT_EQ(entry["branch"], nullptr) << entry["target"];
      EXPECT_EQ(entry["project"], entry["target"] == "ada" ? "fifo" : "zero");
    }
  }
}

}  // namespace
