// Outside agents in the inbox: their entries, names and the table the rest
// of the service looks them up in.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "elsewhere/elsewhere.h"
#include "support/inbox_fixture.h"

namespace {

using elsewhere::Found;
using panex::AgentState;

Found found(std::uint32_t pid, std::string cwd, AgentState state = AgentState::Idle) {
  return Found{.started = "Mon Dec 1 10:00:00 2025",
               .cwd = std::move(cwd),
               .session_id = "s" + std::to_string(pid),
               .place = "iTerm",
               .kind = "claude",
               .pid = pid,
               .state = state};
}

struct ElsewhereTable : ::testing::Test {
  clocks::Manual clock;
  locks::Named<inbox::Inbox> inbox{"inbox lock", clock, inbox_fixture::rules()};
  ~ElsewhereTable() override { elsewhere::update(inbox, {}, {}); }

  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& e : inbox.lock()->listed()) out.push_back(e.target);
    std::ranges::sort(out);
    return out;
  }
};

TEST_F(ElsewhereTable, FreeNames) {
  struct Case {
    const char* cwd;
    std::string name;
  } cases[] = {
      {"/Users/me/My Project", "my-project"},
      {"/tmp/__x__", "__x__"},
      {"/", "agent"},
      {"/tmp/---", "agent"},
      {"/w/Été/", "t"},
      {"", "agent"},
  };
  const auto in = inbox.lock();
  for (const auto& c : cases) EXPECT_EQ(elsewhere::free_name(c.cwd, *in), c.name) << c.cwd;
  EXPECT_EQ(elsewhere::free_name("/w/" + std::string(60, 'a'), *in), std::string(40, 'a'));
}

TEST_F(ElsewhereTable, EntriesFollowTheScans) {
  inbox.lock()->upsert(panex::Origin::Yours, inbox_fixture::agent("%1", "api"), std::nullopt);
  Found a = found(10, "/w/api"), b = found(11, "/x/api", AgentState::Working);
  elsewhere::update(inbox, {a, b}, {});
  EXPECT_EQ(targets(), (std::vector<std::string>{"api", "api-2", "api-3"}));
  const inbox::Entry* entry = inbox.lock()->get(panex::Origin::Elsewhere, b.pane_id());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->reported, AgentState::Working);
  EXPECT_EQ(entry->kind, "claude");

  a.cwd = "/w/renamed";
  elsewhere::update(inbox, {a, b}, [&](std::string_view id) -> std::optional<question::Question> {
    if (id == a.pane_id()) return inbox_fixture::asking();
    return std::nullopt;
  });
  EXPECT_EQ(targets(), (std::vector<std::string>{"api", "api-2", "api-3"})) << "a name once given stays";
  EXPECT_TRUE(inbox.lock()->get(panex::Origin::Elsewhere, a.pane_id())->question) << "the hook's question";

  auto known = elsewhere::lookup(a.pane_id());
  ASSERT_TRUE(known);
  EXPECT_EQ(known->place, "iTerm");
  EXPECT_EQ(known->pid, 10u);
  EXPECT_EQ(elsewhere::pane_for_session("s11"), b.pane_id());
  EXPECT_EQ(elsewhere::transcript(a.pane_id()).error(), "its conversation hasn't been written yet");
  EXPECT_EQ(elsewhere::transcript("elsewhere-1-000000").error(), "it isn't running any more");

  b.transcript = "/w/t.jsonl";
  elsewhere::update(inbox, {b}, {});
  EXPECT_EQ(targets(), (std::vector<std::string>{"api", "api-3"}));
  EXPECT_FALSE(elsewhere::lookup(a.pane_id()));
  EXPECT_EQ(elsewhere::transcripts(), (std::vector<std::filesystem::path>{"/w/t.jsonl"}));

  elsewhere::update(inbox, {}, {});
  EXPECT_EQ(targets(), (std::vector<std::string>{"api"}));
  EXPECT_TRUE(elsewhere::transcripts().empty());
}

// The first rating's undo check may count a large folder: the inbox stays
// free meanwhile. The check here holds until the test, holding the inbox's
// lock, lets it go, or a long limit passes when it can't.
TEST(ElsewhereRating, TheFirstRatingLeavesTheInboxFree) {
  using namespace std::chrono_literals;
  std::mutex mutex;
  std::condition_variable moved;
  int ratings = 0;
  bool counting = false, let_go = false, waited_out = false;
  inbox::Rules rules = inbox_fixture::rules();
  rules.assess = [&](const question::Question&, const allow::Folder&) -> std::optional<risk::Risk> {
    std::unique_lock hold(mutex);
    ++ratings;
    counting = true;
    moved.notify_all();
    waited_out = !moved.wait_for(hold, 30s, [&] { return let_go; });
    return inbox_fixture::rated(risk::RiskLevel::low, risk::RiskSource::rules);
  };
  clocks::Manual clock;
  locks::Named<inbox::Inbox> inbox{"inbox lock", clock, rules};
  const Found a = found(10, "/w/api");
  const elsewhere::Waiting asks = [](std::string_view) { return std::optional(inbox_fixture::asking("rm -r build")); };

  std::thread scan([&] { elsewhere::update(inbox, {a}, asks); });
  {
    std::unique_lock hold(mutex);
    ASSERT_TRUE(moved.wait_for(hold, 30s, [&] { return counting; }));
  }
  inbox.with([&](inbox::Inbox& in) {
    (void)in.listing();
    std::lock_guard hold(mutex);
    let_go = true;
    moved.notify_all();
  });
  scan.join();
  EXPECT_FALSE(waited_out) << "the inbox was listed only once the count was over";
  EXPECT_EQ(ratings, 1);
  const inbox::Entry* entry = inbox.lock()->get(panex::Origin::Elsewhere, a.pane_id());
  ASSERT_TRUE(entry && entry->question);
  EXPECT_EQ(entry->question->risk, inbox_fixture::rated(risk::RiskLevel::low)) << "the rating made outside is kept";

  elsewhere::update(inbox, {a}, asks);
  EXPECT_EQ(ratings, 1) << "the same question keeps its rating, counted once";
  elsewhere::update(inbox, {}, {});
}

}  // namespace
