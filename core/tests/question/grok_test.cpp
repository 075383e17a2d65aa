// Grok's screens: sign-in, plan review, approval and question cards.
#include <gtest/gtest.h>

#include "question/grok.h"
#include "question/parse.h"
#include "support/question_support.h"

namespace {

using question::Agent;
using question::AnswerBy;
using question::ChoiceKind;
using question::Confidence;
using question::Question;
using question_test::replaced;
using question_test::screen;

Question grok_sign_in() {
  return {.subject = "Grok isn't signed in",
          .prompt = "Grok isn't signed in. Sign in in its terminal.",
          .side_effects = true,
          .agent = Agent::grok};
}

// No choice is selected because this card is answered by letter and not by cursor: for a Grok
// question with the subject "Plan", keys_for gives "a" for key 1 and "q" for key 2. The plan's
// blank line and line breaks are kept in `detail`.
Question grok_plan() {
  return {.subject = "Plan",
          .prompt = "Approve this plan?",
          .detail = "# Plan\n\n1. Split the parser into modules\n2. Add the fixtures",
          .choices = {{.label = "Approve the plan", .key = 1}, {.label = "Quit plan mode", .key = 2, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = Agent::grok};
}

// The command is wrapped over two rows on the card, and the reading joins them into one line. The
// card's own question goes to `detail`, while `prompt` has a fixed wording.
Question grok_command() {
  return {.subject = "Run command",
          .prompt = "Allow this command?",
          .detail = "Run shell command?",
          .command = "find . -name '*.tmp' -delete && echo done",
          .choices = {{.label = "Yes, allow once", .key = 1, .selected = true},
                      {.label = "Yes, and don't ask again", .key = 2, .description = "for find", .lasting = true},
                      {.label = "No, reject", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = Agent::grok};
}

// The path goes to `file`, and `command` stays unset. The cursor is on the second row here, so the
// test also shows that the selection is read and not assumed to be the first.
Question edit() {
  return {.subject = "Edit file",
          .prompt = "Allow this file change?",
          .file = "src/main.rs",
          .choices = {{.label = "Yes", .key = 1},
                      {.label = "Never allow edits to this file", .key = 2, .selected = true, .lasting = true},
                      {.label = "No, reject", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = Agent::grok};
}

// The "[1/2]" counter stays in the prompt and also gives the form its shape: two topics, with the
// first, index 0, on screen. `ticked` is left unset on the choices, unlike in grok_checks(), where
// it is false or true on each.
Question runner() {
  return {.prompt = "[1/2] Which test runner should the project use?",
          .choices = {{.label = "GoogleTest", .key = 1, .selected = true, .description = "The one the team knows"},
                      {.label = "Catch2", .key = 2, .description = "Header-only"},
                      {.label = "Type your answer here", .key = 3, .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          .ask = question::Ask{.topics = {{"Question 1", false}, {"Question 2", false}}, .at = 0},
          .agent = Agent::grok};
}

// `submit_at` is 3 because three choices stand above the submit row. `submit_selected` is true
// while choice 3 is also selected and in its text field, so code that moves the cursor must look
// at the submit flag too. The first topic counts as answered as the card is at 2 of 2.
Question grok_checks() {
  return {.prompt = "[2/2] Which checks should run on every push?",
          .choices = {{.label = "Unit tests", .key = 1, .ticked = true},
                      {.label = "Benchmarks", .key = 2, .description = "Slow on CI", .ticked = false},
                      {.label = "fuzzing for the parsers",
                       .key = 3,
                       .selected = true,
                       .kind = ChoiceKind::typed,
                       .ticked = false}},
          .confidence = Confidence::certain,
          .ask = question::Ask{.topics = {{"Question 1", true}, {"Question 2", false}},
                               .at = 1,
                               .several_answers = true,
                               .submit_at = 3,
                               .submit_selected = true},
          .in_text_field = true,
          .agent = Agent::grok};
}

// Whole questions are compared, including fields left at their defaults. The builders are reused
// as the baseline of the variants below, so a changed fixture needs its builder changed with it.
TEST(QuestionGrok, Screens) {
  question_test::expect_readings("grok", {
                                             {"grok/sign_in.txt", grok_sign_in()},
                                             {"grok/plan.txt", grok_plan()},
                                             {"grok/approval_command.txt", grok_command()},
                                             {"grok/approval_edit.txt", edit()},
                                             {"grok/question.txt", runner()},
                                             {"grok/question_ticks.txt", grok_checks()},
                                         });
}

TEST(QuestionGrok, CursorOnEachRow) {
  // The filled circle is the cursor. Emptying it on row 1 first leaves one filled circle in each
  // round.
  const std::string off = replaced(screen("grok/approval_command.txt"), "1 (●)", "1 (○)");
  for (std::size_t row = 0; row < 3; ++row) {
    const std::string key = std::to_string(row + 1);
    // The key is part of the search text, so that only one row changes: for row 2, "3 (○)" becomes
    // "3 (●)".
    auto q = question::parse_for("grok", replaced(off, key + " (○)", key + " (●)"));
    EXPECT_EQ(q, question_test::with_cursor(grok_command(), row)) << row;
  }
}

TEST(QuestionGrok, Variants) {
  const std::string plan_screen = screen("grok/plan.txt");
  auto unsure_plan = grok_plan();
  unsure_plan.confidence = Confidence::unsure;
  // Without the key in its hint the plan is still read in full, and only the confidence drops.
  EXPECT_EQ(question::parse_for("grok", replaced(plan_screen, " a:approve", " approve")), unsure_plan);
  // The frame's title is what tells a plan card from other framed text; under another title there
  // is no question.
  EXPECT_EQ(question::parse_for("grok", replaced(plan_screen, "╭─ plan.md", "╭─ notes")), std::nullopt);

  const std::string command_screen = screen("grok/approval_command.txt");
  auto unwrapped = question::parse_for("grok", replaced(command_screen, "&&·", "&&"));
  // The dot at the end of a wrapped row stands for a space. With it the rows join as "&& echo
  // done", without it as "&&echo done", so no space may be made up at the join.
  EXPECT_EQ(unwrapped->command, "find . -name '*.tmp' -delete &&echo done");
  // The card has to be the last thing on the screen; text below it means no question is read.
  EXPECT_EQ(question::parse_for("grok", command_screen + " more\n"), std::nullopt);
  auto expand = question::parse_for(
      "grok", replaced(command_screen, "┃  ┆ echo done\n", "┃  ┆ echo done\n┃  (ctrl+o to expand)\n"));
  // The expand hint says that part of the command is hidden, so what was read can't be certain.
  EXPECT_EQ(expand->confidence, Confidence::unsure);

  const std::string runner_screen = screen("grok/question.txt");
  const std::string all_barred = replaced(replaced(runner_screen, "The one the team knows", "The one the team knows █"),
                                          "Header-only", "Header-only █");
  // A bar at the end of both described rows is dropped, and the reading is the same as without it.
  EXPECT_EQ(question::parse_for("grok", all_barred), runner());
  auto some_barred = question::parse_for("grok", replaced(runner_screen, "Header-only", "Header-only █"));
  // On one row alone the bar can't be told from the row's own text, so the reading is unsure.
  EXPECT_EQ(some_barred->confidence, Confidence::unsure);
  auto single = question::parse_for("grok", replaced(runner_screen, "┃  2 (○) Catch2  Header-only\n", ""));
  // With the second row gone only one choice is left besides the typed one, and the numbering no
  // longer vouches for the list.
  EXPECT_EQ(single->confidence, Confidence::unsure);
  auto lettered = question::parse_for("grok", replaced(runner_screen, "┃  z (○) ❯\n", "┃  a (○) More\n"));
  // The "z" row is the one for a typed answer. Replaced by a row with another letter it gives no
  // choice, so the two numbered ones remain and the reading is unsure.
  EXPECT_EQ(lettered->choices.size(), 2u);
  EXPECT_EQ(lettered->confidence, Confidence::unsure);
}

// The cursor is on the submit row already, so the answer is an empty list of keys. That is not
// nullopt, which means that the row can't be reached.
TEST(QuestionGrok, TickedFormNeedsNoMoveToSubmit) { EXPECT_EQ(grok_checks().moves_to_submit(), question::Keys{}); }

TEST(QuestionGrok, LeaveField) {
  Question q = grok_checks();
  // Escape has to come before the move, as the cursor is still in the text field. Outside the
  // field, as in the second check, the move alone is enough.
  EXPECT_EQ(question::grok::leave_field(q), (question::Keys{"escape", "up"}));
  q.in_text_field = false;
  EXPECT_EQ(question::grok::leave_field(q), question::Keys{"up"});
}

}  // namespace

// Counts come from the screen: none may throw, nor make a topic per
// number read when the card can't show that many.
TEST(QuestionGrok, FormCountsTheCardCanShow) {
  const std::string runner_screen = screen("grok/question.txt");
  // The first count is too long for a 64-bit integer, the second fits one but is absurd, the third
  // is merely too large for a card, and the last has a position past its end.
  for (const char* counts : {"[2/99999999999999999999999]", "[2/999999999999999121]", "[2/1000000]", "[3/2]"}) {
    auto q = question::parse_for("grok", replaced(runner_screen, "[1/2]", counts));
    // The assertions stop the whole test at the first failure, so that the checks below never
    // dereference an empty optional.
    ASSERT_TRUE(q) << counts;
    ASSERT_TRUE(q->ask) << counts;
    // Each bad counter falls back to a form with a single topic. The question itself is kept, as
    // its choices can still be read.
    EXPECT_EQ(q->ask->topics.size(), 1u) << counts;
  }
}
