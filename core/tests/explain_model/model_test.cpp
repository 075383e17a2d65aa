// The model explanation loop: when a question is handed to the explainer,
// with what, and what is stored.
#include "explain_model/explain_model.h"

#include <gtest/gtest.h>

#include "support/inbox_fixture.h"
#include "scrub/scrub.h"

namespace {

using inbox_fixture::agent;
using inbox_fixture::asking;
using namespace std::chrono_literals;

class Scripted final : public explain::model::Explainer {
 public:
  std::optional<explain::Explanation> explain(const explain::model::Asked& a) override {
    asked.push_back(a);
    return answer;
  }
  std::optional<explain::Explanation> answer;
  std::vector<explain::model::Asked> asked;
};

struct ExplainModel : ::testing::Test {
  clocks::Manual clock;
  locks::Named<inbox::Inbox> inbox{"inbox lock", clock, inbox_fixture::rules()};
  Scripted explainer;
  explain::model::Table table;
  std::optional<std::string> words;
  explain::model::Context context = [this](const inbox::Entry&) { return words; };

  ExplainModel() {
    inbox.with([](inbox::Inbox& in) { in.set_explaining(true); });
  }
  void waiting(question::Question q) {
    inbox.with([&](inbox::Inbox& in) { in.upsert(panex::Origin::Yours, agent("%1", "ada"), q); });
  }
  std::size_t sweep() { return explain::model::sweep(inbox, explainer, context, table, clock); }
  explain::Explanation explanation() {
    return inbox.with([](inbox::Inbox& in) { return *in.find("ada")->question->explain; });
  }
};

TEST_F(ExplainModel, WithoutWordsWaitsASecondAndAHalf) {
  waiting(asking("npm test"));
  EXPECT_EQ(sweep(), 0u);
  clock.advance(1499ms);
  EXPECT_EQ(sweep(), 0u);
  clock.advance(1ms);
  EXPECT_EQ(sweep(), 1u);
  ASSERT_EQ(explainer.asked.size(), 1u);
  const auto& a = explainer.asked[0];
  EXPECT_EQ(a.kind, "claude");
  EXPECT_EQ(a.command, scrub::text("npm test"));
  EXPECT_EQ(a.folder, scrub::text("/src/app"));
  EXPECT_FALSE(a.said || a.file || a.dialog);
  clock.advance(10s);
  EXPECT_EQ(sweep(), 0u) << "each question is handed over once";
}

TEST_F(ExplainModel, WithWordsAsksAtOnce) {
  auto q = asking("npm test");
  q.said = "I'll run the tests to check the fix.";
  waiting(q);
  EXPECT_EQ(sweep(), 1u);
  EXPECT_EQ(explainer.asked.at(0).said, scrub::text(*q.said));

  table.clear();
  explainer.asked.clear();
  words = "From the session.";
  waiting(asking("npm test"));
  EXPECT_EQ(sweep(), 1u);
}

TEST_F(ExplainModel, LooksAgainForWordsOnlyWhileAQuestionMayStillGetThem) {
  EXPECT_FALSE(explain::model::awaits_words(table, clock.now()));
  waiting(asking("npm test"));
  sweep();
  EXPECT_TRUE(explain::model::awaits_words(table, clock.now()));
  clock.advance(1500ms);
  EXPECT_FALSE(explain::model::awaits_words(table, clock.now())) << "the next pass asks without them";
  sweep();
  EXPECT_FALSE(explain::model::awaits_words(table, clock.now()));

  table.clear();
  words = "From the session.";
  waiting(asking("npm run build"));
  sweep();
  EXPECT_FALSE(explain::model::awaits_words(table, clock.now())) << "its words were found at once";
}

TEST_F(ExplainModel, StoresTheModelsExplanation) {
  waiting(asking("npm test"));
  explainer.answer = inbox_fixture::explained("Runs the project's tests", explain::Source::model);
  sweep();
  clock.advance(2s);
  sweep();
  EXPECT_EQ(explanation(), *explainer.answer);
}

TEST_F(ExplainModel, AQuestionWithoutCommandOrFileIsAskedByItsWords) {
  auto q = asking("");
  q.command = "  ";
  q.said = "Shall I?";
  waiting(q);
  // The fixture's rules explain only commands; give this one an explanation.
  inbox.with([](inbox::Inbox& in) { in.set_explain(in.find("ada")->question->id, inbox_fixture::explained("Asks")); });
  sweep();
  ASSERT_EQ(explainer.asked.size(), 1u);
  EXPECT_FALSE(explainer.asked[0].command);
  EXPECT_EQ(explainer.asked[0].dialog, scrub::text("Bash command: Do you want to proceed?"));
}

TEST_F(ExplainModel, DoesNothingWhileExplanationsAreOff) {
  waiting(asking("npm test"));
  sweep();
  inbox.with([](inbox::Inbox& in) { in.set_explaining(false); });
  clock.advance(2s);
  EXPECT_EQ(sweep(), 0u);
  EXPECT_TRUE(table.empty());
  EXPECT_TRUE(explainer.asked.empty());
}

TEST(ExplainModelLine, KeepsOneLineCutWithAnEllipsis) {
  EXPECT_EQ(explain::model::line("  a \n\t b  ", 10), "a b");
  EXPECT_EQ(explain::model::line("one two three", 8), "one two…");
  EXPECT_EQ(explain::model::line(" \n ", 10), std::nullopt);
}

}  // namespace
