// The small views of an agent: its state word and disposition, the words
// of the task it runs, the lists of launches and moves, and the agents
// offered to the router.
#include <gtest/gtest.h>

#include "support/inbox_fixture.h"
#include "vorn/launch.h"
#include "router_ask/routing.h"
#include "service/service.h"
#include "agent_view/agent_view.h"

namespace {

using namespace inbox_fixture;
using panex::AgentState;
using panex::Origin;

// An inbox holding one agent, as the watcher would have read it.
struct One : Fixture {
  One(std::string kind, AgentState state, std::optional<question::Question> q = std::nullopt) {
    in.upsert(Origin::Vorn, agent("%1", "ada", state, std::move(kind)), std::move(q));
  }
  // Looks the entry up anew at each call, so it shows the agent as the latest upsert left it.
  const inbox::Entry& ada() const { return at("ada"); }
};

// A question on screen outranks the listed state: a working agent that asks is blocked. Of the
// working agents only codex gives `confirm`, the other kinds `queue`; idle, done and unknown all
// give `now`.
TEST(ServiceState, WordAndDispositionByStateAndKind) {
  struct Case {
    const char* kind;
    AgentState state;
    bool asking;
    const char* word;
    const char* disposition;
  } cases[] = {
      {"claude", AgentState::Blocked, false, "blocked", "blocked"},
      {"claude", AgentState::Working, true, "blocked", "blocked"},
      {"codex", AgentState::Working, false, "working", "confirm"},
      {"claude", AgentState::Working, false, "working", "queue"},
      {"opencode", AgentState::Working, false, "working", "queue"},
      {"vibe", AgentState::Working, false, "working", "queue"},
      {"grok", AgentState::Working, false, "working", "queue"},
      {"codex", AgentState::Idle, false, "idle", "now"},
      {"claude", AgentState::Done, false, "done", "now"},
      {"grok", AgentState::Unknown, false, "unknown", "now"},
  };
  for (const auto& c : cases) {
    // A fresh inbox for each row, so no question or state carries over to the next.
    One f(c.kind, c.state, c.asking ? std::optional(asking()) : std::nullopt);
    EXPECT_EQ(agent_view::state_word(f.ada()), c.word) << c.kind << " " << json::word(c.state);
    EXPECT_EQ(agent_view::disposition(f.ada()), c.disposition) << c.kind << " " << json::word(c.state);
  }
}

TEST(ServiceState, AQuestionAnAllowanceWillAnswerDoesNotBlock) {
  One f("claude", AgentState::Working, asking());
  auto made = f.in.allow("ada", f.question("ada").id);
  ASSERT_TRUE(made);
  // The allowance was made while the question was on screen: it is paused
  // on it, so the question still waits for the person.
  EXPECT_EQ(agent_view::state_word(f.ada()), "blocked");

  // Asked again later, the allowance covers it and will answer it.
  f.in.upsert(Origin::Vorn, agent("%1", "ada"), std::nullopt);
  // The reading just before this one had no question, which is what makes this one count as asked
  // again.
  f.in.upsert(Origin::Vorn, agent("%1", "ada"), asking());
  EXPECT_EQ(agent_view::state_word(f.ada()), "working");
  EXPECT_EQ(agent_view::disposition(f.ada()), "queue");
  // While the allowance covers the question, the words follow the listed state alone, here idle
  // instead of working.
  f.in.upsert(Origin::Vorn, agent("%1", "ada", AgentState::Idle), asking());
  EXPECT_EQ(agent_view::state_word(f.ada()), "idle");
  EXPECT_EQ(agent_view::disposition(f.ada()), "now");

  // Once the allowance answered it and it stayed, it blocks again.
  f.in.note_rated(f.question("ada").id);
  // The question has been noted as rated just above, and exactly one allowed answer is then due.
  auto due = f.in.due_allowed();
  ASSERT_EQ(due.size(), 1u);
  f.in.note_allowed(due[0], false);
  EXPECT_EQ(agent_view::state_word(f.ada()), "blocked");
  EXPECT_EQ(agent_view::disposition(f.ada()), "blocked");
}

TEST(ServiceState, TaskWordsOfTheNewestTaskOnTheTarget) {
  std::vector<task::Task> tasks = {
      {.id = "t100-1", .agent = "ada", .prompt = "the first request"},
      {.id = "t200-2", .agent = "bob", .prompt = "bob's request"},
      {.id = "t300-3", .agent = "ada", .prompt = "\n  \n  fix   the\tlogin page  \nand the rest"},
  };
  // Takes the first line that isn't blank, trims it and turns each run of spaces or tabs into one
  // space. The two blank lines at the start and `and the rest` are left out.
  auto words = agent_view::task_words("ada", tasks);
  ASSERT_TRUE(words);
  EXPECT_EQ(words->text, "fix the login page");
  // The time comes from the id: t300-3 is 300 seconds, so 300000 ms.
  EXPECT_EQ(words->at, 300000u);
  EXPECT_FALSE(agent_view::task_words("cy", tasks));
  // The newest task on the target has no words: none, not an older task's.
  tasks.push_back({.id = "t400-4", .agent = "ada", .prompt = " \n\t"});
  EXPECT_FALSE(agent_view::task_words("ada", tasks));

  // The line is 211 characters long: 198, then a space and a word of 12. Shortened, it keeps
  // neither the space nor a piece of that word before the ellipsis.
  const std::string long_line = std::string(198, 'a') + " bb" + std::string(10, 'c');
  tasks.push_back({.id = "t500-5", .agent = "ada", .prompt = long_line});
  EXPECT_EQ(agent_view::task_words("ada", tasks)->text, std::string(198, 'a') + "\u2026");
}

// The digits between the `t` and the first dash, or the end, are seconds and are multiplied by
// 1000: t7 gives 7000. A plus sign is accepted, but `t-5-1` has nothing before its first dash, so
// it gives none and not a negative time. Zero is a valid time. The last id holds 2 to the power of
// 64, one more than 64 bits can hold, and must give none instead of wrapping round.
TEST(ServiceState, StartTimeFromTheTaskId) {
  struct Case {
    const char* id;
    std::optional<std::uint64_t> ms;
  } cases[] = {
      {"t1704067200-1", 1704067200000u},
      {"t7", 7000u},
      {"t+5-2", 5000u},
      {"t0-1", 0u},
      {"x100-1", std::nullopt},
      {"t-1", std::nullopt},
      {"t+-1", std::nullopt},
      {"t12a-1", std::nullopt},
      {"t-5-1", std::nullopt},
      {"t18446744073709551616-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(agent_view::started_ms(c.id), c.ms) << c.id;
}

TEST(ServiceState, LaunchesAndMovesKeepOneRecordPerNameLatestLast) {
  vorn::Launches launches;
  vorn::set_launch(launches, {"ada", "/src/app", vorn::LaunchState::starting, std::nullopt});
  vorn::set_launch(launches, {"bob", std::nullopt, vorn::LaunchState::starting, std::nullopt});
  vorn::set_launch(launches, {"ada", "/src/app", vorn::LaunchState::failed, "It didn't start."});
  // Ada's second record replaces her first and goes to the end, after bob. Compared as JSON, this
  // also pins the state words and that a missing folder or message is written as null.
  EXPECT_EQ(nlohmann::json(launches), nlohmann::json::parse(R"([
      {"name": "bob", "directory": null, "state": "starting", "message": null},
      {"name": "ada", "directory": "/src/app", "state": "failed", "message": "It didn't start."}])"));

  // Moves follow the same rule: ada's `waiting` is gone and her `moved` stands last.
  vorn::Moves moves;
  vorn::set_move(moves, "ada", vorn::MoveState::waiting, std::nullopt);
  vorn::set_move(moves, "bob", vorn::MoveState::moving, std::nullopt);
  vorn::set_move(moves, "ada", vorn::MoveState::moved, std::nullopt);
  EXPECT_EQ(nlohmann::json(moves), nlohmann::json::parse(R"([
      {"name": "bob", "state": "moving", "message": null},
      {"name": "ada", "state": "moved", "message": null}])"));
}

TEST(ServiceState, AgentViewsLeaveOutAgentsOutsideThePaneServers) {
  clocks::Manual clock;
  auto in = locks::shared<inbox::Inbox>("inbox lock", clock, rules());
  // Far belongs to no pane server and must not reach the router. Bob has no folder, and ada is
  // listed idle but has a question up.
  in->with([](inbox::Inbox& i) {
    i.upsert(Origin::Elsewhere, agent("p9", "far"), std::nullopt);
    i.upsert(Origin::Vorn, agent("%2", "bob", AgentState::Working, "codex", std::nullopt), std::nullopt);
    i.upsert(Origin::Yours, agent("%1", "ada", AgentState::Idle), asking());
  });
  service::Service s(in, {}, locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                     std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"), clock);
  const std::vector<router::AgentView> views = router::agent_views(s);
  // Ada comes first though she was added last, and her question makes her blocked. Bob's missing
  // folder becomes an empty string, not null.
  EXPECT_EQ(views, (std::vector<router::AgentView>{
                       {.name = "ada", .kind = "claude", .cwd = "/src/app", .state = "blocked"},
                       {.name = "bob", .kind = "codex", .cwd = "", .state = "working"},
                   }));
  // A title that isn't set is left out of the JSON, unlike the nulls in the launches and moves.
  EXPECT_FALSE(nlohmann::json(views[1]).contains("title"));
}

}  // namespace
