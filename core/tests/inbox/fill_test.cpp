// Filling the inbox from agent readings, finding entries, read marks and
// the JSON of an entry.
#include <gtest/gtest.h>

#include "support/inbox_fixture.h"

namespace {

using namespace inbox_fixture;
using panex::AgentState;
using panex::Origin;
using std::chrono::seconds;

// Reads agent records into an inbox and checks what the entries keep, restart or lose. An entry is
// held under its origin and pane id, so a later reading of the same pane refreshes it, and what
// differs between the two decides whether the wait and the alert mark start over. Claims and read
// marks are carried across such refreshes. Lookups by target go through the same entries, whose
// key order settles which of two equal names is found. The manual clock makes waits and times
// exact.
TEST(InboxFill, EntryFromARecord) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%7", std::nullopt, AgentState::Idle, "codex", std::nullopt), std::nullopt);
  const inbox::Entry& e = *f.in.get(Origin::Yours, "%7");
  EXPECT_EQ(e.target, "%7");  // no name: the pane id stands in
  EXPECT_EQ(e.kind, "codex");
  EXPECT_EQ(nlohmann::json(e), nlohmann::json::parse(R"({"origin": "yours", "pane_id": "%7", "target": "%7",
      "kind": "codex", "cwd": null, "reported": "idle", "question": null, "waited_ms": 0, "unread": false})"));
}

TEST(InboxFill, JsonWithAllowancesAndAllowed) {
  Fixture f;
  f.in.upsert(Origin::Vorn, agent("%1", "ada"), asking());
  const auto allowing = f.in.allow("ada", f.question("ada").id);
  ASSERT_TRUE(allowing);
  // The Due is put together by hand, because allow has just paused the question and due_allowed
  // would list nothing.
  f.in.note_allowed({"ada", f.question("ada").id, allowing->allowance.id, allowing->allowance.same, 1}, true);
  const nlohmann::json j = f.at("ada");
  EXPECT_EQ(j["origin"], "vorn");
  EXPECT_EQ(j["cwd"], "/src/app");
  EXPECT_EQ(j["question"]["command"], "npm test");
  const std::string id = f.in.run_id() + "-a1";
  EXPECT_EQ(j["allowances"], nlohmann::json::parse(R"([{"id": ")" + id +
                                                   R"(", "what": "command", "words": "npm test", "used": 1,
                                                        "since": 1704067200, "last_used": 1704067200}])"));
  // The record also holds the clock's `when`, which is for timing inside the inbox and is not
  // written out.
  EXPECT_EQ(j["allowed"],
            nlohmann::json::parse(R"({"allowance": ")" + id + R"(", "words": "npm test", "at": 1704067200})"));
  // Nine members as in the bare entry above, plus allowances and allowed, which are left out while
  // there is nothing in them.
  EXPECT_EQ(j.size(), 11u);
}

TEST(InboxFill, WaitRestartsOnlyWhenTheEntryChanges) {
  struct Case {
    const char* name;
    panex::Agent record;
    bool with_question;
    bool restarts;
  } cases[] = {
      {"same reading", agent("%1", "ada"), true, false},
      {"name and folder differ", agent("%1", "ada2", AgentState::Working, "claude", "/elsewhere"), true, false},
      {"state", agent("%1", "ada", AgentState::Blocked), true, true},
      {"question went", agent("%1", "ada"), false, true},
      {"completion number", agent("%1", "ada", AgentState::Working, "claude", "/src/app", 1), true, true},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
    // Marks the entry as alerted. Without this the mark would be false in every row and could not
    // show which readings clear it.
    ASSERT_EQ(f.in.take_due_for_alert(0).size(), 1u);
    f.clock.advance(seconds(4));
    f.in.upsert(Origin::Yours, c.record, c.with_question ? std::optional<question::Question>(asking()) : std::nullopt);
    // Fetched by origin and pane, since one row renames ada to ada2 and a lookup by target would
    // miss it.
    const inbox::Entry& e = *f.in.get(Origin::Yours, "%1");
    EXPECT_EQ(e.waited_ms, c.restarts ? 0u : 4000u) << c.name;
    EXPECT_EQ(e.alerted, !c.restarts) << c.name;
  }
}

TEST(InboxFill, ClaimAndReadMarkSurviveRefreshes) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  const std::string id = f.question("ada").id;
  ASSERT_TRUE(f.in.claim("ada", id).has_value());
  f.in.upsert(Origin::Yours, agent("%1", "ada", AgentState::Idle), std::nullopt);
  // The claim outlasts both the question and the state it was made in. The entry needs the id to
  // refuse a second answer as already given if that question is claimed again.
  EXPECT_EQ(f.at("ada").claim, id);
}

