// OpenCode's screens, read with their colours.
#include <gtest/gtest.h>

#include "question/opencode.h"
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

// How the fixtures paint the button under the cursor: the bar's colour.
constexpr std::string_view kFill = "\x1b[48;2;250;178;131m\x1b[38;2;10;10;10m";
// Ends what kFill starts: 49 drops the background and the text colour changes too, so the cells
// after a button don't count as filled.
constexpr std::string_view kUnfill = "\x1b[49m\x1b[38;2;238;238;238m";

// There is nothing to choose from here, so the question has no choices and its confidence stays at
// the default.
Question provider() {
  return {.subject = "OpenCode needs a provider",
          .prompt = "Connect a provider in OpenCode's terminal.",
          .side_effects = true,
          .agent = Agent::opencode};
}

// The label of the lasting button is a parameter because the screens word it differently: "Allow
// always" for a command, "Always allow" for a folder.
std::vector<question::Choice> buttons(std::string always, std::size_t selected) {
  std::vector<question::Choice> choices = {{.label = "Allow once", .key = 1},
                                           {.label = std::move(always), .key = 2, .lasting = true},
                                           {.label = "Reject", .key = 3, .declines = true}};
  // `selected` is an index from zero and not a key, and must be 0 to 2 as it isn't checked. Index
  // 2 selects "Reject", whose key is 3.
  choices[selected].selected = true;
  return choices;
}

Question opencode_command(std::size_t selected = 0) {
  return {.subject = "Run command",
          .prompt = "Allow this command?",
          .command = "npm test -- --watch=false",
          .choices = buttons("Allow always", selected),
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .side_effects = true,
          .agent = Agent::opencode};
}

// The path in the prompt comes from the heading, while `detail` holds the pattern listed under
// "Patterns" without its leading dash.
Question outside() {
  return {.subject = "Reach outside the folder",
          .prompt = "Allow access to /home/me/other?",
          .detail = "/home/me/other/*",
          .choices = buttons("Always allow", 2),
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .side_effects = true,
          .agent = Agent::opencode};
}

