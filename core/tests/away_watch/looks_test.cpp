// What the away watch tells the log of each listed agent: a question on
// screen asks with its words; a talk message the agent sent that waits for
// the person asks too, with the message's words when no question shows;
// a message waiting from someone else, or none, leaves the pane's state;
// the project is the description keeper's.
#include <gtest/gtest.h>

#include "away_watch/away_watch.h"
#include "support/inbox_fixture.h"

namespace {

using away::Now;

talk::Message waiting(std::string from, std::string text) {
  return talk::Message{.thread = "t1",
                       .from = {std::move(from), std::nullopt},
                       .to = {"bob", std::nullopt},
                       .kind = talk::Kind::ask,
                       .text = std::move(text)};
}

TEST(AwayLooks, ATalkMessageThatWaitsMakesItsSenderAsk) {
  inbox::Inbox in(clocks::real(), inbox_fixture::rules());
  in.upsert(panex::Origin::Yours, inbox_fixture::agent("%1", "ann", panex::AgentState::Idle), std::nullopt);
  in.upsert(panex::Origin::Yours, inbox_fixture::agent("%2", "cy", panex::AgentState::Working), std::nullopt);
  in.upsert(panex::Origin::Yours, inbox_fixture::agent("%3", "dee", panex::AgentState::Blocked),
            inbox_fixture::asking("rm -rf build"));
  in.upsert(panex::Origin::Yours, inbox_fixture::agent("%4", "eve", panex::AgentState::Blocked), std::nullopt);
  const auto shown = in.listing();
  const std::vector<talk::Message> messages = {waiting("ann", "May I bump the version?"),
                                               waiting("dee", "Shall I clean the build?"),
                                               waiting("zed", "Not listed")};

  struct Want {
    std::string agent;
    Now now;
    std::optional<std::string> question;
  };
  const std::vector<Want> wanted = {{"ann", Now::needs_you, "May I bump the version?"},
                                    {"cy", Now::working, std::nullopt},
                                    {"dee", Now::needs_you, "Do you want to proceed?"},
                                    {"eve", Now::needs_you, std::nullopt}};
  const auto seen = away_watch::looks(shown->entries, messages, {});
  ASSERT_EQ(seen.size(), wanted.size());
  for (const auto& want : wanted) {
    auto look = std::ranges::find(seen, want.agent, &away::Look::agent);
    ASSERT_NE(look, seen.end()) << want.agent;
    EXPECT_EQ(look->now, want.now) << want.agent;
    EXPECT_EQ(look->question, want.question) << want.agent;
  }
  // Without waiting messages the idle agent is idle again.
  const auto alone = away_watch::looks(shown->entries, {}, {});
  EXPECT_EQ(std::ranges::find(alone, std::string("ann"), &away::Look::agent)->now, Now::idle);
}

TEST(AwayLooks, AnAgentsProjectIsTheOneItsDescriptionFound) {
  inbox::Inbox in(clocks::real(), inbox_fixture::rules());
  in.upsert(panex::Origin::Yours, inbox_fixture::agent("%1", "ann"), std::nullopt);
  in.upsert(panex::Origin::Yours, inbox_fixture::agent("%2", "cy"), std::nullopt);
  parts::Found found;
  found.facts[{panex::Origin::Yours, "%1"}].project = session::Project{"shop", "/src/shop"};
  const auto seen = away_watch::looks(in.listing()->entries, {}, found);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::ranges::find(seen, std::string("ann"), &away::Look::agent)->project, "shop");
  // One not described yet is looked up: its folder has no repository above it.
  EXPECT_EQ(std::ranges::find(seen, std::string("cy"), &away::Look::agent)->project, "app");
}

}  // namespace