TEST(InboxFill, Unread) {
  Fixture f;
  // `seq` is the completion number the read mark is compared with: once 5 is read, Done at 5 stays
  // read and Done at 6 is unread.
  auto done = [](std::optional<std::uint64_t> seq, AgentState state = AgentState::Done) {
    return agent("%1", "ada", state, "claude", "/src/app", seq);
  };
  f.in.upsert(Origin::Yours, done(std::nullopt), std::nullopt);
  EXPECT_FALSE(f.at("ada").unread);  // no completion number, no read mark
  f.in.upsert(Origin::Yours, done(5), std::nullopt);
  EXPECT_TRUE(f.at("ada").unread);
  EXPECT_TRUE(f.in.mark_read("ada"));
  EXPECT_FALSE(f.at("ada").unread);
  f.in.upsert(Origin::Yours, done(5), std::nullopt);
  EXPECT_FALSE(f.at("ada").unread);
  // Number 6 turns up while the agent still works. It must not count as read for that, or the Done
  // that follows would go unnoticed.
  f.in.upsert(Origin::Yours, done(6, AgentState::Working), std::nullopt);
  EXPECT_FALSE(f.at("ada").unread);  // only a done agent is unread
  f.in.upsert(Origin::Yours, done(6), std::nullopt);
  EXPECT_TRUE(f.at("ada").unread);
  EXPECT_FALSE(f.in.mark_read("%1"));  // targets only
  EXPECT_FALSE(f.in.mark_read("nobody"));
}

TEST(InboxFill, Find) {
  Fixture f;
  f.in.upsert(Origin::Elsewhere, agent("%1", "twin"), std::nullopt);
  f.in.upsert(Origin::Vorn, agent("%1", "twin"), std::nullopt);
  f.in.upsert(Origin::Vorn, agent("%2"), std::nullopt);  // target "%2"
  f.in.upsert(Origin::Yours, agent("%3"), std::nullopt);
  f.in.upsert(Origin::Yours, agent("%4", "dee"), std::nullopt);
  f.in.upsert(Origin::Elsewhere, agent("%5", "%4"), std::nullopt);  // a target that looks like a pane
  // Targets are compared first, case and all, and Vorn's twin wins over the one from elsewhere
  // that was read in before it. "%4" finds the entry named so, not the pane dee runs in. "%1"
  // finds nothing, as neither entry on such a pane is of origin Yours.
  struct Case {
    const char* target;
    std::optional<Origin> origin;  // of the entry found
    const char* pane;
    bool has;
  } cases[] = {
      {"twin", Origin::Vorn, "%1", true}, {"%2", Origin::Vorn, "%2", true},      {"%3", Origin::Yours, "%3", true},
      {"dee", Origin::Yours, "%4", true}, {"%4", Origin::Elsewhere, "%5", true}, {"%1", std::nullopt, "", false},
      {"Twin", std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    const inbox::Entry* e = f.in.find(c.target);
    EXPECT_EQ(e != nullptr, c.origin.has_value()) << c.target;
    if (e && c.origin) {
      EXPECT_EQ(e->origin, *c.origin) << c.target;
      EXPECT_EQ(e->pane_id, c.pane) << c.target;
    }
    EXPECT_EQ(f.in.has(c.target), c.has) << c.target;
  }
  // A bare pane id reaches only the person's own pane server.
  f.in.upsert(Origin::Yours, agent("%6", "eve"), std::nullopt);
  EXPECT_EQ(f.in.find("%6")->target, "eve");
  // find falls back on the pane id, has does not: it knows eve by her target alone.
  EXPECT_FALSE(f.in.has("%6"));
}

TEST(InboxFill, RetainAndRemovePanes) {
  Fixture f;
  for (Origin origin : {Origin::Yours, Origin::Vorn})
    for (const char* pane : {"%1", "%2", "%3"}) f.in.upsert(origin, agent(pane), std::nullopt);
  // Keeps the listed panes of one origin and drops its others; "%9" has no entry and gets none,
  // and Vorn's panes stay as they are.
  f.in.retain_panes(Origin::Yours, {"%2", "%9"});
  f.in.remove(Origin::Vorn, "%3");
  std::vector<std::pair<Origin, std::string>> left;
  for (const auto& [key, entry] : f.in.entries()) left.emplace_back(key.origin, key.pane_id);
  EXPECT_EQ(left, (std::vector<std::pair<Origin, std::string>>{
                      {Origin::Yours, "%2"}, {Origin::Vorn, "%1"}, {Origin::Vorn, "%2"}}));
  // An empty list is a real answer, no panes left, and clears that origin.
  f.in.retain_panes(Origin::Vorn, {});
  EXPECT_EQ(f.in.entries().size(), 1u);
  EXPECT_EQ(f.in.count(Origin::Yours), 1u);
}

TEST(InboxFill, KeysOrderByOriginThenPaneBytes) {
  Fixture f;
  // Panes sort as text, not as numbers: "%10" comes before "%1a" because 0 sorts before a, and
  // both come before "%2".
  for (const char* pane : {"%10", "%1", "%2", "%1a"}) f.in.upsert(Origin::Elsewhere, agent(pane), std::nullopt);
  f.in.upsert(Origin::Vorn, agent("%9"), std::nullopt);
  f.in.upsert(Origin::Yours, agent("%99"), std::nullopt);
  std::vector<std::string> order;
  for (const auto& [key, entry] : f.in.entries()) order.push_back(key.pane_id);
  EXPECT_EQ(order, (std::vector<std::string>{"%99", "%9", "%1", "%10", "%1a", "%2"}));
}

}  // namespace
