// Reading the AI service's replies: what is kept, what is tidied and what
// makes a reply unreadable.
#include <gtest/gtest.h>

#include "ai/ai.h"
#include "router_ask/replies.h"
#include "explain_model/explain_model.h"
#include "explain/reassures.h"
#include "risk_model/risk_model.h"
#include "scrub/scrub.h"

namespace {

using ai::Unanswered;
using Json = nlohmann::json;

// The one agent offered; a reply may name it or `__new__`, nothing else.
const std::vector<router::AgentView> kAgents = {{"ada", std::nullopt, "claude", "/tmp/a", "idle"}};

TEST(AiReplies, RouteKeepsOfferedAgentsAndNewOnes) {
  // Zed wasn't offered and is dropped without spoiling the rest; the others keep the reply's
  // order.
  auto kept = router::read_route(Json::parse(R"({"candidates":[{"target":"zed","reason":"r"},
      {"target":"__new__","reason":"fresh"},{"target":"ada","reason":"named"}]})"),
                                 kAgents);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (std::vector<router::Candidate>{{"__new__", "fresh"}, {"ada", "named"}}));
  // If no candidate is left the reply is unreadable, never an empty list. That covers only unknown
  // targets, no targets at all and a target without its reason, besides JSON of the wrong shape.
  for (auto text : {R"({"candidates":[{"target":"zed","reason":"r"}]})", R"({"candidates":[]})",
                    R"({"candidates":[{"target":"ada"}]})", R"({"candidates":{}})", "[]", "null"})
    EXPECT_EQ(router::read_route(Json::parse(text), kAgents).error(), Unanswered::Unreadable) << text;
}

TEST(AiReplies, FolderIsMatchedBackToTheRealPath) {
  std::vector<router::Folder> folders = {{"/home/me/shop", "a project"}, {"/tmp/x", "this"}};
  // The service sees folders only in their scrubbed form and answers with that, so the reader has
  // to compare scrubbed forms and hand back the real path.
  auto scrubbed = scrub::text("/home/me/shop");
  auto pick = router::read_folder({{"folder", scrubbed}, {"agent_kind", "codex"}, {"reason", "named"}}, folders);
  ASSERT_TRUE(pick);
  EXPECT_EQ(*pick, (router::FolderPick{"/home/me/shop", "codex", "named"}));
  EXPECT_EQ(router::read_folder({{"folder", "/tmp/x"}, {"agent_kind", "grok"}, {"reason", ""}}, folders)->folder,
            "/tmp/x");
  // One fault per row: a folder that wasn't offered, an unknown kind, no reason, and a folder that
  // isn't a string. An empty reason is fine, as the check above shows.
  const Json bad[] = {
      {{"folder", "/elsewhere"}, {"agent_kind", "codex"}, {"reason", "r"}},
      {{"folder", "/tmp/x"}, {"agent_kind", "gemini"}, {"reason", "r"}},
      {{"folder", "/tmp/x"}, {"agent_kind", "codex"}},
      {{"folder", 3}, {"agent_kind", "codex"}, {"reason", "r"}},
  };
  for (const auto& reply : bad) EXPECT_EQ(router::read_folder(reply, folders).error(), Unanswered::Unreadable) << reply;
}

TEST(AiReplies, StepsAreTidiedAndAtMostThree) {
  auto steps = router::read_steps({{"steps", {"Run the tests.", "", std::string(41, 'x'), "  Ship it ..  "}}});
  ASSERT_TRUE(steps);
  // The full stops and outer spaces go, the empty step is dropped, and the one of 41 characters is
  // dropped whole instead of being cut.
  EXPECT_EQ(*steps, (std::vector<std::string>{"Run the tests", "Ship it"}));
  EXPECT_EQ(router::read_steps({{"steps", {"a", "b", "c", "d"}}})->size(), 3u);
  // No steps is a valid answer, but one step that isn't a string makes the whole reply unreadable.
  EXPECT_TRUE(router::read_steps({{"steps", Json::array()}})->empty());
  EXPECT_EQ(router::read_steps({{"steps", {"a", 1}}}).error(), Unanswered::Unreadable);
  EXPECT_EQ(router::read_steps({{"step", {"a"}}}).error(), Unanswered::Unreadable);
}

