// The question an agent waits on, as the service read it from the agent's
// screen: its choices, the multi-question form it may be a step of, and
// what the app shows for it.
#pragma once

#include "client/json_decode.h"
#include "models/risk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

enum class ChoiceKind { answer, typed, chat };
enum class Confidence { certain, unsure };

template <>
struct EnumWords<ChoiceKind> {
  static constexpr std::array words{std::pair{ChoiceKind::answer, "answer"}, std::pair{ChoiceKind::typed, "typed"},
                                    std::pair{ChoiceKind::chat, "chat"}};
};
template <>
struct EnumWords<Confidence> {
  static constexpr std::array words{std::pair{Confidence::certain, "certain"}, std::pair{Confidence::unsure, "unsure"}};
};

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

inline auto jsonRecord(const Choice*) {
  return record(required("key", &Choice::key), required("label", &Choice::label),
                required("selected", &Choice::selected), optional("description", &Choice::description),
                optional("kind", &Choice::kind), optional("ticked", &Choice::ticked),
                optional("declines", &Choice::declines), optional("lasting", &Choice::lasting));
}

inline auto jsonRecord(const Topic*) {
  return record(required("label", &Topic::label), required("answered", &Topic::answered));
}

inline auto jsonRecord(const Ask*) {
  return record(required("topics", &Ask::topics), required("at", &Ask::at),
                required("several_answers", &Ask::severalAnswers), optional("review", &Ask::review));
}

inline auto jsonRecord(const Question*) {
  return record(
      required("id", &Question::id), optional("subject", &Question::subject), optional("prompt", &Question::prompt),
      optional("detail", &Question::detail), optional("command", &Question::command), optional("file", &Question::file),
      optional("said", &Question::said), optional("risk", &Question::risk), optional("explain", &Question::explain),
      required("choices", &Question::choices), required("confidence", &Question::confidence),
      optional("ask", &Question::ask), optional("side_effects", &Question::sideEffects));
}

}  // namespace VornShared
