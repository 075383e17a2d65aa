// Codex's screens: notices, command and tool approvals, form questions.
#include <gtest/gtest.h>

#include "question/codex.h"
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

// The defaults for choices and confidence are left alone here, so a notice that came back with a
// choice or as certain would fail the comparison in Screens.
Question notice(std::string subject, std::string prompt) {
  return {.subject = std::move(subject), .prompt = std::move(prompt), .side_effects = true, .agent = Agent::codex};
}

// Both the plain reading and CursorOnEachRow compare against this value, the latter after moving
// `selected`. The command keeps its line breaks but not the indent its lower lines have on screen:
// "    --nocapture" there is "--nocapture" here.
Question command() {
  return {
      .subject = "Run command",
      .prompt = "Would you like to run the following command?",
      .detail = "the tests need the fixtures that the build step writes",
      .command = "cargo build --release &&\ncargo test --workspace --\n--nocapture",
      .choices = {{.label = "Yes, proceed", .key = 1, .selected = true},
                  {.label = "Yes, and don't ask again", .key = 2, .description = "for this command", .lasting = true},
                  {.label = "No, tell it what to do instead", .key = 3, .declines = true}},
      .confidence = Confidence::certain,
      .side_effects = true,
      .agent = Agent::codex};
}

// The call's arguments are expected in `detail` as one line of "name: value" pairs parted by a
// middle dot. Only the middle choice is lasting, and its description says for how long.
Question tool() {
  return {.subject = "Allow a tool",
          .prompt = "Allow the notes MCP server to run tool \"write_note\"?",
          .detail = "note: remember the release date · tag: todo",
          .choices = {{.label = "Allow", .key = 1, .selected = true, .description = "Run the tool and continue."},
                      {.label = "Allow for this session",
                       .key = 2,
                       .description = "Run the tool and remember this choice for this session.",
                       .lasting = true},
                      {.label = "Cancel", .key = 3, .description = "Cancel this tool call", .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = Agent::codex};
}

// `at` counts from zero, so the "2/3" on screen becomes index 1. The third choice is the typed one
// and its label is the text in the field. `in_text_field` is set although the cursor mark belongs
// to choice 1, so the two must be read separately.
Question form() {
  return {.prompt = "Which database should the service use for its local cache?",
          .choices = {{.label = "SQLite", .key = 1, .selected = true, .description = "One file next to the data"},
                      {.label = "Postgres", .key = 2, .description = "A server the team already runs"},
                      {.label = "use the existing Redis",
                       .key = 3,
                       .description = "Type your own answer below",
                       .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          // "2/3 (1 unanswered)": the first topic answered, the second on
          // screen, the third still open.
          .ask = question::Ask{.topics = {{"Question 1", true}, {"Question 2", false}, {"Question 3", false}}, .at = 1},
          .in_text_field = true,
          .agent = Agent::codex};
}

// Each fixture is compared with a whole Question, so a field that is newly filled or dropped by
// the parser shows up here. The later tests edit these same fixtures, and a change to their
// wording must be carried into the strings replaced there.
TEST(QuestionCodex, Screens) {
  question_test::expect_readings(
      "codex",
      {
          {"codex/sign_in.txt", notice("Codex isn't signed in", "Codex isn't signed in. Sign in in its terminal.")},
          {"codex/update.txt",
           notice("Codex wants to update", "Codex offers to update itself. Choose in its terminal.")},
          {"codex/command.txt", command()},
          {"codex/tool.txt", tool()},
          {"codex/form.txt", form()},
      });
}

TEST(QuestionCodex, CursorOnEachRow) {
  // The mark is taken off row 1 first, so that each round below puts exactly one cursor on the
  // screen. Two spaces replace the mark and its space, which keeps the columns aligned.
  const std::string off = replaced(screen("codex/command.txt"), "› 1.", "  1.");
  for (std::size_t row = 0; row < 3; ++row) {
    const std::string number = std::to_string(row + 1) + ".";
    // For row 1 this turns "  2." into "› 2."; for row 0 it restores the fixture as it was.
    auto q = question::parse_for("codex", replaced(off, "  " + number, "› " + number));
    EXPECT_EQ(q, question_test::with_cursor(command(), row)) << row;
  }
  // Without a cursor on any row the list isn't taken for a dialog at all, so the result is nullopt
  // and not a question with nothing selected.
  EXPECT_EQ(question::parse_for("codex", off), std::nullopt);
}

TEST(QuestionCodex, Variants) {
  const std::string shown = screen("codex/command.txt");
  // The + 1 keeps the newline that ends the last choice and drops the blank line and the hint
  // after it. The hint must be in the fixture: npos + 1 wraps to 0 and would leave an empty
  // screen.
  const std::string cut = shown.substr(0, shown.find("\n\n  Press enter") + 1);
  // A missing key hint lowers the confidence but still gives a question.
  EXPECT_EQ(question::parse_for("codex", cut)->confidence, Confidence::unsure);

  // Directly below the command, "Reason:" is part of it.
  auto glued = question::parse_for(
      "codex", replaced(shown, "  Reason: the tests need the fixtures that the build step writes\n\n  $ cargo build",
                        "  $ cargo build"));
  ASSERT_TRUE(glued);
  // With the reason paragraph taken out, `detail` has no value, which differs from an empty
  // string.
  EXPECT_EQ(glued->detail, std::nullopt);
  // The lines under the command keep the indent they have past the one
  // they share, as the shell reads them.
  auto after = question::parse_for("codex", replaced(shown, "    --nocapture\n", "    --nocapture\n  Reason: late\n"));
  // The added line is indented by two and "--nocapture" by four, so the shared indent falls to
  // two. The older lines therefore keep two spaces each and the new one keeps none.
  EXPECT_EQ(after->command, "cargo build --release &&\n  cargo test --workspace --\n  --nocapture\nReason: late");
  auto left = question::parse_for("codex", replaced(shown, "    --nocapture\n", "    --nocapture\n Reason: late\n"));
  // A line indented by a single space is outside the command: it is neither added nor counted for
  // the shared indent, so the text equals that of command().
  EXPECT_EQ(left->command, "cargo build --release &&\ncargo test --workspace --\n--nocapture");

  const std::string sign_in = screen("codex/sign_in.txt");
  // The greeting is what marks the sign-in screen; the rest of its text isn't enough to give a
  // notice.
  EXPECT_EQ(question::parse_for("codex", replaced(sign_in, "Welcome to Codex", "Hello")), std::nullopt);

  // A "Field " line three lines above the tool line makes no tool approval,
  // nor any other dialog, whichever way its hints are parted.
  const std::string tool_screen = screen("codex/tool.txt");
  const std::string far_field = replaced(tool_screen, "  Field 1/1\n", "  Field 1/1\n\n\n");
  EXPECT_EQ(question::parse_for("codex", far_field), std::nullopt);
  EXPECT_EQ(question::parse_for("codex", replaced(far_field, "enter to submit | esc", "enter to submit · esc")),
            std::nullopt);
  // The same dotted hints with the "Field" line in its usual place still read as a tool approval.
  // This shows that the nullopt above comes from the distance and not from the separator.
  const auto dotted =
      question::parse_for("codex", replaced(tool_screen, "enter to submit | esc", "enter to submit · esc"));
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->subject, "Allow a tool");

  const std::string form_screen = screen("codex/form.txt");
  // A position past the count, 4 of 3, rejects the whole form instead of being clamped.
  EXPECT_EQ(question::parse_for("codex", replaced(form_screen, "2/3", "4/3")), std::nullopt);
  auto notes = question::parse_for("codex", replaced(form_screen, "› use the existing Redis", "› Add notes"));
  // While the field shows only "Add notes", the row goes by its own label; once it holds text, as
  // in form(), that text is the label.
  EXPECT_EQ(notes->choices[2].label, "None of the above");
  auto first = question::parse_for("codex", replaced(form_screen, "2/3 (1 unanswered)", "1/3 (3 unanswered)"));
  // With three of three unanswered no topic may be marked as answered, including the one on
  // screen.
  EXPECT_EQ(first->ask->topics,
            (std::vector<question::Topic>{{"Question 1", false}, {"Question 2", false}, {"Question 3", false}}));
}

TEST(QuestionCodex, Options) {
  const std::vector<std::string_view> lines = {"› 1. a", "  2. b", "  4. d"};
  // Rows must be numbered without a gap: 1 and 2 are taken, then 4 ends the list.
  EXPECT_EQ(question::codex::options(lines, 0).rows.size(), 2u);
  // Starting at the second line, the first number met is 2, and a list that doesn't begin at 1 has
  // no rows.
  EXPECT_EQ(question::codex::options(lines, 1).rows.size(), 0u);
  // An option has a single digit, so "12." is ordinary text.
  EXPECT_FALSE(question::codex::option("  12. Twelve"));
  EXPECT_EQ(question::codex::without_shortcut("Yes (esc)"), "Yes");
  // Only the "(esc)" hint is cut off; other bracketed words stay part of the label.
  EXPECT_EQ(question::codex::without_shortcut("Yes (enter)"), "Yes (enter)");
}

}  // namespace

// A form header is read from the screen: a bare "Question " must not throw,
// and a count the screen can't show must not make a topic per number.
TEST(QuestionCodex, FormHeadersTheScreenCanShow) {
  const std::string form_screen = screen("codex/form.txt");
  for (const char* header : {"Question ", "Question", "Question 1/100000000", "Question 4/3"}) {
    auto q = question::parse_for("codex", replaced(form_screen, "Question 2/3 (1 unanswered)", header));
    // Three outcomes pass: no question, a question without a form, or a form with a modest number
    // of topics. The bound of 100 is far above what these fixtures need and far below the count in
    // the third header.
    EXPECT_TRUE(!q || !q->ask || q->ask->topics.size() < 100) << header;
  }
  // Here the header is the whole screen, so nothing after it can stop the parser from reading the
  // missing number.
  EXPECT_NO_THROW(question::parse_for("codex", "Question \n"));
}
