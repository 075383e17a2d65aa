// The service's record of one question an agent waits on: what it asks, what
// it would do, the choices it offers, how sure the reading is and how a
// choice is typed back. Every screen parser makes one; the inbox stores it,
// compares readings and sends it to the app as JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent_kind/agent_kind.h"
#include "explain/explain.h"
#include "risk/risk.h"

namespace question {

enum class ChoiceKind : std::uint8_t { answer, typed, chat };
enum class Confidence : std::uint8_t { certain, unsure };
enum class AnswerBy : std::uint8_t { digit, cursor };

// Which parser read a question; the numbers are the parser numbers.
using Agent = agent_kind::Kind;

// Key names handed to the pane server, in order ("1", "enter", "down"...).
using Keys = std::vector<std::string>;

struct Topic {
  std::string label;
  bool answered = false;

  bool operator==(const Topic&) const = default;
};

// The state of a multi-question form.
struct Ask {
  std::vector<Topic> topics;
  std::size_t at = 0;  // topic on screen; topics.size() on the review page
  bool several_answers = false;
  // The submit row comes after the first `submit_at` choices.
  std::optional<std::size_t> submit_at;
  bool submit_selected = false;
  std::vector<std::string> review;

  bool operator==(const Ask&) const = default;
};

struct Choice {
  std::string label;
  std::uint8_t key = 0;
  bool selected = false;
  std::optional<std::string> description;
  ChoiceKind kind = ChoiceKind::answer;
  std::optional<bool> ticked;  // tick boxes only
  bool declines = false;
  bool lasting = false;

  // Whether a label promises to answer later questions of the same kind.
  static bool lasts(std::string_view label);
  // Whether a typed choice holds text the person typed (not a placeholder).
  bool has_draft() const;

  bool operator==(const Choice&) const = default;
};

struct Question {
  std::string id;
  std::optional<std::string> subject;
  std::optional<std::string> prompt;
  std::optional<std::string> detail;
  std::optional<std::string> command;
  std::optional<std::string> file;
  std::optional<std::string> said;
  std::optional<risk::Risk> risk;
  std::optional<explain::Explanation> explain;
  std::vector<Choice> choices;
  Confidence confidence = Confidence::unsure;
  AnswerBy answer_by = AnswerBy::digit;
  std::optional<Ask> ask;
  bool side_effects = false;
  // The extra permissions a command asks for, as the agent names them
  // ("network", "write `/tmp`"); shown in the detail, not serialized.
  std::vector<std::string> permissions;
  bool in_text_field = false;   // not serialized
  Agent agent = Agent::claude;  // not serialized

  // Same answer mode and the same choices, position by position (key, kind
  // and, except for typed choices, label).
  static bool same_options(const Question& a, const Question& b);
  // The same question on screen although the cursor, ticks or drafts moved.
  static bool same_question(const Question& a, const Question& b);

  // Keys that pick the choice with `key`, or none when it can't be picked.
  std::optional<Keys> keys_for(std::uint8_t key) const;
  // Only the cursor moves to that choice (no Enter).
  std::optional<Keys> moves_to(std::uint8_t key) const;
  // The cursor moves to the submit row of a form (no Enter).
  std::optional<Keys> moves_to_submit() const;

  bool operator==(const Question&) const = default;
};

std::string_view word(ChoiceKind kind);
std::string_view word(Confidence confidence);
std::string_view word(AnswerBy answer_by);

// The JSON the app decodes. Built as values; like every reply object they
// reach the wire with their keys in byte order.
void to_json(nlohmann::json& out, const Topic& topic);
void to_json(nlohmann::json& out, const Ask& ask);
void to_json(nlohmann::json& out, const Choice& choice);
void to_json(nlohmann::json& out, const Question& question);

}  // namespace question