// Confirming is the lasting choice here, as it covers the listed patterns until a restart. Both
// patterns are expected in one `detail`, parted by a comma.
Question always() {
  return {.subject = "Always allow",
          .prompt = "Always allow these until OpenCode restarts?",
          .detail = "npm test *, git status *",
          .choices = {{.label = "Confirm", .key = 1, .selected = true, .lasting = true},
                      {.label = "Cancel", .key = 2, .declines = true}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .side_effects = true,
          .agent = Agent::opencode};
}

Question opencode_name() {
  return {.prompt = "Which name should the new package have?",
          .choices = {{.label = "wendle-core", .key = 1, .description = "The name used in the docs"},
                      {.label = "vorn-core", .key = 2, .selected = true, .description = "Matches the app"},
                      {.label = "Type your own answer", .key = 3, .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          .ask = question::Ask{.topics = {{"Question", false}}},
          .agent = Agent::opencode};
}

// The tab row gives the topics their names. The third choice has the typed text as its label, and
// the cursor is inside that field, which decides how keys may be sent.
Question tabbed() {
  return {.prompt = "Which name should the new package have?",
          .choices = {{.label = "wendle-core", .key = 1, .description = "The name used in the docs"},
                      {.label = "vorn-core", .key = 2},
                      {.label = "my-own-name", .key = 3, .selected = true, .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          .ask = question::Ask{.topics = {{"Name", false}, {"Tests", false}}, .at = 0},
          .in_text_field = true,
          .agent = Agent::opencode};
}

// The review page comes after the last topic, so `at` is 2, one past the valid indices 0 and 1.
// `review` has one entry per topic in the same order, and "(not answered)" goes with the topic
// marked false.
Question review() {
  return {.prompt = "Review your answers",
          .choices = {{.label = "Submit answers", .key = 1, .selected = true}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .ask =
              question::Ask{
                  .topics = {{"Name", true}, {"Tests", false}}, .at = 2, .review = {"wendle-core", "(not answered)"}},
          .agent = Agent::opencode};
}

// These fixtures keep their escape codes, because the button under the cursor differs from the
// others only in its colours. A fixture saved as plain text would lose the selection.
TEST(QuestionOpenCode, Screens) {
  question_test::expect_readings("opencode", {
                                                 {"opencode/provider.ansi", provider()},
                                                 {"opencode/permission_command.ansi", opencode_command()},
                                                 {"opencode/permission_outside.ansi", outside()},
                                                 {"opencode/always.ansi", always()},
                                                 {"opencode/question.ansi", opencode_name()},
                                                 {"opencode/question_tabs.ansi", tabbed()},
                                                 {"opencode/review.ansi", review()},
                                             });
}

TEST(QuestionOpenCode, CursorOnEachButton) {
  std::string off = screen("opencode/permission_command.ansi");
  // Both codes are removed, so that no button is painted before the loop fills one at a time.
  off = replaced(replaced(off, kFill, ""), kUnfill, "");
  const char* labels[] = {" Allow once ", " Allow always ", " Reject "};
  for (std::size_t button = 0; button < 3; ++button) {
    // The labels include the spaces around them, as the paint covers the padding too. The spaces
    // also keep the search from matching the same word elsewhere in running text.
    const std::string filled = std::string(kFill) + labels[button] + std::string(kUnfill);
    EXPECT_EQ(question::parse_for("opencode", replaced(off, labels[button], filled)), opencode_command(button))
        << button;
  }
  Question none = opencode_command();
  none.choices[0].selected = false;
  // Without a painted button the dialog is still read and still certain; only the selection is
  // missing.
  EXPECT_EQ(question::parse_for("opencode", off), none);
  EXPECT_EQ(none.keys_for(3), std::nullopt);  // no cursor, no moves
  // From index 0 to the third button takes two steps to the right.
  EXPECT_EQ(opencode_command().keys_for(3), (question::Keys{"right", "right", "enter"}));
}

TEST(QuestionOpenCode, Permissions) {
  const std::string shown = screen("opencode/permission_command.ansi");
  // The buttons' wording identifies the dialog: one unknown label and nothing is read.
  EXPECT_EQ(question::parse_for("opencode", replaced(shown, "Allow always", "Keep going")), std::nullopt);

  // Heading, description and command, then more command lines: eight lines in
  // all are still certain, nine are not.
  auto with_lines = [&](int more) {
    std::string text = shown;
    // Each round adds one more line right after the command, so the dialog grows by exactly `more`
    // lines.
    for (int i = 0; i < more; ++i) text = replaced(text, "--watch=false", "--watch=false\n┃  more");
    return question::parse_for("opencode", text)->confidence;
  };
  // Three lines and five more make eight, the last count that is certain; with six more it is
  // nine.
  EXPECT_EQ(with_lines(5), Confidence::certain);
  EXPECT_EQ(with_lines(6), Confidence::unsure);

  // The arrow heading replaces the description and the command line is blanked, which turns the
  // command dialog into one for an edit.
  auto edit = question::parse_for("opencode", replaced(replaced(shown, "# Runs the test suite", "→ Edit src/app.ts"),
                                                       "\x1b[38;2;238;238;238m$ npm test -- --watch=false", ""));
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->subject, "Write file");
  // The path is cut from the heading after the word "Edit".
  EXPECT_EQ(edit->file, "src/app.ts");

  const std::string outside_screen = screen("opencode/permission_outside.ansi");
  auto bare = question::parse_for("opencode", replaced(outside_screen, "- /home/me/other/*", ""));
  // The "Patterns" heading is still there with nothing under it, so `detail` is set but empty, not
  // nullopt.
  EXPECT_EQ(bare->detail, "");
  // A heading with a tool's name that has no wording of its own is used as it stands in the
  // prompt.
  auto tool = question::parse_for(
      "opencode",
      replaced(replaced(outside_screen, "← Access external directory /home/me/other", "⚙ webfetch"), "Patterns", ""));
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->prompt, "Allow webfetch?");
  // With no "Patterns" heading the line isn't taken for a list entry, so it keeps its dash.
  EXPECT_EQ(tool->detail, "- /home/me/other/*");
}

TEST(QuestionOpenCode, OnlyTheLowestBlock) {
  // An older dialog can remain higher up on the screen. Only the one at the bottom takes keys, so
  // the reading must equal that of the command alone.
  const std::string both = screen("opencode/always.ansi") + "\n" + screen("opencode/permission_command.ansi");
  EXPECT_EQ(question::parse_for("opencode", both), opencode_command());
  EXPECT_EQ(question::parse_for("opencode", "no dialog here\n"), std::nullopt);
}

TEST(QuestionOpenCode, QuestionForms) {
  const std::string shown = screen("opencode/question.ansi");
  auto all = question::parse_for("opencode", replaced(shown, "have?", "have? (select all that apply)"));
  EXPECT_EQ(all->prompt, "Which name should the new package have?");
  // The phrase is removed from the prompt, but it doesn't turn on several answers: the model's
  // text could contain it on a form that takes one.
  EXPECT_FALSE(all->ask->several_answers);

  auto ticks = question::parse_for("opencode", replaced(replaced(shown, "1. wendle-core", "1. [✓] wendle-core"),
                                                        "2. vorn-core", "2. [ ] vorn-core"));
  EXPECT_TRUE(ticks->ask->several_answers);
  // The tick boxes on the rows do turn it on. Three choices stand above the submit row, so it is
  // at 3, although the typed row has no box here.
  EXPECT_EQ(ticks->ask->submit_at, 3u);

  auto typed = question::parse_for(
      "opencode", replaced(shown, "3. Type your own answer", "3. Type your own answer\n┃     redis please"));
  // Text under the typed row replaces its label, while the kind stays `typed`, so the choice is
  // still known as a free answer.
  EXPECT_EQ(typed->choices[2].label, "redis please");
  EXPECT_EQ(typed->choices[2].kind, ChoiceKind::typed);

  auto ten = question::parse_for("opencode",
                                 replaced(shown, "3. Type your own answer", "3. Type your own answer\n┃  10. Tenth"));
  // The numbers jump from 3 to 10. The form is still read, but it is no longer certain that its
  // list is whole.
  EXPECT_EQ(ten->confidence, Confidence::unsure);

  // A repeated number fails the form; as no tab row shows it is no review page either.
  EXPECT_EQ(question::parse_for("opencode", replaced(shown, "3. Type your own answer", "2. Again")), std::nullopt);
}

TEST(QuestionOpenCode, ListOpen) {
  // The title is the text left of "esc" on its row, without the spaces around it.
  EXPECT_EQ(question::opencode::list_open("  Select model   esc\n\n  Search\n"), "Select model");
  // A row with "esc" alone has no title, so no list is reported.
  EXPECT_EQ(question::opencode::list_open("  esc\n  Search\n"), std::nullopt);
  // The "Search" line is needed as well; a title beside "esc" can also appear in other boxes.
  EXPECT_EQ(question::opencode::list_open("  Select model   esc\n  Filter\n"), std::nullopt);
}

TEST(QuestionOpenCode, Colours) {
  // The codes cover a palette colour, a basic colour, text and background set in one sequence, a
  // reset of the text colour alone, a full reset, and a sequence that breaks off before its colour
  // number.
  const auto row =
      question::opencode::Row::from("\x1b[38;5;3m┃\x1b[31m x\x1b[38;2;1;2;3;48;5;9my\x1b[39mz\x1b[0mw\x1b[38;5m!");
  // The text is checked first because the indices below rely on it. There is one cell per
  // character and not per byte: the bar takes three bytes in UTF-8, yet "x" is cell 2.
  ASSERT_EQ(row.text, "┃ xyzw!");
  const auto& cells = row.cells;
  EXPECT_EQ(cells[0].fg, "5;3");
  EXPECT_EQ(cells[2].fg, "5;3");  // basic palette colours don't count
  EXPECT_EQ(cells[3].fg, "2;1;2;3");
  EXPECT_EQ(cells[3].bg, "5;9");
  // Code 39 resets only the text colour, so "z" keeps the background set before "y". It takes the
  // 0 before "w" to clear that too.
  EXPECT_EQ(cells[4].fg, std::nullopt);
  EXPECT_EQ(cells[4].bg, "5;9");
  EXPECT_EQ(cells[5].bg, std::nullopt);
  EXPECT_EQ(cells[6].fg, std::nullopt);  // too few parameters
}

}  // namespace
