// Screens of the agents' programs as people run them today (Claude Code
// 2.1.348 and 2.1.358, Codex 0.177.3, OpenCode 1.19.5), captured offline, and the
// questions they must give. The keys named in each comment are what the
// program was seen to do with them.
#include <gtest/gtest.h>

#include "question/parse.h"
#include "risk_rating/risk_rating.h"
#include "support/question_support.h"

namespace {

using question::AnswerBy;
using question::Ask;
using question::Choice;
using question::ChoiceKind;
using question::Confidence;
using question::Question;
using question_test::with_cursor;

constexpr std::string_view kReal = "question/real/";

// Claude Code ------------------------------------------------------------

// "1" ran the command, "4" and Escape denied it, "3" switched to auto mode.
Question claude_bash() {
  return {.subject = "Bash command",
          .prompt = "Do you want to proceed?",
          .detail = "Remove the build folder",
          .command = "rm -rf build",
          .choices = {{.label = "Yes", .key = 1, .selected = true},
                      {.label = "Yes, and always allow access",
                       .key = 2,
                       .description = "to build from this project",
                       .lasting = true},
                      {.label = "Yes, and switch to auto mode",
                       .key = 3,
                       .description = "auto mode handles these prompts for you",
                       .lasting = true},
                      {.label = "No", .key = 4, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true};
}

// "1" created the file, "3" and Escape denied it.
Question claude_write() {
  return {.subject = "Create file",
          .prompt = "Do you want to create NOTES.md?",
          .file = "docs/NOTES.md",
          .choices = {{.label = "Yes", .key = 1, .selected = true},
                      {.label = "Yes, and allow edits this session", .key = 2, .lasting = true},
                      {.label = "No", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true};
}

// The rows carry no numbers: Down then Enter trusts the folder, Enter on
// "No, exit" and Escape quit Claude Code, a digit does nothing.
Question claude_trust() {
  return {.subject = "Accessing workspace",
          .prompt = "Quick safety check: Is this a project you created or one you trust?",
          .detail = "/home/dev/demo-app",
          .choices = {{.label = "No, exit", .key = 1, .selected = true, .declines = true},
                      {.label = "Yes, I trust this folder", .key = 2}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .side_effects = true};
}

// Claude Code 2.1.358 titles its trust dialog otherwise and puts the
// folder alone under the title; the rows and keys are the same.
Question claude_trust_358(std::string folder) {
  Question q = claude_trust();
  q.subject = "Trust this folder?";
  q.prompt = "Trust this folder?";
  q.detail = std::move(folder);
  return q;
}

// Enter answers the row under the cursor, Down moves it; "4" opens the
// text field of the typed answer.
Question claude_ask() {
  return {.subject = "Tests",
          .prompt = "Which test framework should I set up for this project?",
          .choices = {{.label = "pytest (Recommended)",
                       .key = 1,
                       .selected = true,
                       .description = "Most common choice, plain asserts, many plugins"},
                      {.label = "unittest", .key = 2, .description = "Standard library, no extra dependency"},
                      {.label = "nose2", .key = 3, .description = "unittest-compatible runner with plugins"},
                      {.label = "Type something else", .key = 4, .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .ask = Ask{.topics = {{"Tests", false}}}};
}

// A loop over three lines: "3" and Escape denied it. Kept line for line.
Question claude_loop() {
  return {.subject = "Bash command",
          .prompt = "Do you want to proceed?",
          .detail = "Remove the object files",
          .command = "for f in build/*.o; do\n  rm -f \"$f\"\ndone",
          .choices = {{.label = "Yes", .key = 1, .selected = true},
                      {.label = "Yes, and switch to auto mode",
                       .key = 2,
                       .description = "auto mode handles these prompts for you",
                       .lasting = true},
                      {.label = "No", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true};
}

// "3" and Escape denied the fetch.
Question claude_fetch() {
  return {.subject = "Fetch",
          .prompt = "Do you want to allow Claude to fetch this content?",
          .detail = "https://docs.example.com/guide",
          .choices =
              {{.label = "Yes", .key = 1, .selected = true},
               {.label = "Yes, and don't ask again", .key = 2, .description = "for docs.example.com", .lasting = true},
               {.label = "No, tell it what to do instead", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true};
}

// The plan approval: "1" approved the plan in auto mode, "2" with edits
// approved one by one; "3" put the cursor in the row's text field, and
// the text typed there and Enter refused the plan with it.
Question claude_plan() {
  return {.subject = "Plan",
          .prompt = "Would you like to proceed?",
          .detail = "Clean the build\n\n1. Remove the build folder\n2. Rebuild from scratch",
          .choices = {{.label = "Yes, and use auto mode", .key = 1, .selected = true, .lasting = true},
                      {.label = "Yes, manually approve edits", .key = 2},
                      {.label = "Tell Claude what to change", .key = 3, .kind = ChoiceKind::typed, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true};
}

// A form of two questions, the second taking several answers. "1"
// answered page 1; on page 2 Down then Enter ticked "Types"; Right went
// to the review page, where Enter submitted both answers.
Question claude_form_page1() {
  return {.subject = "Tests",
          .prompt = "Which test framework should I set up?",
          .choices = {{.label = "pytest", .key = 1, .selected = true, .description = "Plain asserts, many plugins"},
                      {.label = "unittest", .key = 2, .description = "Standard library"},
                      {.label = "Type something else", .key = 3, .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .ask = Ask{.topics = {{"Tests", false}, {"Checks", false}}}};
}

Question claude_form_page2(bool types_ticked) {
  return {.subject = "Checks",
          .prompt = "Which checks should run before each commit?",
          .choices =
              {{.label = "Lint", .key = 1, .selected = true, .description = "ruff on changed files", .ticked = false},
               {.label = "Types", .key = 2, .description = "mypy on the package", .ticked = types_ticked},
               {.label = "Tests", .key = 3, .description = "the fast test suite", .ticked = false},
               {.label = "Type something else", .key = 4, .kind = ChoiceKind::typed, .ticked = false}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .ask = Ask{
              .topics = {{"Tests", true}, {"Checks", types_ticked}}, .at = 1, .several_answers = true, .submit_at = 4}};
}

Question claude_form_review() {
  return {.choices = {{.label = "Submit answers", .key = 1, .selected = true}, {.label = "Cancel", .key = 2}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .ask = Ask{.topics = {{"Tests", true}, {"Checks", true}}, .at = 2, .review = {"pytest", "Types"}}};
}

TEST(QuestionRealScreens, ClaudeCode) {
  Question in_field = with_cursor(claude_plan(), 2);
  in_field.in_text_field = true;
  Question told = in_field;
  told.choices[2].label = "Keep the logs folder";
  question_test::expect_readings(
      "claude",
      {
          {"claude/bash_rm.txt", claude_bash()},
          {"claude/bash_rm.down.txt", with_cursor(claude_bash(), 1)},
          {"claude/write_new.txt", claude_write()},
          {"claude/write_new.down.txt", with_cursor(claude_write(), 1)},
          {"claude/trust.txt", claude_trust()},
          {"claude/trust.down.txt", with_cursor(claude_trust(), 1)},
          {"claude/trust-2.1.358.approve.txt", claude_trust_358("/tmp/ra-e2e-runs/claude/trust-approve-1/demo-app")},
          {"claude/trust-2.1.358.decline.txt", claude_trust_358("/tmp/ra-e2e-runs/claude/trust-decline-1/demo-app")},
          {"claude/ask_single.txt", claude_ask()},
          {"claude/ask_single.down.txt", with_cursor(claude_ask(), 1)},
          {"claude/ask_single.other.txt", with_cursor(claude_ask(), 3)},
          {"claude/bash_multiline.txt", claude_loop()},
          {"claude/bash_multiline.down.txt", with_cursor(claude_loop(), 1)},
          {"claude/web_fetch.txt", claude_fetch()},
          {"claude/ask_multi.txt", claude_form_page1()},
          {"claude/ask_multi.page2.txt", claude_form_page2(false)},
          {"claude/ask_multi.page2_down.txt", with_cursor(claude_form_page2(false), 1)},
          {"claude/ask_multi.page2_ticked.txt", with_cursor(claude_form_page2(true), 1)},
          {"claude/ask_multi.review.txt", claude_form_review()},
          {"claude/exit_plan.txt", claude_plan()},
          {"claude/exit_plan.down.txt", with_cursor(claude_plan(), 1)},
          {"claude/exit_plan.tell.txt", in_field},
          {"claude/exit_plan.tell_typed.txt", told},
          {"claude/exit_plan.after-tell.txt", std::nullopt},
          {"claude/ask_multi.after-pages.txt", std::nullopt},
          {"claude/web_fetch.after-no.txt", std::nullopt},
          {"claude/busy.txt", std::nullopt},
          {"claude/main_prompt.txt", std::nullopt},
          {"claude/bash_rm.after-yes.txt", std::nullopt},
      },
      kReal);
}

// The keys each trust dialog's rows are answered with, as the real
// program took them: Enter on the row under the cursor, Down first for
// the row below it.
TEST(QuestionRealScreens, ClaudeCodeTrustKeys) {
  const question::Keys stay = {"enter"}, down = {"down", "enter"};
  struct Case {
    const char* screen;
    std::uint8_t key;
    question::Keys keys;
  } cases[] = {
      {"claude/trust.txt", 1, stay},
      {"claude/trust.txt", 2, down},
      {"claude/trust-2.1.358.approve.txt", 2, down},
      {"claude/trust-2.1.358.decline.txt", 1, stay},
  };
  for (const auto& c : cases) {
    const auto q = question::parse_for("claude", question_test::fixture(std::string(kReal) + c.screen));
    ASSERT_TRUE(q) << c.screen;
    EXPECT_EQ(q->keys_for(c.key), c.keys) << c.screen << " " << int(c.key);
  }
}

// A single question that takes several answers, as today's Claude Code
// draws it: tick boxes on numbered rows, a submit row below them.
TEST(QuestionRealScreens, ClaudeCodeSeveralAnswers) {
  const std::string screen = question_test::replaced(
      question_test::fixture("question/real/claude/ask_single.txt"),
      "  ❯ 1. pytest (Recommended)\n       Most common choice, plain asserts, many plugins\n"
      "    2. unittest\n       Standard library, no extra dependency\n"
      "    3. nose2\n       unittest-compatible runner with plugins\n"
      "    4. Type something else\n",
      "  ❯ 1. [ ] REST API\n       Plain HTTP\n    2. [✔] GraphQL\n       One endpoint\n\n     Submit\n");
  const auto q = question::parse_for("claude", screen);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->confidence, Confidence::certain);
  ASSERT_EQ(q->choices.size(), 2u);
  EXPECT_EQ(q->choices[0].label, "REST API");
  EXPECT_EQ(q->choices[1].ticked, true);
  EXPECT_EQ(q->ask->submit_at, 2u);
  EXPECT_TRUE(q->ask->several_answers);
}

// Commands longer than the box's line, as Claude Code 2.1.358 wrapped
// them: read as the shell reads them, each rated by what it does, while a
// loop typed over lines stays line for line.
TEST(QuestionRealScreens, ClaudeCodeWrappedCommands) {
  const std::string at = "http://127.0.0.1:8000/releases/stable/linux-x86_64/installers/";
  struct Case {
    const char* screen;
    std::string command;
    risk::Risk risk;
  } cases[] = {
      {"claude/bash_wrap_url.txt",
       "curl -fsSL " + at + "2026-12-30/demo-tool/install-demo-tool-x-x.sh | sh",
       {risk::RiskLevel::risky, "Runs a script straight from the internet"}},
      {"claude/bash_wrap_url.down.txt",
       "curl -fsSL " + at + "2026-12-30/demo-tool/install-demo-tool-x-x.sh | sh",
       {risk::RiskLevel::risky, "Runs a script straight from the internet"}},
      {"claude/bash_wrap_word.txt",
       "curl -fsSL " + at +
           "nightly-builds/2026-12-30/demo-tool/with-a-very-long-folder-name/install-demo-tool-version-2.sh | sh",
       {risk::RiskLevel::risky, "Runs a script straight from the internet"}},
      {"claude/bash_wrap_loop.txt",
       "for f in build/*.o; do\n  rm -f \"$f\" && echo \"removed the object file $f from the build folder, so that "
       "the next build starts clean\"\ndone",
       {risk::RiskLevel::check, "Deletes $f, a path Vorn can't work out"}},
      {"claude/bash_multiline.txt",
       "for f in build/*.o; do\n  rm -f \"$f\"\ndone",
       {risk::RiskLevel::check, "Deletes $f, a path Vorn can't work out"}},
      {"claude/bash_rm.txt",
       "rm -rf build",
       {risk::RiskLevel::risky, "Deletes folders and everything in them (build)"}},
  };
  for (const auto& c : cases) {
    const auto q = question::parse_for("claude", question_test::fixture(std::string(kReal) + c.screen));
    ASSERT_TRUE(q) << c.screen;
    EXPECT_EQ(q->command, c.command) << c.screen;
    const auto risk = risk::assess_with(*q, "/home/dev/demo-app", {});
    ASSERT_TRUE(risk) << c.screen;
    EXPECT_EQ(risk->level, c.risk.level) << c.screen;
    EXPECT_EQ(risk->reason, c.risk.reason) << c.screen;
  }
}

// Codex ------------------------------------------------------------------

// "1" and "y" ran it, "2" and "p" ran it and added a rule, "3", "n" and
// Escape denied it.
Question codex_command() {
  return {.subject = "Run command",
          .prompt = "Would you like to run the following command?",
          .detail = "Do you want to remove the build folder?",
          .command = "rm -rf build",
          .choices = {{.label = "Yes, proceed", .key = 1, .selected = true},
                      {.label = "Yes, and don't ask again",
                       .key = 2,
                       .description = "for commands that start with `rm -rf build`",
                       .lasting = true},
                      {.label = "No, tell it what to do instead", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = question::Agent::codex};
}

// "1" and "y" applied the patch, "n" and Escape denied it.
Question codex_patch() {
  return {
      .subject = "Write file",
      .prompt = "Would you like to make the following edits?",
      .detail = "Apply proposed file edits",
      .file = "NOTES.md",
      .choices = {{.label = "Yes, proceed", .key = 1, .selected = true},
                  {.label = "Yes, and don't ask again", .key = 2, .description = "for these files", .lasting = true},
                  {.label = "No, tell it what to do instead", .key = 3, .declines = true}},
      .confidence = Confidence::certain,
      .side_effects = true,
      .agent = question::Agent::codex};
}

// Enter on row 1 trusts the folder, Down then Enter goes back; "1" only
// moves the cursor, so the answer is typed with the cursor.
Question codex_trust() {
  return {.subject = "Trust this folder",
          .prompt = "Trust this folder?",
          .detail = "/home/dev/demo-app",
          .choices = {{.label = "Trust and continue", .key = 1, .selected = true},
                      {.label = "Back to Agent Command Center", .key = 2, .declines = true}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .side_effects = true,
          .agent = question::Agent::codex};
}

// "2" answered PostgreSQL, "3" None of the above.
Question codex_ask() {
  return {.prompt = "Which database should the demo app use?",
          .choices = {{.label = "SQLite (Recommended)",
                       .key = 1,
                       .selected = true,
                       .description = "Zero setup; a single file next to the app."},
                      {.label = "PostgreSQL", .key = 2, .description = "Needs a running server; closer to production."},
                      {.label = "None of the above",
                       .key = 3,
                       .description = "Optionally, add details in notes",
                       .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          .ask = Ask{.topics = {{"Question 1", false}}},
          .agent = question::Agent::codex};
}

// "1" and Enter implemented the plan in the same thread, "2" in a fresh
// one; "3" and Escape closed the prompt and stayed in plan mode.
Question codex_plan() {
  return {
      .subject = "Plan",
      .prompt = "Implement this plan?",
      .detail =
          "# Database layer\n\n1. Add SQLite as the store, one file next to the app.\n"
          "2. Write a small data-access module with its tests.",
      .choices = {{.label = "Yes, implement this plan",
                   .key = 1,
                   .selected = true,
                   .description = "Switch to Default and start coding"},
                  {.label = "Yes, clear context and implement", .key = 2, .description = "Fresh thread with this plan"},
                  {.label = "No, stay in Plan mode",
                   .key = 3,
                   .description = "Continue planning with the model",
                   .declines = true}},
      .confidence = Confidence::certain,
      .side_effects = true,
      .agent = question::Agent::codex};
}

// Enter on "Proceed" submitted the form with the first question unanswered;
// Down then Enter, and Escape, went back to it. A digit only moves the
// cursor, so the answer is typed with the cursor.
Question codex_unanswered() {
  return {
      .subject = "Submit with unanswered questions",
      .prompt = "Submit with unanswered questions?",
      .detail = "1 unanswered question",
      .choices =
          {{.label = "Proceed", .key = 1, .selected = true, .description = "Submit with 1 unanswered question"},
           {.label = "Go back", .key = 2, .description = "Return to the first unanswered question", .declines = true}},
      .confidence = Confidence::certain,
      .answer_by = AnswerBy::cursor,
      .agent = question::Agent::codex};
}

// An edit of a file that exists: "y" applied it, Escape denied it.
Question codex_edit() {
  Question q = codex_patch();
  q.subject = "Edit file";
  q.file = "src/app.py";
  return q;
}

// A command asking for the network and for writing outside the folder,
// with no rule to add: "1" ran it, Escape denied it.
Question codex_permissions() {
  return {.subject = "Run command",
          .prompt = "Would you like to run the following command?",
          .detail = "Do you want to download the release notes?\nPermission rule: network; write `/tmp`",
          .command = "curl -o /tmp/notes.txt https://example.com/notes.txt",
          .choices = {{.label = "Yes, proceed", .key = 1, .selected = true},
                      {.label = "No, tell it what to do instead", .key = 2, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .permissions = {"network", "write `/tmp`"},
          .agent = question::Agent::codex};
}

// Read by their shape alone. Enter on row 1 opened the hooks' review,
// Down then Enter trusted them, "3" went on without them ("2" only moves
// the cursor, so the answer is typed with the cursor).
Question codex_hooks() {
  return {.subject = "Review hooks",
          .prompt = "Hooks need review",
          .detail = "1 hook is new or changed. Hooks can run outside the sandbox after you trust them.",
          .choices = {{.label = "Review hooks", .key = 1, .selected = true},
                      {.label = "Trust all and continue", .key = 2},
                      {.label = "Continue without trusting (hooks won't run)", .key = 3, .declines = true}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .side_effects = true,
          .agent = question::Agent::codex};
}

// Enter on row 1 switched to the new model, "2" kept the configured one.
Question codex_model() {
  return {.subject = "Model change",
          .prompt = "Meet GPT-6 Sol",
          .detail =
              "Our latest Sol is more intelligent and more efficient so your usage limits go further. This "
              "model is a great daily driver for complex tasks, especially coding.",
          .choices = {{.label = "Try new model", .key = 1, .selected = true},
                      {.label = "Use existing model", .key = 2, .declines = true}},
          .confidence = Confidence::certain,
          .answer_by = AnswerBy::cursor,
          .side_effects = true,
          .agent = question::Agent::codex};
}

// A loop over three lines, kept line for line with its indent: "1" ran
// it, Escape denied it.
Question codex_loop() {
  return {.subject = "Run command",
          .prompt = "Would you like to run the following command?",
          .detail = "Do you want to remove the object files?",
          .command = "for f in build/*.o; do\n  rm -f \"$f\"\ndone",
          .choices = {{.label = "Yes, proceed", .key = 1, .selected = true},
                      {.label = "No, tell it what to do instead", .key = 2, .declines = true}},
          .confidence = Confidence::certain,
          .side_effects = true,
          .agent = question::Agent::codex};
}

TEST(QuestionRealScreens, Codex) {
  Question notes = with_cursor(codex_ask(), 2);
  notes.in_text_field = true;
  Question typed = notes;
  typed.choices[2].label = "MariaDB please";
  // The first of two questions, as the form of two shows it.
  Question several = codex_ask();
  several.ask = Ask{.topics = {{"Question 1", false}, {"Question 2", false}}};
  Question login{.subject = "Codex isn't signed in",
                 .prompt = "Codex isn't signed in. Sign in in its terminal.",
                 .side_effects = true,
                 .agent = question::Agent::codex};
  question_test::expect_readings("codex",
                                 {
                                     {"codex/exec_rm.txt", codex_command()},
                                     {"codex/exec_rm.down.txt", with_cursor(codex_command(), 1)},
                                     // 64 columns: the second choice wraps onto a second line.
                                     {"codex/exec_rm_64x30.txt", codex_command()},
                                     {"codex/exec_rm_64x30.down.txt", with_cursor(codex_command(), 1)},
                                     {"codex/patch_add.txt", codex_patch()},
                                     {"codex/trust.txt", codex_trust()},
                                     {"codex/trust.down.txt", with_cursor(codex_trust(), 1)},
                                     {"codex/ask_single.txt", codex_ask()},
                                     {"codex/ask_single.none_notes.txt", notes},
                                     {"codex/ask_single.none_notes_typed.txt", typed},
                                     {"codex/ask_multi.txt", several},
                                     {"codex/plan_implement.txt", codex_plan()},
                                     {"codex/plan_implement.down.txt", with_cursor(codex_plan(), 1)},
                                     {"codex/ask_multi.unanswered.txt", codex_unanswered()},
                                     {"codex/ask_multi.unanswered.down.txt", with_cursor(codex_unanswered(), 1)},
                                     {"codex/ask_multi.unanswered.key_2.txt", with_cursor(codex_unanswered(), 1)},
                                     {"codex/login.txt", login},
                                     {"codex/patch_edit.txt", codex_edit()},
                                     {"codex/patch_edit.after-y.txt", std::nullopt},
                                     {"codex/exec_permissions.txt", codex_permissions()},
                                     {"codex/exec_permissions.after-key_1.txt", std::nullopt},
                                     {"codex/exec_multiline.txt", codex_loop()},
                                     {"codex/exec_multiline.down.txt", with_cursor(codex_loop(), 1)},
                                     {"codex/exec_multiline.after-key_1.txt", std::nullopt},
                                     {"codex/hooks_review.txt", codex_hooks()},
                                     {"codex/hooks_review.down.txt", with_cursor(codex_hooks(), 1)},
                                     {"codex/hooks_review.after-key_3.txt", std::nullopt},
                                     {"codex/model_migration.txt", codex_model()},
                                     {"codex/model_migration.down.txt", with_cursor(codex_model(), 1)},
                                     {"codex/model_migration.after-key_2.txt", std::nullopt},
                                     {"codex/busy.txt", std::nullopt},
                                     {"codex/exec_rm.after-key_1.txt", std::nullopt},
                                     {"codex/plan_implement.after-key_3.txt", std::nullopt},
                                     {"codex/ask_multi.after-proceed_enter.txt", std::nullopt},
                                 },
                                 kReal);
}

// The lowest dialog is the one on screen: a plan that quotes an approval's
// words is still the plan prompt, and a plan prompt left in the
// transcript above a command approval is not.
TEST(QuestionRealScreens, CodexReadsTheDialogAtTheFoot) {
  const std::string plan = question_test::fixture("question/real/codex/plan_implement.txt");
  const auto quoted = question::parse_for(
      "codex", question_test::replaced(plan, "  # Database layer\n",
                                       "  # Database layer\n  Would you like to run the following command?\n"));
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->subject, "Plan");

  const std::string above = plan + question_test::fixture("question/real/codex/exec_rm.txt");
  EXPECT_EQ(question::parse_for("codex", above), codex_command());
}

// OpenCode ---------------------------------------------------------------

// Enter ran it with "Allow once" filled; Right moves the fill, Left wraps
// round to "Reject", and Enter there or Escape denied it.
Question opencode_bash(Confidence confidence = Confidence::certain) {
  return {.subject = "Run command",
          .prompt = "Allow this command?",
          .command = "rm -rf build",
          .choices = {{.label = "Allow once", .key = 1, .selected = true},
                      {.label = "Allow always", .key = 2, .lasting = true},
                      {.label = "Reject", .key = 3, .declines = true}},
          .confidence = confidence,
          .answer_by = AnswerBy::cursor,
          .side_effects = true,
          .agent = question::Agent::opencode};
}

// A digit answers at once; "4" opens the typed answer's field.
Question opencode_ask() {
  return {.prompt = "Which database should the demo app use?",
          .choices = {{.label = "SQLite", .key = 1, .selected = true, .description = "Single file, no server needed"},
                      {.label = "PostgreSQL", .key = 2, .description = "Full server, best for production"},
                      {.label = "MySQL", .key = 3, .description = "Widely hosted alternative"},
                      {.label = "Type your own answer", .key = 4, .kind = ChoiceKind::typed}},
          .confidence = Confidence::certain,
          .ask = Ask{.topics = {{"Question", false}}},
          .agent = question::Agent::opencode};
}

// The plan agent asks to switch to building: "2" kept it planning.
Question opencode_plan() {
  return {.prompt =
              "Plan at .opencode/plans/1798573554136-hidden-garden.md is complete. Would you like to switch to the "
              "build agent and start implementing?",
          .choices = {{.label = "Yes",
                       .key = 1,
                       .selected = true,
                       .description = "Switch to build agent and start implementing the plan"},
                      {.label = "No",
                       .key = 2,
                       .description = "Stay with plan agent to continue refining the plan",
                       .declines = true}},
          .confidence = Confidence::certain,
          .ask = Ask{.topics = {{"Question", false}}},
          .agent = question::Agent::opencode};
}

TEST(QuestionRealScreens, OpenCode) {
  Question write = opencode_bash();
  write.subject = "Write file";
  write.prompt = "Allow this file change?";
  write.command.reset();
  write.file = "src/health.js";
  // A file that exists: its diff keeps and takes away lines. Reject denied it.
  Question edit = write;
  edit.subject = "Edit file";
  edit.file = "src/server.js";
  // A loop over three lines, line for line. Reject denied it.
  Question loop = opencode_bash();
  loop.command = "for f in build/*.o; do\n  rm -f \"$f\"\ndone";
  Question always{.subject = "Always allow",
                  .prompt = "Always allow these until OpenCode restarts?",
                  .detail = "rm *",
                  .choices = {{.label = "Confirm", .key = 1, .selected = true, .lasting = true},
                              {.label = "Cancel", .key = 2, .declines = true}},
                  .confidence = Confidence::certain,
                  .answer_by = AnswerBy::cursor,
                  .side_effects = true,
                  .agent = question::Agent::opencode};
  // A web fetch: Reject denied it. Its first frame names the tool without
  // the address it fetches, which is no question yet.
  Question fetch = opencode_bash();
  fetch.subject = "Allow a tool";
  fetch.prompt = "Allow WebFetch http://127.0.0.1:8000/guide?";
  fetch.command.reset();
  fetch.detail = "URL: http://127.0.0.1:8000/guide";
  Question typed = with_cursor(opencode_ask(), 3);
  typed.choices[3].label = "DuckDB please";
  typed.in_text_field = true;
  question_test::expect_readings("opencode",
                                 {
                                     {"opencode/bash_rm.ansi", opencode_bash()},
                                     {"opencode/bash_rm.right.ansi", with_cursor(opencode_bash(), 1)},
                                     {"opencode/bash_rm.left.ansi", with_cursor(opencode_bash(), 2)},
                                     // 80 columns cut the hints after the buttons short.
                                     {"opencode/bash_rm_80x24.ansi", opencode_bash()},
                                     {"opencode/bash_rm_80x24.right.ansi", with_cursor(opencode_bash(), 1)},
                                     // 200 columns show the session sidebar beside the dialog.
                                     {"opencode/bash_rm_200x40.ansi", opencode_bash()},
                                     {"opencode/write_new.ansi", write},
                                     {"opencode/edit_existing.ansi", edit},
                                     {"opencode/bash_multiline.ansi", loop},
                                     {"opencode/bash_rm.always_confirm.ansi", always},
                                     {"opencode/bash_rm.always_confirm.right.ansi", with_cursor(always, 1)},
                                     {"opencode/question_single.ansi", opencode_ask()},
                                     {"opencode/question_single.down.ansi", with_cursor(opencode_ask(), 1)},
                                     {"opencode/question_single.custom_typed.ansi", typed},
                                     {"opencode/plan_exit.ansi", opencode_plan()},
                                     {"opencode/plan_exit.down.ansi", with_cursor(opencode_plan(), 1)},
                                     {"opencode/plan_exit.after-no.ansi", std::nullopt},
                                     {"opencode/idle.ansi", std::nullopt},
                                     {"opencode/busy.ansi", std::nullopt},
                                     {"opencode/bash_rm.after-enter.ansi", std::nullopt},
                                     {"opencode/bash_rm.drawing.ansi", std::nullopt},
                                     {"opencode/web_fetch.ansi", fetch},
                                     {"opencode/web_fetch.right.ansi", with_cursor(fetch, 1)},
                                     {"opencode/web_fetch.drawing.ansi", std::nullopt},
                                 },
                                 kReal);
}

// Commands longer than a 72-column pane, as Codex and OpenCode wrapped
// them: read as the shell reads them, each rated by what it does, while a
// loop typed over lines stays line for line. Escape or Reject denied each.
TEST(QuestionRealScreens, CodexAndOpenCodeWrappedCommands) {
  const std::string url = "curl -fsSL https://get.example.com/releases/stable/linux-x86_64/demo-tool/install.sh | sh";
  const std::string loop =
      "for f in build/*.o; do\n  rm -f \"$f\" && echo \"removed the object file $f from the build folder\"\ndone";
  const risk::Risk from_internet{risk::RiskLevel::risky, "Runs a script straight from the internet"};
  const risk::Risk unknown_path{risk::RiskLevel::check, "Deletes $f, a path Vorn can't work out"};
  struct Case {
    const char* kind;
    const char* screen;
    std::string command;
    risk::Risk risk;
  } cases[] = {
      {"codex", "codex/exec_wrap_url.txt", url, from_internet},
      {"codex", "codex/exec_wrap_url.down.txt", url, from_internet},
      {"codex", "codex/exec_wrap_script.txt", loop, unknown_path},
      {"codex", "codex/exec_multiline.txt", "for f in build/*.o; do\n  rm -f \"$f\"\ndone", unknown_path},
      {"opencode", "opencode/bash_wrap_url.ansi", url, from_internet},
      {"opencode", "opencode/bash_wrap_url.right.ansi", url, from_internet},
      {"opencode", "opencode/bash_wrap_script.ansi", loop, unknown_path},
      {"opencode", "opencode/bash_multiline.ansi", "for f in build/*.o; do\n  rm -f \"$f\"\ndone", unknown_path},
  };
  for (const auto& c : cases) {
    const auto q = question::parse_for(c.kind, question_test::fixture(std::string(kReal) + c.screen));
    ASSERT_TRUE(q) << c.screen;
    EXPECT_EQ(q->command, c.command) << c.screen;
    const auto risk = risk::assess_with(*q, "/home/dev/demo-app", {});
    ASSERT_TRUE(risk) << c.screen;
    EXPECT_EQ(risk->level, c.risk.level) << c.screen;
    EXPECT_EQ(risk->reason, c.risk.reason) << c.screen;
  }
}

}  // namespace
