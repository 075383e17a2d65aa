// Mistral Vibe's screens, read with their escape sequences.
#include <gtest/gtest.h>

#include "question/parse.h"
#include "question/vibe.h"
#include "support/question_support.h"

namespace {

using question::Agent;
using question::AnswerBy;
using question::ChoiceKind;
using question::Confidence;
using question::Question;
using question_test::replaced;
using question_test::screen;

// The tests take this sequence out of a screen and put it back before another row to move the
// cursor.
constexpr std::string_view kHighlight = "\x1b[48;5;7m";

// There is nothing to pick on this screen, so choices stay empty and confidence keeps its default,
// unlike in the other expected readings.
Question vibe_sign_in() {
  return {.subject = "Mistral Vibe isn't signed in",
          .prompt = "Mistral Vibe isn't signed in. Sign in in its terminal.",
          .side_effects = true,
          .agent = Agent::vibe};
}

// The cursor stands on the refusal here, so a reader that assumed the first row would fail.
Question trust() {
  return {.subject = "Trust this folder",
          .prompt = "Trust this folder?",
          .detail = "/home/me/projects/app",
          .choices = {{.label = "Trust folder", .key = 1},
                      {.label = "Don't trust", .key = 2, .selected = true, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = Agent::vibe};
}

// Keys are the numbers drawn before the options. The three rows cover a plain yes, a lasting yes
// and a refusal; CursorOnEachRow uses this record again and moves its cursor.
Question bash() {
  return {.subject = "Run command",
          .prompt = "Allow this command?",
          .command = "npm run build && npm test",
          .choices = {{.label = "Yes", .key = 1, .selected = true},
                      {.label = "Yes and always allow for the remainder", .key = 2, .lasting = true},
                      {.label = "Deny", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = Agent::vibe};
}

// Side effects are set for permission boxes and for the trust and sign-in screens; the two
// question forms further down leave the flag at its default.
Question write_file() {
  return {.subject = "Write file",
          .prompt = "Allow this file change?",
          .file = "src/notes.md",
          .choices = {{.label = "Yes", .key = 1},
                      {.label = "Always allow write_file", .key = 2, .lasting = true},
                      {.label = "Deny", .key = 3, .selected = true, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = Agent::vibe};
}

// The tab index counts from 0, so 1 points at "Name", while keys count from 1. The answered mark
// on "Scope" comes from the tick drawn beside it. No choice sets ticked, because this form has no
// boxes to tick.
Question vibe_name() {
  return {.prompt = "Which name should the new package have?",
          .choices = {{.label = "wendle-core", .key = 1, .description = "The name used in the docs"},
                      {.label = "vorn-core", .key = 2, .selected = true, .description = "Matches the app"},
                      {.label = "Type your answer...", .key = 3, .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          .ask = question::Ask{.topics = {{"Scope", true}, {"Name", false}, {"Tests", false}}, .at = 1},
          .agent = Agent::vibe};
}

// Here ticked is set on the three choices, and false means an empty box, which differs from unset.
// The last row holds a draft and has the cursor, hence in_text_field. With no tab line on the
// screen, the form gets a single topic called "Question".
Question vibe_checks() {
  return {.prompt = "Which checks should run on every push?",
          .choices = {{.label = "Unit tests", .key = 1, .ticked = true},
                      {.label = "Benchmarks", .key = 2, .description = "Slow on CI", .ticked = false},
                      {.label = "fuzzing for the parsers",
                       .key = 3,
                       .selected = true,
                       .kind = ChoiceKind::typed,
                       .ticked = false}},
          .confidence = Confidence::certain,
          .ask = question::Ask{.topics = {{"Question", false}}, .several_answers = true, .submit_at = 3},
          .in_text_field = true,
          .agent = Agent::vibe};
}

// Each screen is compared with a complete record, so a field left out of a builder above is
// checked too: it must keep its default.
TEST(QuestionVibe, Screens) {
  question_test::expect_readings("vibe", {
                                             {"vibe/sign_in.ansi", vibe_sign_in()},
                                             {"vibe/trust.ansi", trust()},
                                             {"vibe/permission_bash.ansi", bash()},
                                             {"vibe/permission_file.ansi", write_file()},
                                             {"vibe/question.ansi", vibe_name()},
                                             {"vibe/question_ticks.ansi", vibe_checks()},
                                         });
}

// The highlight is removed once and then put before one row at a time. What should change in the
// reading is the selected flag alone.
TEST(QuestionVibe, CursorOnEachRow) {
  const std::string shown = screen("vibe/permission_bash.ansi");
  const std::string off = replaced(shown, kHighlight, "");
  const char* rows[] = {"│ 1. Yes", "│ 2. Yes", "│ 3. Deny"};
  for (std::size_t row = 0; row < 3; ++row) {
    // The bar takes three bytes in UTF-8 and the blank one, so adding 4 skips to the number. The
    // highlight then lies inside the bar, directly before the option. The row text is just the
    // start of the drawn row, which is enough to find it.
    auto q = question::parse_for("vibe", replaced(off, rows[row], "│ " + std::string(kHighlight) + (rows[row] + 4)));
    EXPECT_EQ(q, question_test::with_cursor(bash(), row)) << row;
  }
}

// With no highlight at all the first option counts as selected, and a highlight on that option
// gives the same result.
TEST(QuestionVibe, TrustSelection) {
  const std::string shown = screen("vibe/trust.ansi");
  const std::string plain = replaced(shown, kHighlight, "");
  EXPECT_TRUE(question::parse_for("vibe", plain)->choices[0].selected);
  const std::string early = replaced(plain, "1. Trust folder", std::string(kHighlight) + "1. Trust folder");
  EXPECT_TRUE(question::parse_for("vibe", early)->choices[0].selected);
  // A path with a blank in it isn't taken as the folder. The question is still read, just without
  // its detail.
  auto spaced = question::parse_for("vibe", replaced(shown, "/home/me/projects/app", "/home/me/my app"));
  EXPECT_EQ(spaced->detail, std::nullopt);
  // Options on separate lines are not the trust prompt, and no box follows.
  EXPECT_EQ(question::parse_for("vibe", replaced(shown, "folder    ", "folder\n  ")), std::nullopt);
}

// The box alone would make a question, and it stands lower on the screen, yet the sign-in notice
// decides.
TEST(QuestionVibe, SignInWinsOverABox) {
  EXPECT_EQ(question::parse_for("vibe", screen("vibe/sign_in.ansi") + screen("vibe/permission_bash.ansi")),
            vibe_sign_in());
}

// Each row breaks one condition: a top corner before the bottom one, rows between them, a bar at
// both ends of a row, the word "navigate" in the footer, and two options or more. In the last row
// "x." and "y." are no numbers, so just option 1 remains.
TEST(QuestionVibe, BoxesThatMakeNoQuestion) {
  const std::string shown = screen("vibe/question.ansi");
  struct Case {
    const char* name;
    std::string screen;
  } cases[] = {
      {"bottom corner first", "└──────┘\n"},
      {"no inner rows", "┌──────┐\n└──────┘\n"},
      {"an inner row without bars", "┌──────┐\n│ 1. a\n│ 2. b │\n└──────┘\n"},
      {"footer without navigate", replaced(shown, "navigate", "move")},
      {"a lone option", replaced(replaced(shown, "2. vorn-core", "x. vorn-core"), "3. Type", "y. Type")},
  };
  for (const auto& c : cases) EXPECT_EQ(question::parse_for("vibe", c.screen), std::nullopt) << c.name;
}

// The brackets mark the current tab. Without them the line isn't taken for tabs and becomes the
// start of the prompt, joined to the next line by a blank, and the topics fall back to the single
// "Question".
TEST(QuestionVibe, TabsNeedACurrentOneAndTwo) {
  const std::string shown = screen("vibe/question.ansi");
  auto plain = question::parse_for("vibe", replaced(shown, "[Name]", "Name"));
  EXPECT_EQ(plain->prompt, "Scope ✓   Name   Tests Which name should the new package have?");
  EXPECT_EQ(plain->ask->topics, (std::vector<question::Topic>{{"Question", false}}));
}

// An option is one digit, a dot, a blank and a label, so "12." and "1.Yes" are refused. A box may
// come before the label, but it has to be closed and followed by text: "1. [x]" leaves no label
// and is no option.
TEST(QuestionVibe, Option) {
  struct Case {
    const char* text;
    // Unset means no box was drawn, false an empty one, true a ticked one.
    std::optional<bool> ticked;
    const char* label;  // nullptr: no option
  } cases[] = {
      {"1. Yes", std::nullopt, "Yes"},    {"2. [ ] Lint", false, "Lint"},    {"3. [✓] Lint", true, "Lint"},
      {"12. Yes", std::nullopt, nullptr}, {"1. [x]", std::nullopt, nullptr}, {"1. [x Lint", std::nullopt, nullptr},
      {"1.Yes", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    auto o = question::vibe::option(c.text);
    ASSERT_EQ(o.has_value(), c.label != nullptr) << c.text;
    // Rows that expect no option end here, before their null label would be compared.
    if (!o) continue;
    EXPECT_EQ(o->label, c.label);
    EXPECT_EQ(o->ticked, c.ticked) << c.text;
  }
}

// The tool's name picks the subject, and with it the field that takes the text of the box: a shell
// tool puts it in command, an unknown tool in detail. For an unknown tool the prompt shows the
// full name.
TEST(QuestionVibe, ToolKinds) {
  const std::string shown = screen("vibe/permission_file.ansi");
  auto shell = question::parse_for("vibe", replaced(shown, "mcp.files.write_file", "mcp.run_shell"));
  EXPECT_EQ(shell->subject, "Run command");
  EXPECT_EQ(shell->command, "Append the release date");
  auto other = question::parse_for("vibe", replaced(shown, "mcp.files.write_file", "mcp.files.search"));
  EXPECT_EQ(other->subject, "Allow a tool");
  EXPECT_EQ(other->prompt, "Allow mcp.files.search?");
  EXPECT_EQ(other->detail, "Append the release date");
  // A refusal is matched on the whole label, so a longer one starting with "Deny" doesn't count.
  auto deny_all = question::parse_for("vibe", replaced(shown, "3. Deny  ", "3. Deny all"));
  EXPECT_FALSE(deny_all->choices[2].declines);
}

}  // namespace
