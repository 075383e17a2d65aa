// The risk rating, explanation and question records and their JSON.
#include <gtest/gtest.h>

#include <functional>

#include "explain/explain.h"
#include "question/question.h"
#include "risk/risk.h"

namespace {

using question::Choice;
using question::ChoiceKind;
using question::Question;
using risk::Risk;
using risk::RiskLevel;
using risk::RiskSource;

// The result is one of the two records as a whole, never a mix of one's level and the other's
// reason. On a tie the receiver's wording and source stay, so a model can raise a rating made by
// rules but not reword it at the same level.
TEST(RiskRecord, RaisedByKeepsTheHigherLevel) {
  const Risk low_rules{RiskLevel::low, "Only looks, changes nothing", RiskSource::rules};
  const Risk risky_rules{RiskLevel::risky, "Deletes files", RiskSource::rules};
  const Risk risky_model{RiskLevel::risky, "Wipes the folder", RiskSource::model};
  const Risk check_model{RiskLevel::check, "Changes settings", RiskSource::model};
  EXPECT_EQ(low_rules.raised_by(risky_model), risky_model);
  EXPECT_EQ(risky_rules.raised_by(check_model), risky_rules);
  EXPECT_EQ(risky_rules.raised_by(risky_model), risky_rules);  // equal: the receiver stays
}

// Words are matched exactly and in lower case; anything else gives no level instead of a default.
TEST(RiskRecord, LevelWords) {
  struct Case {
    const char* word;
    std::optional<RiskLevel> level;
  } cases[] = {{"low", RiskLevel::low}, {"check", RiskLevel::check}, {"risky", RiskLevel::risky},
               {"Low", std::nullopt},   {"high", std::nullopt},      {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(risk::level_from(c.word), c.level) << c.word;
  // The order of the enumerators carries meaning: comparing levels depends on it, so a new level
  // has to be put in its proper place.
  EXPECT_TRUE(RiskLevel::low < RiskLevel::check && RiskLevel::check < RiskLevel::risky);
}

// The library sorts object keys by name, so the text can be compared as a whole.
TEST(RiskRecord, Json) {
  const nlohmann::json j = Risk{RiskLevel::risky, "Deletes files", RiskSource::rules};
  EXPECT_EQ(j.dump(), R"({"level":"risky","reason":"Deletes files","source":"rules"})");
}

// The key is left out, not written as null. The two languages are independent: here the French
// side has a reason and the English one has none.
TEST(ExplainRecord, WhyIsLeftOutWhenAbsent) {
  const explain::Explanation e{
      {"Lists the files", std::nullopt}, {"Liste les fichiers", "Rien ne change"}, explain::Source::model};
  EXPECT_EQ(nlohmann::json(e).dump(),
            R"({"en":{"what":"Lists the files"},"fr":{"what":"Liste les fichiers","why":"Rien ne change"},)"
            R"("source":"model"})");
  // Same texts, other source: equality has to notice who wrote the explanation.
  explain::Explanation by_rules = e;
  by_rules.source = explain::Source::rules;
  EXPECT_NE(e, by_rules);
}

// The starting record for the tests below. Each call builds a fresh one, so a test may change its
// copy freely. File, detail, ask and the ratings are left unset, which lets a test show the effect
// of setting them.
Question permission() {
  Question q;
  q.subject = "Bash command";
  q.prompt = "Do you want to proceed?";
  q.command = "rm -rf build";
  q.answer_by = question::AnswerBy::digit;
  q.confidence = question::Confidence::certain;
  q.side_effects = true;
  q.choices = {{.label = "Yes", .key = 1, .selected = true},
               {.label = "Yes, and don't ask again", .key = 2, .description = "for rm", .lasting = true},
               {.label = "No", .key = 3, .declines = true}};
  return q;
}

// Absent values come in two forms. Subject, prompt, detail, command, ask and a choice's
// description and ticked are written as null; file, said, risk and explain are left out. A reader
// of the JSON can tell the two apart, so moving a field from one group to the other changes the
// format.
TEST(QuestionJson, AbsentFieldsAreNullOrLeftOut) {
  Question q;
  q.choices = {{.label = "Yes", .key = 1}};
  EXPECT_EQ(nlohmann::json(q).dump(),
            R"({"answer_by":"digit","ask":null,"choices":[{"declines":false,"description":null,"key":1,)"
            R"("kind":"answer","label":"Yes","lasting":false,"selected":false,"ticked":null}],)"
            R"("command":null,"confidence":"unsure","detail":null,"id":"","prompt":null,"side_effects":false,)"
            R"("subject":null})");
}

// Compared as parsed values, so the order and spacing of the expected text don't matter.
TEST(QuestionJson, EveryField) {
  Question q = permission();
  q.id = "run1-q7";
  q.detail = "Removes the build folder";
  q.file = "build";
  q.said = "Cleaning up.";
  q.risk = Risk{RiskLevel::risky, "Deletes files", RiskSource::rules};
  // No source is given, and the expected JSON says "rules": that is the default.
  q.explain = explain::Explanation{{"Deletes build", "To start over"}, {"Supprime build", std::nullopt}};
  // submit_selected isn't set here but is still written, as false.
  q.ask = question::Ask{.topics = {{"Scope", true}, {"Name", false}},
                        .at = 1,
                        .several_answers = true,
                        .submit_at = 3,
                        .review = {"All"}};
  // Turning one choice into a typed one and ticking another shows that kind and ticked are written
  // per choice. The second choice stays lasting, as the flag doesn't depend on the kind.
  q.choices[0].ticked = true;
  q.choices[1].kind = ChoiceKind::typed;
  q.in_text_field = true;
  // Set to something other than what permission() has, so that the two unwritten fields would show
  // up if they were written by mistake.
  q.agent = question::Agent::grok;
  const nlohmann::json expected = nlohmann::json::parse(R"({
    "id": "run1-q7", "subject": "Bash command", "prompt": "Do you want to proceed?",
    "detail": "Removes the build folder", "command": "rm -rf build", "file": "build", "said": "Cleaning up.",
    "risk": {"level": "risky", "reason": "Deletes files", "source": "rules"},
    "explain": {"en": {"what": "Deletes build", "why": "To start over"}, "fr": {"what": "Supprime build"},
                "source": "rules"},
    "choices": [
      {"key": 1, "label": "Yes", "selected": true, "description": null, "kind": "answer", "ticked": true,
       "declines": false, "lasting": false},
      {"key": 2, "label": "Yes, and don't ask again", "selected": false, "description": "for rm", "kind": "typed",
       "ticked": null, "declines": false, "lasting": true},
      {"key": 3, "label": "No", "selected": false, "description": null, "kind": "answer", "ticked": null,
       "declines": true, "lasting": false}],
    "confidence": "certain", "answer_by": "digit",
    "ask": {"topics": [{"label": "Scope", "answered": true}, {"label": "Name", "answered": false}], "at": 1,
            "several_answers": true, "submit_at": 3, "submit_selected": false, "review": ["All"]},
    "side_effects": true})");
  EXPECT_EQ(nlohmann::json(q), expected);  // the text field flag and the parser never show
}

// Looks for known phrases anywhere in the label and ignores case, so text before or after the
// phrase makes no difference. A plain "Yes" has none of them.
TEST(QuestionModel, Lasts) {
  struct Case {
    const char* label;
    bool lasts;
  } cases[] = {
      {"Yes, and don't ask again for npm test commands in /src", true},
      {"ALWAYS ALLOW this tool", true},
      {"Yes, for this session", true},
      {"Yes, allow all edits during this session", true},
      {"Yes, and enable auto mode", true},
      {"Yes", false},
      {"Yes, and don\u2019t ask again", false},  // only the ASCII apostrophe
  };
  for (const auto& c : cases) EXPECT_EQ(Choice::lasts(c.label), c.lasts) << c.label;
}

// A typed choice has a draft unless its label is one of the known placeholders. So "..." and even
// an empty label count as drafts, while "Type something" counts as a placeholder with or without
// its full stop. Other kinds never have one, whatever the label says.
TEST(QuestionModel, HasDraft) {
  struct Case {
    ChoiceKind kind;
    const char* label;
    bool draft;
  } cases[] = {
      {ChoiceKind::typed, "Type something.", false},
      {ChoiceKind::typed, "Type something", false},
      {ChoiceKind::typed, "Type your answer...", false},
      {ChoiceKind::typed, "None of the above", false},
      {ChoiceKind::typed, "Type your own answer", false},
      {ChoiceKind::typed, "Type your answer here", false},
      {ChoiceKind::typed, "use port 8080", true},
      {ChoiceKind::typed, "...", true},
      {ChoiceKind::typed, "", true},
      {ChoiceKind::answer, "use port 8080", false},
      {ChoiceKind::chat, "Chat about this", false},
  };
  for (const auto& c : cases) {
    Choice choice{.label = c.label, .kind = c.kind};
    EXPECT_EQ(choice.has_draft(), c.draft) << c.label;
  }
}

// Decides whether two readings show one question drawn again. Cursor, ticks, said, confidence,
// risk and descriptions may differ. A change of the texts that ask, of the way to answer, or of
// the number, key, kind or answer label of the choices makes it another question.
TEST(QuestionModel, SameQuestion) {
  struct Case {
    const char* name;
    // Each lambda has its own type; std::function gives them one column in the table.
    std::function<void(Question&)> change;
    bool same;
  } cases[] = {
      {"cursor moved",
       [](Question& q) {
         // The cursor is moved by hand, from the first choice to the last, so that just one stays
         // selected as on a real screen.
         q.choices[0].selected = false;
         q.choices[2].selected = true;
       },
       true},
      {"ticks, said, confidence, rating",
       [](Question& q) {
         // Changed together in one row: if one of these fields began to count, this row would fail
         // without telling which.
         q.choices[0].ticked = true;
         q.said = "Now";
         q.confidence = question::Confidence::unsure;
         q.risk = Risk{};
         q.choices[1].description = "other";
       },
       true},
      {"choice became typed", [](Question& q) { q.choices[1].kind = ChoiceKind::typed; }, false},
      {"answer label changed", [](Question& q) { q.choices[0].label = "Yes please"; }, false},
      {"key changed", [](Question& q) { q.choices[2].key = 4; }, false},
      {"choice added", [](Question& q) { q.choices.push_back({.label = "Maybe", .key = 4}); }, false},
      {"answered by cursor", [](Question& q) { q.answer_by = question::AnswerBy::cursor; }, false},
      {"prompt", [](Question& q) { q.prompt.reset(); }, false},
      {"subject", [](Question& q) { q.subject = "Edit file"; }, false},
      {"command", [](Question& q) { q.command = "rm -rf dist"; }, false},
      {"file", [](Question& q) { q.file = "a.txt"; }, false},
      {"detail", [](Question& q) { q.detail = "why"; }, false},
      {"form appeared", [](Question& q) { q.ask = question::Ask{}; }, false},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row, so changes don't add up.
    Question changed = permission();
    c.change(changed);
    EXPECT_EQ(Question::same_question(permission(), changed), c.same) << c.name;
  }
}

// A typed choice's label changes with each key pressed, so it is not compared, though its kind
// still is. Answered marks on the tabs don't count either. Moving to another tab does, because it
// shows another question.
TEST(QuestionModel, SameQuestionIgnoresDraftsButNotTabs) {
  Question a = permission();
  a.choices[1].kind = ChoiceKind::typed;
  a.choices[1].label = "Type something";
  a.ask = question::Ask{.topics = {{"One", false}, {"Two", false}}, .at = 0};
  Question b = a;
  b.choices[1].label = "use port 8080";
  b.ask->topics[0].answered = true;
  EXPECT_TRUE(Question::same_question(a, b));
  // The same two records are unequal as values: same_question is the looser test of the two.
  EXPECT_NE(a, b);
  // From here the current tab is the one difference that matters, so the result flips because of
  // it.
  b.ask->at = 1;
  EXPECT_FALSE(Question::same_question(a, b));
}

// Equality covers more than the JSON does. Two records that differ in the text field flag write
// the same JSON, so equal JSON doesn't prove equal records.
TEST(QuestionModel, EqualityCountsUnwrittenFields) {
  Question in_field = permission();
  in_field.in_text_field = true;
  Question other_parser = permission();
  other_parser.agent = question::Agent::codex;
  EXPECT_EQ(permission(), permission());
  EXPECT_NE(permission(), in_field);
  EXPECT_NE(permission(), other_parser);
  EXPECT_EQ(nlohmann::json(permission()), nlohmann::json(in_field));
}

}  // namespace
