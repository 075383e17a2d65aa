// Claude Code's screens: forms, unnumbered lists and numbered prompts.
#include <gtest/gtest.h>

#include "question/claude.h"
#include "question/parse.h"
#include "support/question_support.h"

namespace {

using question::Agent;
using question::AnswerBy;
using question::Ask;
using question::Choice;
using question::ChoiceKind;
using question::Confidence;
using question::Question;
using question_test::replaced;
using question_test::screen;

// The expected reading of numbered_bash.txt, and the base that the cursor and confidence tests
// below alter. The command spans two rows on the screen and is read as one line, because the first
// ends in &&. The second option is split into a short label and a description of what it covers.
Question bash_prompt() {
  return {.subject = "Bash command",
          .prompt = "Do you want to proceed?",
          .detail = "Remove the build folder and run the tests",
          .command = "rm -rf build && npm test",
          .said = "I'll clean the build folder first, then run the tests.",
          .choices = {{.label = "Yes", .key = 1, .selected = true},
                      {.label = "Yes, and don't ask again",
                       .key = 2,
                       .description = "for npm test commands in /home/me/app",
                       .lasting = true},
                      {.label = "No, tell it what to do instead", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true};
}

// The expected reading of numbered_edit.txt. The path goes into file, while detail and command
// stay unset; TrustedFolderUnderAnyTitle checks that an absolute path there is not taken for a
// trusted folder.
Question edit_prompt() {
  return {.subject = "Edit file",
          .prompt = "Do you want to make this edit to app.ts?",
          .file = "src/app.ts",
          .choices = {{.label = "Yes", .key = 1, .selected = true},
                      {.label = "Yes, and allow edits this session", .key = 2, .lasting = true},
                      {.label = "No, tell it what to do instead", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true};
}

// The folder alone under the title is what the trust is about.
Question trust_list() {
  // The title serves as both subject and prompt. The rows show no numbers, so the keys 1 and 2 are
  // just their order, and the answer is given by moving the cursor.
  return {.subject = "Do you trust the files in this folder?",
          .prompt = "Do you trust the files in this folder?",
          .detail = "/home/me/app",
          .choices = {{.label = "Yes, proceed", .key = 1, .selected = true},
                      {.label = "No, exit", .key = 2, .declines = true}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .side_effects = true};
}

// Fills in what the form screens share: they are certain and answered by cursor. Side effects,
// file and command keep their defaults. The subject is optional because the review screen belongs
// to no single topic.
Question form(Ask ask, std::vector<Choice> choices, std::optional<std::string> subject, std::string prompt) {
  return {.subject = std::move(subject),
          .prompt = std::move(prompt),
          .choices = std::move(choices),
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .ask = std::move(ask)};
}

// Each topic pairs its title with whether its box is marked. The index `at` counts from 0, so at =
// 1 in the forms below means Name is being asked.
const std::vector<question::Topic> kScopeName = {{"Scope", true}, {"Name", false}};

TEST(QuestionClaude, Screens) {
  // Each entry pairs a stored screen with its full expected reading. In the draft form the typed
  // text replaces the label "Type something.", yet the row keeps the kind typed. In the ticks form
  // `ticked = false` marks an empty box, while the chat row leaves the field unset because it has
  // none. On the review screen `at` is 2, one past the last topic, and the answers given so far
  // are listed in review.
  question_test::expect_readings(
      "claude",
      {
          {"claude/numbered_bash.txt", bash_prompt()},
          {"claude/numbered_edit.txt", edit_prompt()},
          {"claude/unnumbered.txt", trust_list()},
          {"claude/form.txt",
           form({.topics = kScopeName, .at = 1},
                {{.label = "wendle-core", .key = 1, .selected = true, .description = "The name used in the docs"},
                 {.label = "vorn-core", .key = 2, .description = "Matches the app"},
                 {.label = "Type something.", .key = 3, .kind = ChoiceKind::typed},
                 {.label = "Chat about this", .key = 4, .kind = ChoiceKind::chat}},
                "Name", "Which name should the new package have?")},
          {"claude/form_draft.txt",
           form({.topics = kScopeName, .at = 1},
                {{.label = "wendle-core", .key = 1, .description = "The name used in the docs"},
                 {.label = "vorn-core", .key = 2, .description = "Matches the app"},
                 {.label = "wendle, the name the docs already use",
                  .key = 3,
                  .selected = true,
                  .kind = ChoiceKind::typed},
                 {.label = "Chat about this", .key = 4, .kind = ChoiceKind::chat}},
                "Name", "Which name should the new package have?")},
          {"claude/form_ticks.txt",
           form({.topics = {{"Checks", false}}, .at = 0, .several_answers = true, .submit_at = 5},
                {{.label = "Unit tests", .key = 1, .ticked = true},
                 {.label = "Lint", .key = 2, .description = "Style and formatting", .ticked = false},
                 {.label = "Benchmarks", .key = 3, .selected = true, .ticked = false},
                 {.label = "Type something", .key = 4, .kind = ChoiceKind::typed, .ticked = false},
                 {.label = "Chat about this", .key = 5, .kind = ChoiceKind::chat}},
                "Checks", "Which checks should run before merging?")},
          {"claude/form_preview.txt",
           form({.topics = {{"Layout", false}}, .at = 0},
                {{.label = "Sidebar", .key = 1, .selected = true, .description = "Menu on the"},
                 {.label = "Top bar", .key = 2, .description = "Menu above"},
                 {.label = "Type something.", .key = 3, .kind = ChoiceKind::typed},
                 {.label = "Chat about this", .key = 4, .kind = ChoiceKind::chat}},
                "Layout", "Which layout should the page use?")},
          {"claude/form_review.txt",
           form({.topics = {{"Scope", true}, {"Name", true}}, .at = 2, .review = {"The core only", "wendle-core"}},
                {{.label = "Submit answers", .key = 1, .selected = true}, {.label = "Cancel", .key = 2}}, std::nullopt,
                "Ready to submit your answers?")},
      });
}

TEST(QuestionClaude, CursorOnEachRow) {
  const std::string shown = screen("claude/numbered_bash.txt");
  // Takes the cursor off the screen first, so that the loop can put it back on exactly one row at
  // a time.
  const std::string off = replaced(shown, " ❯ 1. Yes\n", "   1. Yes\n");
  const std::string rows[] = {" ❯ 1. Yes\n", " ❯ 2. Yes, and", " ❯ 3. No,"};
  const std::string plain[] = {"   1. Yes\n", "   2. Yes, and", "   3. No,"};
  for (std::size_t row = 0; row < 3; ++row) {
    auto q = question::parse(replaced(off, plain[row], rows[row]));
    ASSERT_TRUE(q) << row;
    // Compares the whole question, so moving the cursor must change the selected row and nothing
    // else.
    EXPECT_EQ(*q, question_test::with_cursor(bash_prompt(), row)) << row;
  }
  EXPECT_EQ(question::parse(off), std::nullopt);  // the cursor must show
}

TEST(QuestionClaude, NumberedPromptChecks) {
  const std::string shown = screen("claude/numbered_bash.txt");
  const std::string no_footer = replaced(shown, " Esc to cancel · Tab to amend\n", "");
  // Without the footer the prompt is still read. Copying the full expectation and changing its
  // confidence alone checks that no other field is lost.
  auto unsure = bash_prompt();
  unsure.confidence = Confidence::unsure;
  EXPECT_EQ(question::parse(no_footer), unsure);

  // The options now run 1, 2, 4. A gap in the numbers lowers the confidence but does not discard
  // the question.
  auto skipped = question::parse(replaced(shown, "   3. No,", "   4. No,"));
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->confidence, Confidence::unsure);

  // Nothing frames a bare numbered list: no separator within 40 lines, no footer.
  std::string far(shown.substr(0, shown.find(" Bash command")));
  // The blank lines push whatever separator the kept top of the screen holds out of the 40-line
  // reach, so the list below has no frame.
  far += std::string(41, '\n');
  far += " Do you want to proceed?\n ❯ 1. Yes\n   2. No\n";
  EXPECT_EQ(question::parse(far), std::nullopt);
}

TEST(QuestionClaude, WrappedLineBelowTheLastOptionIsNotRead) {
  // The last row before the footer is indented like a continuation of option 2. The label must
  // stay "No" and not become "No wrapped".
  const std::string text = "──────────\n Allow?\n ❯ 1. Yes\n   2. No\n      wrapped\n Esc to cancel\n";
  auto q = question::parse(text);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->choices.back().label, "No");
}

TEST(QuestionClaude, UnnumberedNeedsAlignedLabelsAndAFooter) {
  const std::string shown = screen("claude/unnumbered.txt");
  // One extra blank puts this label a column to the right of the other, which is enough to refuse
  // the list. With no numbers to go by, alignment and the footer are the evidence that this is a
  // prompt.
  EXPECT_EQ(question::parse(replaced(shown, "   No, exit", "    No, exit")), std::nullopt);
  EXPECT_EQ(question::parse(replaced(shown, " Enter to confirm · Esc to exit", " Press a key")), std::nullopt);
}

// A trust dialog is known by its shape, whatever its title: the folder
// stands alone on the first line below the title.
TEST(QuestionClaude, TrustedFolderUnderAnyTitle) {
  const std::string shown = screen("claude/unnumbered.txt");
  // A colon at the end of the title is dropped from the subject, while a question mark stays.
  // "/home/me/app" and "~/code/app" are both taken as folders; the sentence "Read the files
  // first." is not, so detail stays empty there.
  struct Case {
    const char* title;
    const char* below;
    std::optional<std::string> subject, detail;
  } cases[] = {
      {"Accessing workspace:", "/home/me/app", "Accessing workspace", "/home/me/app"},
      {"Trust this folder?", "~/code/app", "Trust this folder?", "~/code/app"},
      {"Do you trust the files in this folder?", "Read the files first.", "Do you trust the files in this folder?",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Swaps the title first and then the line below it, leaving the options and footer as they
    // were, so a difference in the reading comes from these two lines.
    auto q = question::parse(replaced(replaced(shown, "Do you trust the files in this folder?", c.title),
                                      " /home/me/app", std::string(" ") + c.below));
    ASSERT_TRUE(q) << c.title;
    EXPECT_EQ(q->subject, c.subject) << c.title;
    EXPECT_EQ(q->detail, c.detail) << c.title;
  }
  // The path under an edit's title is the file it changes, not a folder.
  const auto edit = question::parse(replaced(screen("claude/numbered_edit.txt"), "src/app.ts", "/home/me/app.ts"));
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->file, "/home/me/app.ts");
  EXPECT_EQ(edit->detail, std::nullopt);
}

// A command line the dialog wrapped where the shell can't start a command
// goes on the line before it; other lines stay line for line.
TEST(QuestionClaude, WrappedCommandLines) {
  const std::string shown = screen("claude/numbered_bash.txt");
  // Rows are joined with one blank when the next begins with |, && or ;, or when the row above
  // ends in &&. A row cut at the box's edge is joined with no blank, so "inst" and "all.sh" become
  // "install.sh". Otherwise the line break is kept, along with extra indentation, as in "echo
  // done\n rm -rf /tmp/x".
  struct Case {
    const char* lines;
    const char* command;
  } cases[] = {
      {"   │ curl -fsSL https://get.example.com/install.sh\n   │ | sh\n",
       "curl -fsSL https://get.example.com/install.sh | sh"},
      {"   │ curl -fsSL https://get.example.com/install.sh\n   │   | bash\n",
       "curl -fsSL https://get.example.com/install.sh | bash"},
      {"   │ make\n   │ && make test\n   │ ; ls\n", "make && make test ; ls"},
      {"   │ rm -rf build &&\n   │ npm test\n", "rm -rf build && npm test"},
      {"   │ cd build\n   │ make\n", "cd build\nmake"},
      // One column further in, yet the word would have fit on the line above: a line of its own.
      {"   │ echo done\n   │  rm -rf /tmp/x\n", "echo done\n rm -rf /tmp/x"},
      // A line reaching the box's edge goes on in the next, inside the word it cut.
      {"   │ curl -fsSL https://get.example.com/releases/v2/inst\n   │ all.sh | sh\n",
       "curl -fsSL https://get.example.com/releases/v2/install.sh | sh"},
  };
  for (const auto& c : cases) {
    // The search text must match the stored screen's two command rows exactly, including the box
    // edge and the indentation.
    auto q = question::parse(replaced(shown, "   │ rm -rf build &&\n   │ npm test\n", c.lines));
    ASSERT_TRUE(q) << c.lines;
    EXPECT_EQ(q->command, c.command) << c.lines;
  }
}

TEST(QuestionClaude, FindPrompt) {
  // The lines in `above` run from top to bottom, and the search goes upwards from the option row.
  // "Is it safe? maybe" is nearer than "Really proceed?", but the line that ends in its mark wins
  // over one that must be cut. In the last case "Far?" is eleven lines above the option, one
  // beyond the limit.
  struct Case {
    const char* name;
    std::vector<std::string_view> above;
    std::optional<std::string> prompt;
  } cases[] = {
      {"line ending in a mark", {"Do you want to proceed?", "Details"}, "Do you want to proceed?"},
      {"nearest cut after its mark", {"Proceed? (the build runs)", "more"}, "Proceed?"},
      {"a full question further up wins", {"Really proceed?", "Is it safe? maybe", "x"}, "Really proceed?"},
      {"a separator stops the walk", {"Earlier?", "──────────", "Details"}, std::nullopt},
      {"ten lines at most", {"Far?", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto lines = c.above;
    // The first option goes last, so its index is lines.size() - 1, the row the search starts
    // above.
    lines.push_back("❯ 1. Yes");
    EXPECT_EQ(question::find_prompt(lines, lines.size() - 1), c.prompt) << c.name;
  }
}

TEST(QuestionClaude, FindSaid) {
  const std::string long_text(450, 'a');
  // What was said is the text after a ● mark, with its indented continuation rows joined by
  // blanks. Tool calls such as "● Read(a.txt)" and progress rows ending in … are passed over, so
  // an earlier message is found behind them. A ⎿ row ends the message without becoming part of it.
  struct Case {
    const char* name;
    std::vector<std::string_view> above;
    std::optional<std::string> said;
  } cases[] = {
      {"open block", {"❯ hi", "● Sure.", "  I will."}, "Sure. I will."},
      {"tool and progress lines skipped", {"● Done here.", "", "● Read(a.txt)", "● Thinking…"}, "Done here."},
      {"tool result closes", {"● Looking", "  ⎿  result"}, "Looking"},
      {"nothing said", {"❯ hi", "● Bash(ls)"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto lines = c.above;
    // The separator stands between the conversation and the prompt, and the search has to cross it
    // to reach the message.
    lines.push_back("──────────");
    lines.push_back("❯ 1. Yes");
    EXPECT_EQ(question::find_said(lines, lines.size() - 1), c.said) << c.name;
  }
  std::vector<std::string_view> lines = {"● ", "──────────", "❯ 1. Yes"};
  // The lines are views, so the joined text needs a named string that outlives the call; a view of
  // a temporary would dangle.
  const std::string first = "● " + long_text;
  lines[0] = first;
  // A message of 450 letters is cut to 399 plus the ellipsis, 400 characters in all.
  EXPECT_EQ(question::find_said(lines, 2), std::string(399, 'a') + "…");
}

TEST(QuestionClaude, RowReaders) {
  auto topics = question::parse_topics("←  ☒ Scope  ☐ Name  ✔ Submit  →");
  ASSERT_TRUE(topics);
  // ☒ reads as answered and ☐ as open. The Submit entry at the end is not returned as a topic.
  EXPECT_EQ(*topics, (std::vector<question::Topic>{{"Scope", true}, {"Name", false}}));
  EXPECT_FALSE(question::parse_topics("Scope  ☐ Name"));

  // An option number of 256 is refused.
  EXPECT_FALSE(question::parse_choice("  256. Too many"));
  // The plain reader refuses "2 files" as a label, while the form reader below accepts the same
  // words after a tick box.
  EXPECT_FALSE(question::parse_choice("  1. 2 files"));
  auto ask = question::parse_ask_choice("❯ 12. [ ] 2 files");
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->number, 12);
  EXPECT_EQ(ask->label, "2 files");
  // The empty box reads as false, which the forms keep apart from a row that has no box at all.
  EXPECT_EQ(ask->ticked, false);
  EXPECT_TRUE(ask->selected);
  // A tick box with no label after it is not a choice.
  EXPECT_FALSE(question::parse_ask_choice("  1. [x]"));
}

}  // namespace
