// The pane watcher on its own thread against the real pane-server stand-in
// with fixture agents: questions arriving with their events, agents coming
// and going, and the pane server going down and coming back.
#include <gtest/gtest.h>

#include "panex/server.h"
#include "answering/answering.h"
#include "service/allow_requests.h"
#include "service/inbox_list.h"
#include "service/service.h"
#include "support/watcher_panes.h"

namespace {

using namespace std::chrono_literals;
using watcher_test::eventually;

TEST(WatcherEvents, AQuestionArrivesWithTheEventThatAnnouncesIt) {
  watcher_test::Panes panes;
  watcher_test::Napping nap;
  panes.start("ann", "claude", panes.workspace());
  // No quiet sweep within the test: only an event can bring the question in.
  watcher_test::Running watching(panes, 10min, nap);
  ASSERT_TRUE(eventually([&] { return watching.entry("ann").has_value(); }));
  EXPECT_FALSE(watching.entry("ann")->question);

  panes.prompt("ann", "clean up");
  ASSERT_TRUE(eventually([&] { return watching.entry("ann")->question.has_value(); }));
  auto asked = *watching.entry("ann");
  EXPECT_EQ(asked.question->command, "rm -rf build");
  EXPECT_EQ(asked.reported, panex::AgentState::Blocked);
  EXPECT_EQ(asked.kind, "claude");
  EXPECT_TRUE(watching.lines().empty());
}

// OpenCode draws its permission dialog heading first and its buttons in a
// later frame; the question still comes in with an event, not a sweep.
TEST(WatcherEvents, AQuestionDrawnOverTwoFramesArrivesWithItsEvent) {
  watcher_test::Panes panes;
  watcher_test::Napping nap;
  const std::string bar = R"(\u001b[38;2;250;178;131m┃\u001b[0m  )";
  const std::string heading = "\"" + bar + "△ Permission required\", \"" + bar + "  # Shell command\", \"" + bar +
                              "\", \"" + bar + "$ rm -rf build\", \"" + bar + "\"";
  const std::string buttons = "\"" + bar +
                              R"( \u001b[48;2;250;178;131m\u001b[38;2;0;0;0m Allow once \u001b[0m  )"
                              R"( Allow always    Reject      ⇆ select  enter confirm")";
  const std::string script = R"({"steps": [
    {"screen": "text", "lines": ["> ", "  enter send   ctrl+p commands"], "until": "key"},
    {"screen": "text", "lines": [)" +
                             heading + R"(, "", "  esc interrupt"], "until": "key"},
    {"screen": "text", "lines": [)" +
                             heading + ", " + buttons + R"(, "", "  esc interrupt"], "until": "forever"}]})";
  panes.start("oc", "opencode", panes.workspace(), script, {"--no-report"});
  // No quiet sweep within the test: only an event can bring the question in.
  watcher_test::Running watching(panes, 10min, nap);
  ASSERT_TRUE(eventually([&] { return watching.entry("oc").has_value(); }));

  panes.keys("oc", {"x"});
  ASSERT_TRUE(eventually([&] { return watching.entry("oc")->reported == panex::AgentState::Working; }));
  EXPECT_FALSE(watching.entry("oc")->question) << "the heading alone";
  panes.keys("oc", {"x"});
  ASSERT_TRUE(eventually([&] { return watching.entry("oc")->question.has_value(); }));
  EXPECT_EQ(watching.entry("oc")->question->command, "rm -rf build");
  EXPECT_EQ(watching.entry("oc")->reported, panex::AgentState::Blocked);
}

// OpenCode may draw the buttons, which mark it blocked, a frame before the
// command they ask about, and a web fetch's tool a second before the
// address it fetches: the screen that event showed is read again until
// what the dialog asks about is there, with no event and no quiet sweep.
TEST(WatcherEvents, WhatADialogAsksAboutDrawnAfterItsButtonsIsReadWithoutAnotherEvent) {
  const std::string bar = R"(\u001b[38;2;250;178;131m┃\u001b[0m  )";
  auto row = [&](const std::string& text) { return "\"" + bar + text + "\""; };
  const std::string buttons = row(R"( \u001b[48;2;250;178;131m\u001b[38;2;0;0;0m Allow once \u001b[0m  )"
                                  R"( Allow always    Reject      ⇆ select  enter confirm)");
  const std::string heading = row("△ Permission required");
  struct Case {
    const char* name;
    std::string first, full;  // the dialog's rows above its buttons
    std::optional<std::string> command, prompt;
  } cases[] = {
      {"a command", row("  # Shell command") + ", " + row(""),
       row("  # Shell command") + ", " + row("") + ", " + row("$ rm -rf build") + ", " + row(""), "rm -rf build",
       "Allow this command?"},
      {"a web fetch", row("  % WebFetch") + ", " + row(""),
       row("  % WebFetch http://127.0.0.1:8000/guide") + ", " + row("URL: http://127.0.0.1:8000/guide"), std::nullopt,
       "Allow WebFetch http://127.0.0.1:8000/guide?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watcher_test::Panes panes;
    watcher_test::Napping nap;
    const std::string script = R"({"steps": [
    {"screen": "text", "lines": ["> ", "  enter send   ctrl+p commands"], "until": "key"},
    {"screen": "text", "lines": [)" +
                               heading + ", " + c.first + ", " + buttons +
                               R"(], "until": "key"},
    {"screen": "text", "lines": [)" +
                               heading + ", " + c.full + ", " + buttons + R"(], "until": "forever"}]})";
    panes.start("oc", "opencode", panes.workspace(), script, {"--no-report"});
    watcher_test::Running watching(panes, 10min, nap);
    ASSERT_TRUE(eventually([&] { return watching.entry("oc").has_value(); }));

    panes.keys("oc", {"x"});
    ASSERT_TRUE(eventually([&] { return watching.entry("oc")->reported == panex::AgentState::Blocked; }));
    EXPECT_FALSE(watching.entry("oc")->question) << "the buttons without what they ask about";
    panes.keys("oc", {"x"});
    ASSERT_TRUE(eventually([&] { return watching.entry("oc")->question.has_value(); }));
    EXPECT_EQ(watching.entry("oc")->question->command, c.command);
    EXPECT_EQ(watching.entry("oc")->question->prompt, c.prompt);
    EXPECT_EQ(watching.entry("oc")->reported, panex::AgentState::Blocked);
  }
}

// A pane made after the watcher subscribed is read at its own events: an
// agent that asks as it starts is in the inbox with its question before
// any quiet sweep.
TEST(WatcherEvents, AnAgentThatAsksAsItStartsArrivesWithItsEvents) {
  watcher_test::Panes panes;
  watcher_test::Napping nap;
  panes.start("ann", "claude", panes.workspace());
  watcher_test::Running watching(panes, 10min, nap);
  ASSERT_TRUE(eventually([&] { return watching.entry("ann").has_value(); }));
  // The question after a prompt comes only by an event: the stream is up.
  panes.prompt("ann", "clean up");
  ASSERT_TRUE(eventually([&] { return watching.entry("ann")->question.has_value(); }));

  // The pane server says an agent that asks first isn't ready for a
  // prompt, and leaves it asking.
  try {
    panes.start("bob", "claude", panes.workspace(), R"({"steps": [{"screen": "question", "until": "forever"}]})");
  } catch (const std::runtime_error& refused) {
    EXPECT_NE(std::string(refused.what()).find("agent_not_ready"), std::string::npos) << refused.what();
  }
  ASSERT_TRUE(eventually([&] {
    auto bob = watching.entry("bob");
    return bob && bob->question.has_value();
  }));
  EXPECT_EQ(watching.entry("bob")->question->command, "rm -rf build");
}

TEST(WatcherEvents, AgentsComingAndGoingAreSeenByTheQuietSweeps) {
  watcher_test::Panes panes;
  watcher_test::Napping nap;
  watcher_test::Running watching(panes, 50ms, nap);
  // Subscribed to no pane at first: the new agent shows at a quiet sweep,
  // and its question through the subscription that follows.
  panes.start("ann", "claude", panes.workspace());
  ASSERT_TRUE(eventually([&] { return watching.entry("ann").has_value(); }));
  panes.prompt("ann", "clean up");
  ASSERT_TRUE(eventually([&] { return watching.entry("ann")->question.has_value(); }));

  panes.keys("ann", {"1"});
  ASSERT_TRUE(eventually([&] { return !watching.entry("ann")->question; }));
  ASSERT_TRUE(eventually([&] { return watching.entry("ann")->reported == panex::AgentState::Done; }));
  panes.prompt("ann", "/exit");
  ASSERT_TRUE(eventually([&] { return watching.count() == 0; }));
  EXPECT_TRUE(watching.lines().empty());
}

TEST(WatcherEvents, APaneServerThatStopsAndComesBack) {
  watcher_test::Panes panes;
  watcher_test::Napping nap;
  panes.stop_server();
  // Made while the server is down: it reads through the command line.
  watcher_test::Running watching(panes, 50ms, nap);
  const std::string outage = "watcher: can't read your panex, will keep trying: ";
  const std::string recovery = "watcher: reading your panex again";
  ASSERT_TRUE(eventually([&] { return watching.lines().size() == 1; }));

  panes.start_server();
  panes.start("ann", "claude", panes.workspace());
  ASSERT_TRUE(eventually([&] { return watching.entry("ann").has_value(); }));

  // The outage may first be seen inside the event stream, by a quiet sweep
  // (the sweep line) or by the refresh of a pane whose event came as the
  // server went (the refresh line); the outage line follows once the
  // stream ends.
  panes.stop_server();
  auto outage_seen = [&] {
    auto lines = watching.lines();
    return lines.size() >= 3 && lines.back().starts_with(outage);
  };
  ASSERT_TRUE(eventually([&] { return watching.count() == 0 && outage_seen(); }));
  panes.start_server();
  ASSERT_TRUE(eventually([&] { return watching.lines().back() == recovery; }));

  auto lines = watching.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with(outage)) << lines[0];
  EXPECT_EQ(lines[1], recovery);
  for (size_t i = 2; i + 2 < lines.size(); ++i)
    EXPECT_TRUE(lines[i].starts_with("watcher: couldn't read the flocket this sweep, will retry: ") ||
                lines[i].starts_with("watcher: couldn't refresh a pane, will catch it on the next sweep: "))
        << lines[i];
  EXPECT_TRUE(lines[lines.size() - 2].starts_with(outage)) << lines[lines.size() - 2];
}

int count_lines(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    n += text.substr(at, nl - at) == line;
  return n;
}

TEST(WatcherEvents, ACoveredQuestionIsAnsweredByTheAllowanceLoopOnce) {
  watcher_test::Panes panes;
  watcher_test::Napping nap;
  panes.start("ann", "claude", panes.workspace(), R"({"loop": true, "steps": [
      {"screen": "idle", "until": "prompt"},
      {"screen": "question", "until": "answer", "ask": {"command": "npm test", "detail": "Run the tests"}}]})");
  watcher_test::Running watching(panes, 10min, nap);
  service::Service service(watching.inbox(), {{}, panex::Owned::vorn(panes.dir() / "vorn.toml")},
                           locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"));
  auto listed = [&] { return service::inbox_list(service, nlohmann::json::object())["entries"].at(0); };
  auto asking = [&] {
    return eventually([&] {
      auto e = watching.entry("ann");
      return e && e->question;
    });
  };
  ASSERT_TRUE(eventually([&] { return watching.entry("ann").has_value(); }));

  panes.prompt("ann", "test it");
  ASSERT_TRUE(asking());
  auto first = listed();
  EXPECT_EQ(first["question"]["command"], "npm test");
  EXPECT_EQ(first["needs_you"], true);
  ASSERT_TRUE(first.contains("can_allow")) << first.dump();
  auto allowed = service.dispatch("allow.add", {{"target", "ann"}, {"question", first["question"]["id"]}});
  ASSERT_TRUE(allowed) << allowed.error().message;
  ASSERT_TRUE(eventually([&] { return !watching.entry("ann")->question; }));

  panes.prompt("ann", "again");
  ASSERT_TRUE(asking());
  auto again = listed();
  EXPECT_EQ(again["question"], nullptr);
  EXPECT_EQ(again["reported"], "working");
  EXPECT_EQ(again["label"], "Working");
  EXPECT_EQ(again["needs_you"], false);
  // Stands in for the risk model, which rates a command before an allowance may answer it.
  watching.inbox()->with([](inbox::Inbox& in) { in.note_rated(in.find("ann")->question->id); });

  ASSERT_TRUE(eventually([&] {
    answering::answer_allowed(service);
    return !watching.entry("ann")->question;
  }));
  for (int i = 0; i < 5; ++i) answering::answer_allowed(service);
  EXPECT_EQ(count_lines(panes.record(), "chose 1"), 2) << panes.record();
  EXPECT_EQ(watching.entry("ann")->allowances.at(0).used, 1u);
  EXPECT_TRUE(listed().contains("allowed"));
}

}  // namespace
