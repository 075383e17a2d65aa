// Turning a chosen choice into the keys typed into the agent's pane: its
// number, or cursor moves from the highlighted row followed by Enter.
#include <string>

#include "question/question.h"

namespace question {

namespace {

// Screen row of choice `index`: a form's submit row sits among the choices.
std::size_t position(const Question& q, std::size_t index) {
  const bool after_submit = q.ask && q.ask->submit_at && index >= *q.ask->submit_at;
  return after_submit ? index + 1 : index;
}

std::optional<std::size_t> first_index(const Question& q, auto&& pred) {
  for (std::size_t i = 0; i < q.choices.size(); ++i)
    if (pred(q.choices[i])) return i;
  return std::nullopt;
}

Keys repeat(const char* name, std::size_t times) { return Keys(times, name); }

}  // namespace

std::optional<Keys> Question::keys_for(std::uint8_t key) const {
  if (agent == Agent::grok && subject == "Plan") {
    // The plan screen offers "a approve" and "q quit plan".
    if (key == 1) return Keys{"a"};
    if (key == 2) return Keys{"q"};
    return std::nullopt;
  }
  // A digit typed while the cursor is in a text field goes into the field.
  if (answer_by == AnswerBy::cursor || in_text_field) {
    auto keys = moves_to(key);
    if (keys) keys->push_back("enter");
    return keys;
  }
  if (!first_index(*this, [&](const Choice& c) { return c.key == key; })) return std::nullopt;
  // No key is named "12", and typing its digits would pick choice 1 first:
  // past 9 only the cursor can reach a choice.
  if (key > 9) {
    auto keys = moves_to(key);
    if (keys) keys->push_back("enter");
    return keys;
  }
  return Keys{std::to_string(key)};
}

std::optional<Keys> Question::moves_to(std::uint8_t key) const {
  const auto target = first_index(*this, [&](const Choice& c) { return c.key == key; });
  if (!target) return std::nullopt;
  const std::size_t to = position(*this, *target);

  std::size_t from;
  if (const auto cursor = first_index(*this, [](const Choice& c) { return c.selected; }))
    from = position(*this, *cursor);
  else if (ask && ask->submit_at && ask->submit_selected)
    from = *ask->submit_at;
  else
    return std::nullopt;

  // OpenCode's permission options stand side by side.
  const bool sideways = !ask && agent == Agent::opencode;
  const char* forward = sideways ? "right" : "down";
  const char* backward = sideways ? "left" : "up";
  return to > from ? repeat(forward, to - from) : repeat(backward, from - to);
}

std::optional<Keys> Question::moves_to_submit() const {
  if (!ask || !ask->submit_at) return std::nullopt;
  if (ask->submit_selected) return Keys{};
  const auto cursor = first_index(*this, [](const Choice& c) { return c.selected; });
  if (!cursor) return std::nullopt;
  const std::size_t from = position(*this, *cursor);
  const std::size_t submit = *ask->submit_at;
  return from < submit ? repeat("down", submit - from) : repeat("up", from - submit);
}

}  // namespace question