TEST(AiReplies, LabelReasonIsOneShortLine) {
  auto said = risk::model::read_answer(R"({"level":"check","reason":"  Deletes   the build folder.. "})");
  ASSERT_TRUE(said);
  EXPECT_EQ(*said, (risk::Risk{risk::RiskLevel::check, "Deletes the build folder", risk::RiskSource::model}));
  // The cut comes before the closing full stops are removed: of these 100 characters the b's are
  // cut off, and the two stops then left at the end go too, leaving 78 a's and no ellipsis.
  auto long_reason = std::string(78, 'a') + ".." + std::string(20, 'b');
  EXPECT_EQ(risk::model::read_answer(Json{{"level", "risky"}, {"reason", long_reason}}.dump())->reason,
            std::string(78, 'a'));
  // Levels are matched by case, and a reason of only dots and spaces is tidied to nothing, which
  // counts as none.
  for (auto text : {R"({"level":"Risky","reason":"x"})", R"({"level":"check","reason":" ... "})",
                    R"({"level":"check"})", R"({"reason":"x"})", R"({"level":2,"reason":"x"})", "nope"})
    EXPECT_FALSE(risk::model::read_answer(text)) << text;
}

// The defaults make a reply that passes, so each case below spoils just the part it is about.
Json explained(std::string what_en, std::string why_en = "It needs it", std::string what_fr = "Lance ls",
               std::string why_fr = "Il en a besoin") {
  return {{"what_en", what_en}, {"why_en", why_en}, {"what_fr", what_fr}, {"why_fr", why_fr}};
}

TEST(AiReplies, ExplanationNeedsFourStringsAndNoReassurance) {
  auto good = explain::model::read_answer(explained("Runs  ls", "  ", "Lance l'outil").dump());
  ASSERT_TRUE(good);
  // A blank reason becomes none, while a blank `what` fails the whole reply, as the last check
  // shows.
  EXPECT_EQ(good->en, (explain::Words{"Runs ls", std::nullopt}));
  // The straight apostrophe comes out as the curly one in French.
  EXPECT_EQ(good->fr, (explain::Words{"Lance l\u2019outil", "Il en a besoin"}));
  EXPECT_EQ(good->source, explain::Source::model);

  auto long_what = explain::model::read_answer(explained(std::string(200, 'w')).dump());
  ASSERT_TRUE(long_what);
  EXPECT_EQ(long_what->en.what, std::string(160, 'w') + "…");

  // A key that is absent is refused, even for a reason, which may be blank.
  auto missing = explained("Runs ls");
  missing.erase("why_fr");
  EXPECT_FALSE(explain::model::read_answer(missing.dump()));
  // Reassurance in either language, in the `what` or the reason, throws the whole explanation
  // away.
  EXPECT_FALSE(explain::model::read_answer(explained("Runs ls, go ahead").dump()));
  EXPECT_FALSE(explain::model::read_answer(explained("Runs ls", "It is harmless").dump()));
  EXPECT_FALSE(explain::model::read_answer(explained("Runs ls", "x", "Lance ls", "C'est sans danger").dump()));
  EXPECT_FALSE(explain::model::read_answer(explained(" ").dump()));
}

TEST(AiReplies, ReassuranceIsWholeWordsOrPhrases) {
  // Case doesn't matter, accented capitals included, and a curly apostrophe matches like a
  // straight one.
  for (auto text : {"This is harmless.", "It's completely safe to run", "Don\u2019t worry, I'll be careful",
                    "nothing to worry about", "C'EST SÛR", "risk-free change"})
    EXPECT_TRUE(explain::reassures(text)) << text;
  // These hold `safe` only as part of a longer word, or not at all.
  for (auto text : {"unsafe", "safety first", "Deletes the build folder", ""})
    EXPECT_FALSE(explain::reassures(text)) << text;
}

}  // namespace
