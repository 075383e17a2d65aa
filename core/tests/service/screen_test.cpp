// The terminal text the app shows of an agent.
#include <gtest/gtest.h>

#include "support/service_answer_fixture.h"

namespace {

using namespace service_test;

// The terminal text: visible when the agent needs the person or works,
// the last 400 lines of history otherwise.
TEST(ServiceForms, TheScreenOfAnAgent) {
  Served s;
  s.inbox->with([](inbox::Inbox& in) {
    in.upsert(Origin::Yours, inbox_fixture::agent("%1", "ada", AgentState::Idle), std::nullopt);
    in.upsert(Origin::Vorn, inbox_fixture::agent("%2", "bob", AgentState::Working), std::nullopt);
  });
  s.fake.on("read ada --source recent").says("history of ada");
  // Scripted for ada too, so that reading the wrong source would show up as "ada now" and not as a
  // missing reply.
  s.fake.on("read ada --source visible").says("ada now");
  s.fake.on("read bob --source visible").says("bob now");
  s.fake.on("layout --pane %1")
      .says(R"({"result":{"layout":{"panes":[{"pane_id":"%1","rect":{"width":120,"height":40}}]}}})");
  // Without a layout the size is null, but bob's text is still shown: the size is an extra and
  // doesn't fail the request.
  s.fake.on("layout --pane %2").fails(1, "no layout");
  EXPECT_EQ(service::screen(s.service, "ada"),
            nlohmann::json({{"text", "history of ada"}, {"origin", "yours"}, {"cols", 120}, {"rows", 40}}));
  // `calls_of` leaves out the leading words it was asked for, so only the arguments after `agent
  // read` are compared.
  EXPECT_EQ(s.calls_of({"agent", "read"})[0],
            (std::vector<std::string>{"ada", "--source", "recent", "--format", "ansi", "--lines", "400"}));
  EXPECT_EQ(service::screen(s.service, "bob"),
            nlohmann::json({{"text", "bob now"}, {"origin", "vorn"}, {"cols", nullptr}, {"rows", nullptr}}));
  EXPECT_EQ(service::screen(s.service, "cy").error(), (service::Failure{"no_such_agent", "cy is no longer running."}));
}

TEST(ServiceForms, TheScreenFallsBackWhenHistoryIsRefused) {
  Served s;
  s.inbox->with([](inbox::Inbox& in) {
    in.upsert(Origin::Yours, inbox_fixture::agent("%1", "ada", AgentState::Done), std::nullopt);
  });
  // A refusal given as JSON with the code "unsupported" leads to a second read, this time of the
  // visible screen.
  s.fake.on("--source recent").fails(1, R"({"error":{"code":"unsupported","message":"no history"}})");
  s.fake.on("--source visible").says("ada now");
  EXPECT_EQ(service::screen(s.service, "ada").value()["text"], "ada now");

  Served broken;
  broken.inbox->with([](inbox::Inbox& in) {
    in.upsert(Origin::Yours, inbox_fixture::agent("%1", "ada", AgentState::Done), std::nullopt);
  });
  // Plain text instead of a JSON error counts as panex itself failing. There is no second try
  // then, which the single read call at the end confirms, and the text ends up in the message as
  // "panex failed: crashed".
  broken.fake.on("read").fails(1, "crashed");
  EXPECT_EQ(service::screen(broken.service, "ada").error(),
            (service::Failure{"panex_failed", "panex failed: crashed"}));
  EXPECT_EQ(broken.calls_of({"agent", "read"}).size(), 1u);
}

}  // namespace
