// Forms that take several answers: ticking, typing into their text choice,
// submitting.
#include <gtest/gtest.h>

#include "support/service_answer_fixture.h"

namespace {

using namespace service_test;

// Claude Code's checks form: 1 ticked, 2 and 3 not, the cursor on 3.
struct Form : Waiting {
  const std::string& ticks = shown;
  Form() : Waiting(screen("claude/form_ticks.txt")) {}
  // Starts from the original screen on each call, so changes don't add up. To make a second
  // change, pass the result to `replaced`.
  std::string with(const std::string& from, const std::string& to) const { return replaced(ticks, from, to); }
  service::Outcome toggle(std::uint8_t key, Source source = Source::mac) {
    return service::toggle(service, "ada", id, key, source);
  }
};

TEST(ServiceForms, TicksAndUnticksAChoice) {
  Form f;
  const std::string lint_ticked = f.with("2. [ ] Lint", "2. [✔] Lint");
  // The third screen is the first one again: the same key ticks and then unticks, and `ticked` in
  // each reply is what the screen shows after the key.
  f.screens({f.ticks, lint_ticked, f.ticks});
  EXPECT_EQ(f.toggle(2), nlohmann::json({{"key", 2}, {"ticked", true}}));
  EXPECT_EQ(f.entry("ada").question->choices[1].ticked, true);
  EXPECT_EQ(f.question_id("ada"), f.id);  // the same question, ticked
  EXPECT_EQ(f.toggle(2), nlohmann::json({{"key", 2}, {"ticked", false}}));
  EXPECT_EQ(f.keys(), (Calls{{"ada", "2"}, {"ada", "2"}}));
  EXPECT_FALSE(f.entry("ada").claim);  // ticking claims nothing
}

TEST(ServiceForms, LeavesTheTextFieldBeforeTicking) {
  Form f;
  const std::string in_field = f.with("❯ 3. [ ] Benchmarks", "  3. [ ] Benchmarks");
  // The cursor is now on the text choice, while the inbox still has it on 3. The "up" below
  // therefore has to come from the screen just read, not from the stored question.
  const std::string field = replaced(in_field, "  4. [ ] Type something", "❯ 4. [ ] Type something");
  f.screens({field, f.ticks, f.with("2. [ ] Lint", "2. [✔] Lint")});
  EXPECT_EQ(f.toggle(2), nlohmann::json({{"key", 2}, {"ticked", true}}));
  // The tick key goes in a send of its own, after the cursor has left the text field.
  EXPECT_EQ(f.keys(), (Calls{{"ada", "up"}, {"ada", "2"}}));
}

TEST(ServiceForms, ATickThatDoesNotChangeIsReported) {
  Form f;
  // A single screen, so Lint stays unticked after the key. The key is pressed once and not
  // repeated: a second press could undo a tick that was merely slow to show.
  f.screens({f.ticks});
  EXPECT_EQ(
      f.toggle(2).error(),
      (service::Failure{"tick_not_shown",
                        "Vorn pressed the option but couldn't see its tick change. Check the agent's terminal."}));
  EXPECT_EQ(f.keys(), (Calls{{"ada", "2"}}));
}

// Key 5 appears twice because the source matters: from the phone it is refused as not allowed
// there, before the question of typing comes up.
TEST(ServiceForms, WhatCannotBeTicked) {
  struct Case {
    std::uint8_t key;
    Source source;
    const char* code;
  } cases[] = {
      {4, Source::mac, "needs_typing"},  // the text choice
      {5, Source::mac, "needs_typing"},  // chat
      {5, Source::phone, "not_from_phone"},
      {9, Source::mac, "no_such_option"},
  };
  for (const auto& c : cases) {
    Form f;
    f.screens({f.ticks});
    EXPECT_EQ(f.toggle(c.key, c.source).error().code, c.code) << int(c.key);
    EXPECT_TRUE(f.keys().empty());
  }
  Form f;
  // The fixture is given no screens: a wrong id is refused from the stored question.
  EXPECT_EQ(service::toggle(f.service, "ada", f.id + "9", 2, Source::mac).error().code, "stale");
  Served single;
  // A form that takes one answer. Its choices are picked with `answer`, so ticking is refused
  // whichever key is named.
  single.shows("bob", screen("claude/form.txt"));
  EXPECT_EQ(service::toggle(single.service, "bob", single.question_id("bob"), 1, Source::mac).error(),
            (service::Failure{"bad_params", "Only a question that takes several answers is ticked and submitted."}));
}

TEST(ServiceForms, TypesIntoTheFormsTextChoiceAndTicksIt) {
  Form f;
  const std::string off_three = f.with("❯ 3. [ ] Benchmarks", "  3. [ ] Benchmarks");
  const std::string field = replaced(off_three, "  4. [ ] Type something", "❯ 4. [ ] Type something");
  const std::string typed = replaced(off_three, "  4. [ ] Type something", "❯ 4. [✔] more checks");
  const std::string left = f.with("  4. [ ] Type something", "  4. [✔] more checks");
  // The four stages: the cursor on 3, then on the text choice, then the text typed and ticked
  // there, and at last the cursor back on 3 with the text kept.
  f.screens({f.ticks, field, typed, left});
  auto sent = service::answer(f.service, "ada", f.id, 4, "more checks", Source::mac);
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(*sent, nlohmann::json({{"sent", 4}, {"label", "more checks"}, {"ticked", true}}));
  // Down from 3 to 4, and up again to leave the field. No Enter is sent, since the typing alone
  // ticks the choice in this form.
  EXPECT_EQ(f.keys(), (Calls{{"ada", "down"}, {"ada", "up"}}));
  EXPECT_EQ(f.calls_of({"pane", "send-text"}), (Calls{{"%1", "--", "more checks"}}));
  EXPECT_EQ(f.entry("ada").question->choices[3].label, "more checks");
  // Typing is one step of filling in the form, not the answer to it. A claim here would make the
  // later submit "answered".
  EXPECT_FALSE(f.entry("ada").claim);

  // Only the text choice takes text; a plain choice without text is ticked.
  Form g;
  EXPECT_EQ(service::answer(g.service, "ada", g.id, 2, "text", Source::mac).error().code, "bad_params");
  EXPECT_EQ(service::answer(g.service, "ada", g.id, 2, std::nullopt, Source::mac).error().code, "several_answers");
}

TEST(ServiceForms, SubmitsOnceWhetherOrNotTheFormMovesOn) {
  Form f;
  f.screens({f.ticks, kIdle});
  EXPECT_EQ(service::submit(f.service, "ada", f.id), nlohmann::json({{"submitted", true}}));
  // Three downs from the cursor on 3 and then Enter, all in one send.
  EXPECT_EQ(f.keys(), (Calls{{"ada", "down", "down", "down", "enter"}}));
  EXPECT_EQ(service::submit(f.service, "ada", f.id).error().code, "answered");

  Form stays;
  stays.screens({stays.ticks});
  EXPECT_EQ(service::submit(stays.service, "ada", stays.id).error(),
            (service::Failure{"submit_not_shown",
                              "Vorn pressed Submit but the question didn't move on. Check the agent's terminal."}));
  // Enter was pressed, so the claim stays although nothing was seen to move. After that neither
  // another submit nor a tick gets through, unlike typing that never reached Enter, which gives
  // its claim back.
  EXPECT_EQ(service::submit(stays.service, "ada", stays.id).error().code, "answered");
  EXPECT_EQ(service::toggle(stays.service, "ada", stays.id, 2, Source::mac).error().code, "answered");
}

TEST(ServiceForms, SubmittingAnOpenCodeFormPressesTab) {
  Served s;
  const std::string shown = screen("opencode/question.ansi");
  // Turns a single-answer question into one with ticks by adding a box to each of two choices, the
  // first ticked and the second not.
  const std::string ticks =
      replaced(replaced(shown, "1. wendle-core", "1. [✓] wendle-core"), "2. vorn-core", "2. [ ] vorn-core");
  s.shows("ada", ticks, "opencode");
  s.screens({ticks, kIdle});
  EXPECT_EQ(service::submit(s.service, "ada", s.question_id("ada")), nlohmann::json({{"submitted", true}}));
  EXPECT_EQ(s.keys(), (Calls{{"ada", "tab"}}));
  // The first read asks for ANSI output, so the styling reaches the parser along with the text.
  EXPECT_EQ(s.calls_of({"agent", "read"})[0],
            (std::vector<std::string>{"ada", "--source", "visible", "--format", "ansi"}));
}

TEST(ServiceForms, AFailedSubmitGivesTheClaimBack) {
  Form f;
  // The error text isn't JSON this time, so it is quoted whole after "panex failed:" instead of
  // being split into a code and a message.
  f.fake.on("send-keys").once().fails(1, "server gone");
  f.screens({f.ticks, kIdle});
  EXPECT_EQ(service::submit(f.service, "ada", f.id).error(),
            (service::Failure{"panex_failed", "panex failed: server gone"}));
  // Works with the same id, which it could not if the failed submit had kept its claim.
  EXPECT_EQ(service::submit(f.service, "ada", f.id), nlohmann::json({{"submitted", true}}));
}

}  // namespace
