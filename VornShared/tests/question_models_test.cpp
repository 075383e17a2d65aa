/*
 * Feeds hand-written JSON to the question, risk and setup decoders and checks the resulting
 * values, the defaults for absent members and the exact text of decode errors. Many question cases
 * start from one small valid question and change a single member through the two builders below.
 * Headlines and risk words are looked up in a shared main bundle, so the tests that check them put
 * their own bundle in place first and set it back to null before they end.
 */
#include "base/json/encode.h"
#include "vornshared/models/question.h"
#include "vornshared/models/risk.h"
#include "vornshared/models/setup.h"

#include "temp_folder.h"
#include "vornshared/runtime/bundle.h"
#include "main_bundle.h"

#include <gtest/gtest.h>

using namespace VornShared;
using Json = nlohmann::json;
using VornSharedTest::TempFolder;
// gtest's Test::Setup trap hides the name inside test bodies.
using ServiceSetup = VornShared::Setup;

namespace {

// Members of extra replace defaults of the same name or are added beside them. A merge can't
// remove a default.
Json choice(Json extra = Json::object()) {
  Json c = {{"key", 1}, {"label", "Yes"}, {"selected", true}};
  c.update(extra);
  return c;
}

// The merge is shallow: passing choices replaces the whole array, not its first entry. A case that
// needs a member gone has to erase it from the result.
Json question(Json extra = Json::object()) {
  Json q = {{"id", "r-q1"}, {"choices", Json::array({choice()})}, {"confidence", "certain"}};
  q.update(extra);
  return q;
}

}  // namespace

// The wire names use underscores. Nulls are spread over the input on purpose, to show that a null
// optional member reads like an absent one and doesn't fail the decode.
TEST(ModelQuestion, DecodesTheServicesQuestion) {
  auto got = decode<Question>(Json::parse(R"({
    "id": "abc-q3", "subject": "Bash", "prompt": "Run this?", "command": "rm -rf build", "file": null,
    "risk": {"level": "check", "reason": "Deletes files", "source": "rules"},
    "explain": {"en": {"what": "Deletes build"}, "fr": {"what": "Supprime build", "why": null}, "source": "model"},
    "choices": [
      {"key": 1, "label": "Yes", "selected": true},
      {"key": 2, "label": "Yes, and don't ask again", "selected": false, "kind": null, "lasting": true, "ticked": false},
      {"key": 3, "label": "No, tell Claude", "selected": false, "kind": "typed", "declines": true, "description": "say why"}
    ],
    "confidence": "unsure", "answer_by": "keys",
    "ask": {"topics": [{"label": "Scope", "answered": true}], "at": 1, "several_answers": false, "submit_at": 4},
    "side_effects": false})"));
  ASSERT_TRUE(got) << got.error().description();
  EXPECT_EQ(got->id, "abc-q3");
  // The prompt wins over the subject, which is "Bash" here.
  EXPECT_EQ(got->headline(), "Run this?");
  EXPECT_EQ(got->file, std::nullopt);
  EXPECT_EQ(got->risk, (Risk{Risk::Level::check, "Deletes files", Risk::Source::rules}));
  EXPECT_EQ(got->explain->fr, (Explanation::Words{"Supprime build"}));
  ASSERT_EQ(got->choices.size(), 3u);
  EXPECT_EQ(got->choices[0], (Choice{1, "Yes", true}));
  // This choice has a null kind and the first has none; both come out as a plain answer.
  EXPECT_EQ(got->choices[1].kind, ChoiceKind::answer);
  EXPECT_TRUE(got->choices[1].lasting);
  EXPECT_FALSE(got->choices[1].declines);
  // Comparing the optional with false also proves it holds a value, since an empty optional
  // doesn't equal false. The next line shows the other state: a choice that never mentions ticked.
  EXPECT_EQ(got->choices[1].ticked, false);
  EXPECT_EQ(got->choices[0].ticked, std::nullopt);
  EXPECT_EQ(got->choices[2].kind, ChoiceKind::typed);
  EXPECT_EQ(got->choices[2].id(), 3);
  EXPECT_EQ(got->confidence, Confidence::unsure);
  // The input's submit_at of 4 leaves no trace in the value compared here.
  EXPECT_EQ(got->ask, (Ask{{{"Scope", true}}, 1, false, {}}));
  EXPECT_FALSE(got->hasSideEffects());
}

