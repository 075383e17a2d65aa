/*
 * Decides what an option's wording means, when two readings show the same question, and how a
 * question is written as JSON. The comparisons build on each other: same_question ends in
 * same_options, and both pass over details that may change while the question stands. The to_json
 * overloads are found by the JSON library through the types' namespace, so writing a Question also
 * writes its choices, its ask and that ask's topics.
 */
#include "question/question.h"

#include <algorithm>
#include <array>

#include "text/text.h"

namespace question {

namespace {

nlohmann::json null_or(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

// Looks for the phrases anywhere in the lowered label, so they have to be kept in lower case here.
bool Choice::lasts(std::string_view label) {
  static constexpr std::array<std::string_view, 5> kPhrases = {"don't ask again", "always allow", "for this session",
                                                               "during this session", "auto mode"};
  const std::string lower = text::ascii_lower(label);
  return std::ranges::any_of(kPhrases, [&](std::string_view p) { return lower.find(p) != std::string::npos; });
}

bool Choice::has_draft() const {
  if (kind != ChoiceKind::typed) return false;
  static constexpr std::array<std::string_view, 7> kPlaceholders = {
      "Type something",       "Type something else",   "Type your answer",          "None of the above",
      "Type your own answer", "Type your answer here", "Tell Claude what to change"};
  // Full stops are taken off first, so "Type something..." still matches its placeholder. The rest
  // must match exactly, capitals included; any other text counts as the person's draft.
  std::string_view text = label;
  while (text.ends_with('.')) text.remove_suffix(1);
  return std::ranges::find(kPlaceholders, text) == kPlaceholders.end();
}

// Options are compared in order, so the same ones rearranged differ. A typed option's label is
// left out, since it changes with the draft; the cursor, ticks and descriptions are left out too.
bool Question::same_options(const Question& a, const Question& b) {
  if (a.answer_by != b.answer_by || a.choices.size() != b.choices.size()) return false;
  return std::ranges::equal(a.choices, b.choices, [](const Choice& x, const Choice& y) {
    return x.key == y.key && x.kind == y.kind && (x.kind == ChoiceKind::typed || x.label == y.label);
  });
}

bool Question::same_question(const Question& a, const Question& b) {
  // Two asks match when they stand at the same topic, or when neither reading has one. Answered
  // marks and the review lines don't count.
  const bool same_ask = a.ask.has_value() == b.ask.has_value() && (!a.ask || a.ask->at == b.ask->at);
  return a.prompt == b.prompt && a.subject == b.subject && same_ask && a.command == b.command && a.file == b.file &&
         a.detail == b.detail && same_options(a, b);
}

std::string_view word(ChoiceKind kind) {
  switch (kind) {
    case ChoiceKind::answer:
      return "answer";
    case ChoiceKind::typed:
      return "typed";
    case ChoiceKind::chat:
      return "chat";
  }
  // Reached only by a value that none of the cases names.
  return "answer";
}

std::string_view word(Confidence confidence) { return confidence == Confidence::certain ? "certain" : "unsure"; }

std::string_view word(AnswerBy answer_by) { return answer_by == AnswerBy::cursor ? "cursor" : "digit"; }

void to_json(nlohmann::json& out, const Topic& topic) { out = {{"label", topic.label}, {"answered", topic.answered}}; }

void to_json(nlohmann::json& out, const Ask& ask) {
  out = {{"topics", ask.topics},
         {"at", ask.at},
         {"several_answers", ask.several_answers},
         {"submit_at", ask.submit_at ? nlohmann::json(*ask.submit_at) : nlohmann::json(nullptr)},
         {"submit_selected", ask.submit_selected},
         {"review", ask.review}};
}

void to_json(nlohmann::json& out, const Choice& choice) {
  // `ticked` has three states: null for an option without a tick state, else true or false.
  out = {{"key", choice.key},
         {"label", choice.label},
         {"selected", choice.selected},
         {"description", null_or(choice.description)},
         {"kind", word(choice.kind)},
         {"ticked", choice.ticked ? nlohmann::json(*choice.ticked) : nlohmann::json(nullptr)},
         {"declines", choice.declines},
         {"lasting", choice.lasting}};
}

void to_json(nlohmann::json& out, const Question& q) {
  // This assignment replaces whatever `out` held, so it has to come before the keys added one by
  // one below. Here an absent text is written as null and its key stays.
  out = {{"id", q.id},
         {"subject", null_or(q.subject)},
         {"prompt", null_or(q.prompt)},
         {"detail", null_or(q.detail)},
         {"command", null_or(q.command)}};
  // Absent file, said, rating and explanation leave their keys out.
  if (q.file) out["file"] = *q.file;
  if (q.said) out["said"] = *q.said;
  if (q.risk) out["risk"] = *q.risk;
  if (q.explain) out["explain"] = *q.explain;
  // The list is converted through the Choice overload above; with no choices it is an empty array,
  // not null.
  out["choices"] = q.choices;
  out["confidence"] = word(q.confidence);
  out["answer_by"] = word(q.answer_by);
  out["ask"] = q.ask ? nlohmann::json(*q.ask) : nlohmann::json(nullptr);
  out["side_effects"] = q.side_effects;
}

}  // namespace question
