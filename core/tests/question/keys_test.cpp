// Keys typed for a chosen choice.
#include <gtest/gtest.h>

#include "question/question.h"

namespace {

using question::Agent;
using question::AnswerBy;
using question::Keys;
using question::Question;

// A question with choices keyed 1..count, the cursor on `selected` (0: none).
Question list(std::size_t count, std::size_t selected, AnswerBy by, Agent agent = Agent::claude) {
  Question q;
  q.answer_by = by;
  q.agent = agent;
  for (std::size_t i = 1; i <= count; ++i)
    q.choices.push_back({.label = "Option", .key = static_cast<std::uint8_t>(i), .selected = i == selected});
  return q;
}

// `submit_at` is the number of choices above the submit row: with 4 of 6 it lies between choices 4
// and 5. With `selected` 0 and `submit_selected` true, the cursor is on that row and on no choice.
Question form(std::size_t count, std::size_t selected, std::size_t submit_at, bool submit_selected) {
  Question q = list(count, selected, AnswerBy::cursor);
  q.ask = question::Ask{.several_answers = true, .submit_at = submit_at, .submit_selected = submit_selected};
  return q;
}

// The agent together with the subject "Plan" selects the letter keys, which need no cursor.
Question plan() {
  Question q = list(2, 0, AnswerBy::cursor, Agent::grok);
  q.subject = "Plan";
  return q;
}

// The submit row takes a step of its own. From choice 2 to choice 6 with the row after 4, the
// cursor passes 3, 4, submit and 5 before it lands on 6: five moves, then enter. Without a known
// cursor, or for a key that no choice has, the result is nullopt instead of a guess.
TEST(QuestionKeys, KeysFor) {
  const std::optional<Keys> none;
  struct Case {
    const char* name;
    Question q;
    std::uint8_t key;
    std::optional<Keys> keys;
  } cases[] = {
      {"digit", list(3, 1, AnswerBy::digit), 3, Keys{"3"}},
      // No key is named "12", and its digits would pick choice 1 on the way.
      {"digit above nine by cursor", list(12, 10, AnswerBy::digit), 12, Keys{"down", "down", "enter"}},
      {"digit above nine without cursor", list(12, 0, AnswerBy::digit), 12, none},
      {"digit without such choice", list(3, 1, AnswerBy::digit), 4, none},
      {"cursor down", list(4, 2, AnswerBy::cursor), 4, Keys{"down", "down", "enter"}},
      {"cursor up", list(4, 4, AnswerBy::cursor), 1, Keys{"up", "up", "up", "enter"}},
      {"cursor on it", list(4, 2, AnswerBy::cursor), 2, Keys{"enter"}},
      {"no cursor", list(4, 0, AnswerBy::cursor), 2, none},
      {"cursor without such choice", list(4, 1, AnswerBy::cursor), 9, none},
      {"from submit to below it", form(6, 0, 4, true), 5, Keys{"down", "enter"}},
      {"from submit to above it", form(6, 0, 4, true), 4, Keys{"up", "enter"}},
      {"across the submit row", form(6, 2, 4, false), 6, Keys{"down", "down", "down", "down", "down", "enter"}},
      {"opencode permission", list(3, 1, AnswerBy::cursor, Agent::opencode), 3, Keys{"right", "right", "enter"}},
      {"opencode back", list(3, 3, AnswerBy::cursor, Agent::opencode), 1, Keys{"left", "left", "enter"}},
      {"grok plan approve", plan(), 1, Keys{"a"}},
      {"grok plan quit", plan(), 2, Keys{"q"}},
      {"grok plan other", plan(), 3, none},
  };
  for (const auto& c : cases) EXPECT_EQ(c.q.keys_for(c.key), c.keys) << c.name;

  Question opencode_form = list(3, 1, AnswerBy::cursor, Agent::opencode);
  opencode_form.ask = question::Ask{};
  // OpenCode lays its permission buttons side by side but its forms as a list, so setting `ask`
  // turns the moves from right into down.
  EXPECT_EQ(opencode_form.keys_for(3), (Keys{"down", "down", "enter"}));
  Question grok_plain = list(2, 1, AnswerBy::digit, Agent::grok);
  // Without the subject "Plan", a Grok question is answered by its digit.
  EXPECT_EQ(grok_plain.keys_for(2), Keys{"2"});
  // The cursor in a text field (Claude Code's plan feedback): a digit
  // would be typed into it, so the cursor leaves it for the choice.
  Question in_field = list(3, 3, AnswerBy::digit);
  in_field.in_text_field = true;
  // From choice 3 to choice 1 takes two moves; enter then picks it.
  EXPECT_EQ(in_field.keys_for(1), (Keys{"up", "up", "enter"}));
}

// Unlike keys_for, these moves end on the submit row without pressing enter. From choice 2 with
// the row after 5, the steps are 3, 4, 5 and submit, so four.
TEST(QuestionKeys, MovesToSubmit) {
  // An empty Keys means that the cursor is there already, nullopt that no path is known.
  const std::optional<Keys> none;
  struct Case {
    const char* name;
    Question q;
    std::optional<Keys> keys;
  } cases[] = {
      {"from the second choice", form(6, 2, 5, false), Keys(4, "down")},
      {"already there", form(6, 0, 5, true), Keys{}},
      {"from below", form(6, 6, 2, false), Keys(4, "up")},
      {"no cursor", form(6, 0, 5, false), none},
      {"no submit row", list(3, 1, AnswerBy::cursor), none},
  };
  for (const auto& c : cases) EXPECT_EQ(c.q.moves_to_submit(), c.keys) << c.name;
}

}  // namespace