// An error gives the path to the faulty member, with dots between levels and an index in brackets
// for lists. The path uses the model's spelling, not the wire's: a missing several_answers is
// reported as ask.severalAnswers. Words are matched by exact case, so "Rules" is refused where
// "rules" is accepted.
TEST(ModelQuestion, FailuresOfAQuestion) {
  struct Case {
    Json json;
    const char* description;
  } cases[] = {
      {[] {
         // Erased by hand because the builder can only add or replace members.
         auto q = question();
         q.erase("confidence");
         return q;
       }(),
       "confidence is missing"},
      {question({{"choices", {choice({{"kind", "other"}})}}}),
       "choices[0].kind \"other\" is not one of answer, typed, chat"},
      {question({{"risk", {{"level", "high"}, {"reason", "r"}, {"source", "rules"}}}}),
       "risk.level \"high\" is not one of low, check, risky"},
      {question({{"risk", {{"level", "low"}, {"reason", "r"}, {"source", "Rules"}}}}),
       "risk.source \"Rules\" is not one of rules, model"},
      {question({{"explain", {{"en", {{"what", "x"}}}, {"source", "rules"}}}}), "explain.fr is missing"},
      {question({{"ask", {{"topics", Json::array()}, {"at", 0}}}}), "ask.severalAnswers is missing"},
      {question({{"side_effects", "no"}}), "sideEffects expects a boolean, found a string"},
  };
  for (const auto& c : cases) {
    auto got = decode<Question>(c.json);
    ASSERT_FALSE(got) << c.json;
    EXPECT_EQ(got.error().description(), c.description);
  }
}

