// The question an agent waits on, as the service read it from the agent's
// screen: its choices, the multi-question form it may be a step of, and
// what the app shows for it.
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/risk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

enum class ChoiceKind { answer, typed, chat };
enum class Confidence { certain, unsure };

constexpr auto json_enum(const ChoiceKind*) {
  return json::words<ChoiceKind>(
      {{"answer", ChoiceKind::answer}, {"typed", ChoiceKind::typed}, {"chat", ChoiceKind::chat}});
}
constexpr auto json_enum(const Confidence*) {
  return json::words<Confidence>({{"certain", Confidence::certain}, {"unsure", Confidence::unsure}});
}

struct Choice {
  std::int64_t key = 0;  // its number on the agent's screen; also its identity
  std::string label;
  bool selected = false;
  std::optional<std::string> description;
  ChoiceKind kind = ChoiceKind::answer;
  std::optional<bool> ticked;  // none: the option has no tick box
  bool declines = false;
  bool lasting = false;

  std::int64_t id() const { return key; }
  bool operator==(const Choice&) const = default;
};

struct Topic {
  std::string label;
  bool answered = false;
  bool operator==(const Topic&) const = default;
};

// The state of a multi-question form.
struct Ask {
  std::vector<Topic> topics;
  std::int64_t at = 0;  // the step shown now, from 0
  bool severalAnswers = false;
  std::vector<std::string> review;

  // The form stands past its last tab, at its review step.
  bool reviewing() const { return at == static_cast<std::int64_t>(topics.size()); }
  bool operator==(const Ask&) const = default;
};

struct Question {
  std::string id;
  std::optional<std::string> subject;
  std::optional<std::string> prompt;
  std::optional<std::string> detail;
  std::optional<std::string> command;
  std::optional<std::string> file;
  std::optional<std::string> said;
  std::optional<Risk> risk;
  std::optional<Explanation> explain;
  std::vector<Choice> choices;
  Confidence confidence = Confidence::certain;
  std::optional<Ask> ask;
  std::optional<bool> sideEffects;

  // The prompt, else the subject, else "Waiting for an answer".
  std::string headline() const;
  // Unknown counts as having side effects.
  bool hasSideEffects() const { return sideEffects.value_or(true); }
  bool operator==(const Question&) const = default;
};

inline auto json_record(const Choice*) {
  return json::record("Choice", json::required("key", &Choice::key), json::required("label", &Choice::label),
                      json::required("selected", &Choice::selected), json::field("description", &Choice::description),
                      json::field("kind", &Choice::kind), json::field("ticked", &Choice::ticked),
                      json::field("declines", &Choice::declines), json::field("lasting", &Choice::lasting));
}

inline auto json_record(const Topic*) {
  return json::record("Topic", json::required("label", &Topic::label), json::required("answered", &Topic::answered));
}

inline auto json_record(const Ask*) {
  return json::record("Ask", json::required("topics", &Ask::topics), json::required("at", &Ask::at),
                      json::required("several_answers", &Ask::severalAnswers), json::field("review", &Ask::review));
}

inline auto json_record(const Question*) {
  return json::record("Question", json::required("id", &Question::id), json::field("subject", &Question::subject),
                      json::field("prompt", &Question::prompt), json::field("detail", &Question::detail),
                      json::field("command", &Question::command), json::field("file", &Question::file),
                      json::field("said", &Question::said), json::field("risk", &Question::risk),
                      json::field("explain", &Question::explain), json::required("choices", &Question::choices),
                      json::required("confidence", &Question::confidence), json::field("ask", &Question::ask),
                      json::field("side_effects", &Question::sideEffects));
}

}  // namespace VornShared