// The headline falls back from prompt to subject to a translated waiting text. Presence decides,
// not content: an empty prompt still beats the subject "Edit" and gives an empty headline.
TEST(ModelQuestion, HeadlineAndSideEffects) {
  TempFolder folder;
  // Only the last fallback is in the table, so French in a result proves that the text came
  // through the bundle.
  folder.write("fr.lproj/Localizable.json", R"({"Waiting for an answer": "En attente d'une réponse"})");
  VornSharedTest::MainBundle::use(std::make_shared<Bundle>(folder.path(), std::vector<std::string>{"fr"}));
  struct Case {
    Json extra;
    const char* headline;
  } cases[] = {
      {{{"prompt", ""}, {"subject", "Edit"}}, ""},
      {{{"subject", "Edit"}}, "Edit"},
      {Json::object(), "En attente d'une réponse"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode<Question>(question(c.extra))->headline(), c.headline);
  // The bundle is shared state; left in place, it would give French words to later tests in this
  // process.
  VornSharedTest::MainBundle::use(nullptr);
  // A question that doesn't mention side effects counts as having them, so the cautious reading is
  // the default.
  EXPECT_TRUE(decode<Question>(question())->hasSideEffects());
  EXPECT_TRUE(decode<Question>(question({{"side_effects", true}}))->hasSideEffects());
}

// Reviewing depends on the position having moved past the last topic, not on the answers. With two
// topics, position 2 is reviewing although "b" is unanswered, and position 1 is not. With no
// topics, position 0 is already past the end.
TEST(ModelQuestion, Reviewing) {
  struct Case {
    const char* json;
    bool reviewing;
  } cases[] = {
      {R"({"topics": [{"label": "a", "answered": true}, {"label": "b", "answered": false}], "at": 2, "several_answers": true})",
       true},
      {R"({"topics": [{"label": "a", "answered": true}, {"label": "b", "answered": false}], "at": 1, "several_answers": true})",
       false},
      {R"({"topics": [], "at": 0, "several_answers": false, "review": null})", true},
  };
  for (const auto& c : cases) {
    auto ask = decode<Ask>(Json::parse(c.json));
    ASSERT_TRUE(ask) << c.json;
    EXPECT_EQ(ask->reviewing(), c.reviewing) << c.json;
    // Holds both for an absent review and for the explicit null in the last case.
    EXPECT_TRUE(ask->review.empty());
  }
}

TEST(ModelRisk, LevelsAreOrderedAndWorded) {
  using L = Risk::Level;
  EXPECT_GT(L::check, L::low);
  EXPECT_LT(L::check, L::risky);
  // The order of the levels lets std::max pick the gravest of several, so reordering the enum
  // would change results.
  EXPECT_EQ(std::max({L::low, L::risky, L::check}), L::risky);
  // With no folder to read and no languages, no translation can be found, and the English words
  // are expected.
  VornSharedTest::MainBundle::use(std::make_shared<Bundle>("/nonexistent", std::vector<std::string>{}));
  EXPECT_EQ(words(L::low), "Low risk");
  EXPECT_EQ(words(L::check), "Check first");
  EXPECT_EQ(words(L::risky), "Risky");
  VornSharedTest::MainBundle::use(nullptr);
}

// The list is walked in order and the region is ignored: "de-DE" has no words here and is skipped,
// then "fr-CH" gives French before "en-US" is reached. Matching is by exact case, so "FR" finds
// nothing and ends in English, as the empty list does.
TEST(ModelRisk, ExplanationWordsFollowThePreferredLanguages) {
  Explanation e{{"Deletes build"}, {"Supprime build"}, Explanation::Source::model};
  struct Case {
    std::vector<std::string> preferred;
    const char* what;
  } cases[] = {
      {{"de-DE", "fr-CH", "en-US"}, "Supprime build"},
      {{"en-GB", "fr-FR"}, "Deletes build"},
      {{}, "Deletes build"},
      {{"FR"}, "Deletes build"},
      {{"fr"}, "Supprime build"},
  };
  for (const auto& c : cases) EXPECT_EQ(e.words(c.preferred).what, c.what);
}

TEST(ModelRisk, EncodesWhatItDecodes) {
  auto explanation = decode<Explanation>(Json::parse(
      R"({"en": {"what": "Lists files", "why": "to look"}, "fr": {"what": "Liste les fichiers", "why": null}, "source": "rules"})"));
  ASSERT_TRUE(explanation);
  EXPECT_EQ(explanation->fr.why, std::nullopt);
  Json written = json::encode(*explanation);
  // The null why that was read is left out when written, so the output is not the input byte for
  // byte. Decoding it again still gives an equal value.
  EXPECT_EQ(
      written,
      Json::parse(
          R"({"en": {"what": "Lists files", "why": "to look"}, "fr": {"what": "Liste les fichiers"}, "source": "rules"})"));
  EXPECT_EQ(decode<Explanation>(written), explanation);

  Risk risk{Risk::Level::risky, "Pushes to main", Risk::Source::model};
  EXPECT_EQ(json::encode(risk), Json::parse(R"({"level": "risky", "reason": "Pushes to main", "source": "model"})"));
  EXPECT_EQ(decode<Risk>(json::encode(risk)), risk);
}

TEST(ModelSetup, SetupAndQuitCheck) {
  auto setup = decode<ServiceSetup>(
      Json::parse(R"({"state": "failed", "message": "No panex.", "reason": "panex_missing", "note": null})"));
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->reason, ServiceSetup::Reason::panexMissing);
  EXPECT_EQ(decode<ServiceSetup>(Json::parse(R"({"state": "ready", "message": "", "reason": null})"))->reason,
            std::nullopt);
  // A null reason is fine, but an unknown word fails the whole decode instead of turning into no
  // reason.
  EXPECT_FALSE(decode<ServiceSetup>(Json::parse(R"({"state": "ready", "message": "", "reason": "other"})")));

  EXPECT_EQ(decode<QuitCheck>(Json::parse(R"({"running_agents": 2, "on_quit": "keep"})")),
            (QuitCheck{2, OnQuit::keep}));
  EXPECT_FALSE(decode<QuitCheck>(Json::parse(R"({"running_agents": 2, "on_quit": "never"})")));
  EXPECT_EQ(json::encode(OnQuit::stop), "stop");
}
