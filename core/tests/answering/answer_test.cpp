// Answering a question: the same-question check on a fresh screen, the
// claim that lets each question be answered once, the keys that reach the
// pane, typed answers, and the follow-up that clears the entry.
#include <gtest/gtest.h>

#include <utility>

#include "answering/screen.h"
#include "support/service_answer_fixture.h"

namespace {

using namespace service_test;

// ada waits on Claude Code's numbered question to run a command.
struct Asked : Waiting {
  // Another name for the screen text the base holds. Base classes are built before members, so the
  // string exists by the time this reference binds to it.
  const std::string& bash = shown;
  Asked() : Waiting(screen("claude/numbered_bash.txt")) {}
  // Reads `id` when called, so a test that stores a new id answers the new question through the
  // same helper. With no text and no source given it is a plain key pressed from the Mac.
  service::Outcome answer(std::uint8_t key, std::optional<std::string> text = std::nullopt,
                          Source source = Source::mac) {
    return service::answer(service, "ada", id, key, text, source);
  }
};

TEST(ServiceAnswer, PressesTheChoiceOnceAndFollowsTheScreen) {
  Asked a;
  // Screens are listed in the order the pane goes through them: the check before the key finds the
  // question, and the look after the key finds the idle prompt.
  a.screens({a.bash, kIdle});
  auto sent = a.answer(1);
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(*sent, nlohmann::json({{"sent", 1}, {"label", "Yes"}}));
  EXPECT_EQ(a.keys(), (Calls{{"ada", "1"}}));
  EXPECT_FALSE(a.entry("ada").question);  // the follow-up saw it go

  // The claim stays: the same question id is never answered twice.
  EXPECT_EQ(a.answer(1).error(),
            (service::Failure{"answered", "ada's question was already answered. Nothing more was sent."}));
  // The count is still one after two calls, so the second was refused before any key went out. The
  // entry no longer holds a question by then, so the refusal rests on the remembered claim.
  EXPECT_EQ(a.keys().size(), 1u);
}

TEST(ServiceAnswer, AStaleQuestionIdSendsNothing) {
  Asked a;
  a.screens({a.bash});
  const service::Failure stale{"stale",
                               "ada's question changed before your answer went. Nothing was sent; look again."};
  // Adding a character gives an id that differs from the stored one while looking much like it. An
  // agent name the inbox doesn't have is refused with the same code, so a caller handles both
  // alike: look again.
  EXPECT_EQ(service::answer(a.service, "ada", a.id + "0", 1, std::nullopt, Source::mac).error(), stale);
  EXPECT_EQ(service::answer(a.service, "nobody", a.id, 1, std::nullopt, Source::mac).error().code, "stale");
  // No call at all, not even a screen read: the id is compared with the inbox before the pane is
  // touched.
  EXPECT_TRUE(a.fake.calls().empty());
}

TEST(ServiceAnswer, AChangedScreenIsStaleAndStoredForTheNextLook) {
  Asked a;
  const std::string edit = screen("claude/numbered_edit.txt");
  // The edit question is on screen for both answers below. The first is refused without a key, so
  // the pane stays as it is, and the idle screen comes after the second answer's key.
  a.screens({edit, kIdle});
  EXPECT_EQ(code(a.answer(1)), "stale");
  EXPECT_TRUE(a.keys().empty());
  // The refused answer has put the question it read into the inbox. Without that the person would
  // keep being offered the old id, and each try would be stale again.
  const auto& now = a.entry("ada").question;
  ASSERT_TRUE(now);
  EXPECT_EQ(now->file, "src/app.ts");
  EXPECT_NE(now->id, a.id);
  // The question the person now sees can be answered.
  a.id = now->id;
  EXPECT_EQ(code(a.answer(1)), "ok");
  EXPECT_EQ(a.keys(), (Calls{{"ada", "1"}}));
}

// The screen still shows the question at the last look, but the pane
// watcher has meanwhile read the dialog that replaced it: no key goes.
TEST(ServiceAnswer, ADialogTheWatcherReadAfterTheLastLookIsStale) {
  Asked a;
  a.screens({a.bash, kIdle});
  const auto edit = question::parse_for("claude", screen("claude/numbered_edit.txt"));
  ASSERT_TRUE(edit);
  // The hook may run on more than one sleep. The flag makes the swap happen once, and afterwards
  // shows that it happened at all.
  bool swapped = false;
  a.clock.on_sleep = [&] {
    if (std::exchange(swapped, true)) return;
    // Changes the inbox but not the fake pane, which goes on showing the bash question. A check
    // that compared screens alone would press 1 on the wrong dialog, so the stored question has to
    // be compared again after the wait.
    a.inbox->with([&](inbox::Inbox& in) { in.set_question(Origin::Yours, "%1", edit); });
  };
  EXPECT_EQ(
      a.answer(1).error(),
      (service::Failure{"stale", "ada's question changed before your answer went. Nothing was sent; look again."}));
  EXPECT_TRUE(swapped) << "the answer waited out the settle time";
  EXPECT_TRUE(a.keys().empty());
  // No claim may be left on the entry, or the dialog that is now stored would carry one for a
  // question that was never answered.
  EXPECT_EQ(a.entry("ada").claim, std::nullopt);
  ASSERT_TRUE(a.entry("ada").question);
  EXPECT_EQ(a.entry("ada").question->file, "src/app.ts");
}

TEST(ServiceAnswer, ACursorMovedOnScreenIsStillTheSameQuestion) {
  Asked a;
  // Moves the cursor mark from choice 1 to choice 3 and changes nothing else, so the id must not
  // depend on where the cursor is. Key 3 is then sent as the digit, with no arrow keys.
  a.screens({replaced(replaced(a.bash, " ❯ 1. Yes", "   1. Yes"), "   3. No,", " ❯ 3. No,"), kIdle});
  EXPECT_EQ(code(a.answer(3)), "ok");
  EXPECT_EQ(a.keys(), (Calls{{"ada", "3"}}));
}

TEST(ServiceAnswer, AFailedSendGivesTheClaimBack) {
  Asked a;
  // The first send fails and later ones work. The error body is JSON, and its code and message
  // both end up in the failure text: "panex refused (agent_not_ready): busy".
  a.fake.on("send-keys").once().fails(1, R"({"error":{"code":"agent_not_ready","message":"busy"}})");
  a.screens({a.bash, kIdle});
  EXPECT_EQ(a.answer(1).error(), (service::Failure{"panex_failed", "panex refused (agent_not_ready): busy"}));
  // The claim is taken before the keys go, so a failed send has to undo it. If it stayed, the
  // retry with the same id below would be "answered" although the agent got nothing.
  EXPECT_EQ(a.entry("ada").claim, std::nullopt);
  EXPECT_EQ(code(a.answer(1)), "ok");
}

// An agent that is slow to redraw (busy, or stopped for a while) takes
// the keys later: they go once, the answer is the sent one, and the
// question still on screen stays in the inbox, claimed.
TEST(ServiceAnswer, AQuestionThatStaysIsStillAnsweredOnce) {
  const std::string moved = [] {
    const std::string bash = screen("claude/numbered_bash.txt");
    return replaced(replaced(bash, " ❯ 1. Yes", "   1. Yes"), "   3. No,", " ❯ 3. No,");
  }();
  for (const bool cursor_moved : {false, true}) {
    SCOPED_TRACE(cursor_moved ? "cursor moved" : "untouched");
    Asked a;
    // The second screen is what the follow-up sees after the key. In both runs it still holds the
    // question, once unchanged and once with the cursor on 3, and neither may count as a reason to
    // press again.
    a.screens({a.bash, cursor_moved ? moved : a.bash});
    const auto sent = a.answer(1);
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_EQ(*sent, nlohmann::json({{"sent", 1}, {"label", "Yes"}}));
    EXPECT_EQ(a.keys(), (Calls{{"ada", "1"}}));
    // Unlike after a failed send, the claim is kept: the key did go out. It is what makes the next
    // call return "answered" while the question is still visible.
    EXPECT_EQ(a.entry("ada").claim, a.id);
    ASSERT_TRUE(a.entry("ada").question);
    EXPECT_EQ(a.entry("ada").question->id, a.id);
    EXPECT_EQ(code(a.answer(1)), "answered");
    EXPECT_EQ(a.keys().size(), 1u);
    // The follow is bounded: the settling and one look of 2 s.
    clocks::Duration slept{};
    // Adds up the sleeps recorded by the test clock. The sum is taken after the second, refused
    // call, so the limit covers both calls together.
    for (const auto d : a.clock.sleeps()) slept += d;
    EXPECT_LE(slept, std::chrono::seconds(3));
  }
}

// Three refusals that need nothing but the stored question: a key that isn't offered, text sent
// with a plain choice, and a choice the phone may not pick. Key 2 is refused for its source, not
// because it is missing.
TEST(ServiceAnswer, ChecksBeforeAnythingIsSent) {
  struct Case {
    std::uint8_t key;
    std::optional<std::string> text;
    Source source;
    service::Failure failure;
  } cases[] = {
      {7, std::nullopt, Source::mac, {"no_such_option", "ada is not offering option 7"}},
      {1, "yes please", Source::mac, {"bad_params", "Only the \"Type something\" choice takes typed text."}},
      {2,
       std::nullopt,
       Source::phone,
       {"not_from_phone", "That option also answers later questions. Answer it on the Mac."}},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, so a claim or a recorded call from one case can't decide the
    // next.
    Asked a;
    a.screens({a.bash, kIdle});
    EXPECT_EQ(a.answer(c.key, c.text, c.source).error(), c.failure) << c.failure.code;
    EXPECT_TRUE(a.fake.calls().empty()) << c.failure.code;
  }
}

TEST(ServiceAnswer, UnsureReadingsAndFormsAreNotAnsweredByKey) {
  Served s;
  // Without the footer line the text still parses as a question, but not with certainty. Pressing
  // a key on such a reading could hit something else, so it is refused as "unsure".
  s.shows("ada", replaced(screen("claude/numbered_bash.txt"), " Esc to cancel · Tab to amend\n", ""));
  EXPECT_EQ(service::answer(s.service, "ada", s.question_id("ada"), 1, std::nullopt, Source::mac).error().code,
            "unsure");
  // bob gets a pane of his own, "%2", so that his entry stands beside ada's in the same inbox.
  s.shows("bob", screen("claude/form_ticks.txt"), "claude", Origin::Yours, "%2");
  EXPECT_EQ(service::answer(s.service, "bob", s.question_id("bob"), 1, std::nullopt, Source::mac).error(),
            (service::Failure{"several_answers", "This question takes several answers: tick them, then submit."}));
  EXPECT_TRUE(s.fake.calls().empty());
}

// Claude Code's form with a free-text choice: cursor on the first choice.
struct Typing : Waiting {
  const std::string& form = shown;
  // The form as it looks after two downs: the mark has left choice 1 and is on 3. Members are
  // initialised in the order they are declared, so `form` has to stay above this one.
  std::string on_field =
      replaced(replaced(form, "❯ 1. wendle-core", "  1. wendle-core"), "  3. Type something.", "❯ 3. Type something.");
  Typing() : Waiting(screen("claude/form.txt")) {}
  // Puts the text where the placeholder was and leaves the cursor on choice 3, which is how typed
  // text looks before Enter.
  std::string typed(const std::string& text) { return replaced(on_field, "❯ 3. Type something.", "❯ 3. " + text); }
};

TEST(ServiceAnswer, TypesAnAnswerIntoTheTextChoice) {
  Typing t;
  // One screen for each stage: the form at first, the cursor on the text choice after the downs,
  // the text visible after typing, and the idle prompt after Enter.
  t.screens({t.form, t.on_field, t.typed("wendle the name"), kIdle});
  // The raw text is cleaned before it is typed: "\r\n" becomes one space and the tab another,
  // giving "wendle the name". The reply's label and the text sent to the pane are both the cleaned
  // form.
  auto sent = service::answer(t.service, "ada", t.id, 3, "wendle\r\nthe\tname", Source::mac);
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(*sent, nlohmann::json({{"sent", 3}, {"label", "wendle the name"}}));
  // Two sends, not one: the cursor goes from choice 1 to 3 first, and Enter follows only when the
  // typed text has been seen. The text itself goes to the pane id, after a "--" that keeps a
  // leading dash from being read as an option.
  EXPECT_EQ(t.keys(), (Calls{{"ada", "down", "down"}, {"ada", "enter"}}));
  EXPECT_EQ(t.calls_of({"pane", "send-text"}), (Calls{{"%1", "--", "wendle the name"}}));
  EXPECT_FALSE(t.entry("ada").question);
}

TEST(ServiceAnswer, TypingThatDoesNotShowIsNotEntered) {
  Typing t;
  // The last screen still shows the placeholder after the typing, so the text is never seen in the
  // field.
  t.screens({t.form, t.on_field});
  EXPECT_EQ(service::answer(t.service, "ada", t.id, 3, "wendle", Source::mac).error(),
            (service::Failure{"typing_not_shown",
                              "Vorn typed the answer but couldn't see it in ada's question, so it didn't press Enter. "
                              "Check its terminal."}));
  EXPECT_EQ(t.keys(), (Calls{{"ada", "down", "down"}}));
  // Nothing was entered, so the claim is given back for another try.
  EXPECT_EQ(t.entry("ada").claim, std::nullopt);
}

TEST(ServiceAnswer, TypedChoicesNeedTextWithoutADraft) {
  Typing t;
  t.screens({t.form});
  // No text and blank text are different failures: the first means the caller offered nothing to
  // type, the second that cleaning left nothing but spaces.
  EXPECT_EQ(service::answer(t.service, "ada", t.id, 3, std::nullopt, Source::mac).error(),
            (service::Failure{"needs_typing", "That answer has to be typed. Answer ada in its terminal."}));
  EXPECT_EQ(service::answer(t.service, "ada", t.id, 3, "\t\n ", Source::mac).error(),
            (service::Failure{"empty_answer", "Type an answer first."}));

  // Here the text choice already holds a draft, and the new answer is refused before the pane is
  // read or typed into.
  Served s;
  s.shows("ada", screen("claude/form_draft.txt"));
  EXPECT_EQ(service::answer(s.service, "ada", s.question_id("ada"), 3, "other", Source::mac).error(),
            answering::has_draft());
  EXPECT_TRUE(t.fake.calls().empty());
  EXPECT_TRUE(s.fake.calls().empty());
}

// Line breaks and tabs become spaces, with "\r\n" counting as one, and other control characters
// are dropped: from an escape sequence "[0m" stays behind as plain text. Outer spaces are kept,
// but text that is all blank, wide and no-break spaces included, is empty. The limit is 500
// characters, not bytes: 499 x's and one "é" take 501 bytes in UTF-8 and still pass.
TEST(ServiceAnswer, TypedTextIsCleanedAndBounded) {
  struct Case {
    std::string text;
    std::optional<std::string> cleaned;  // none: refused
    const char* code = "";
  } cases[] = {
      {"two\r\nwords", "two words"},
      {"a\rb\nc\td\u2028e\u2029f", "a b c d e f"},
      {"bell\a\x1b[0m \u0085x\u007f", "bell[0m x"},
      {"  padded  ", "  padded  "},
      {"\u00e9t\u00e9", "\u00e9t\u00e9"},
      {std::string(500, 'x'), std::string(500, 'x')},
      {std::string(499, 'x') + "\u00e9", std::string(499, 'x') + "\u00e9"},
      {std::string(501, 'x'), std::nullopt, "answer_too_long"},
      {"\t\r\n \u2028", std::nullopt, "empty_answer"},
      {"\u00a0\u3000", std::nullopt, "empty_answer"},
      {"", std::nullopt, "empty_answer"},
  };
  for (const auto& c : cases) {
    auto got = answering::typed_text(c.text);
    if (c.cleaned) {
      EXPECT_EQ(got, *c.cleaned);
    } else {
      EXPECT_EQ(got.error().code, c.code) << c.text.substr(0, 10);
    }
  }
}

TEST(ServiceAnswer, AnswersFromTheServiceItself) {
  Asked a;
  a.screens({a.bash, kIdle});
  // Made before the answer goes, because it dereferences the stored question and the follow-up
  // clears that.
  auto same = allow::Same::of(*a.entry("ada").question, a.entry("ada").cwd);
  auto done = answering::answer_checked(a.service, "ada", a.id, 1, same);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->label, "Yes");
  EXPECT_TRUE(done->gone);
  EXPECT_EQ(answering::answer_checked(a.service, "ada", a.id, 1, same).error().code, "answered");
  EXPECT_EQ(a.keys(), (Calls{{"ada", "1"}}));
}

TEST(ServiceAnswer, AnAllowanceAnswersOnlyTheRequestItCovers) {
  Asked a;
  a.screens({a.bash});
  // The same question in another directory. The directory is part of what an allowance covers, so
  // this one doesn't match.
  auto other = allow::Same::of(*a.entry("ada").question, "/elsewhere");
  EXPECT_EQ(answering::answer_checked(a.service, "ada", a.id, 1, other).error().code, "stale");
  EXPECT_EQ(answering::answer_checked(a.service, "ada", a.id, 9, std::nullopt).error().code, "no_such_option");
  // Without an allowance only a read is answered so, and this command writes.
  EXPECT_EQ(answering::answer_checked(a.service, "ada", a.id, 1, std::nullopt).error(),
            (service::Failure{"question_changed", "ada's request changed before Vorn answered it. Nothing was sent."}));
  EXPECT_TRUE(a.keys().empty());
  auto same = allow::Same::of(*a.entry("ada").question, a.entry("ada").cwd);
  // The same id as in the three refusals above. It can still be answered, so none of them left a
  // claim behind.
  auto stayed = answering::answer_checked(a.service, "ada", a.id, 1, same);
  ASSERT_TRUE(stayed);
  // The question is still on screen after the key. That is a success with `gone` false, not an
  // error, and the caller decides what to make of it.
  EXPECT_FALSE(stayed->gone);
}

}  // namespace

// No key is named "12": past 9 a choice is reached by the cursor, and
// without one the refusal says why instead of claiming there's no such choice.
TEST(ServiceAnswer, ChoicesPastNineNeedTheCursor) {
  question::Question q;
  // Twelve choices with keys 1 to 12 and none selected, so there is no cursor to count from.
  for (std::uint8_t key = 1; key <= 12; ++key) q.choices.push_back({.label = "Option", .key = key});
  EXPECT_EQ(answering::keys_to_pick(q, "w1", 3), (question::Keys{"3"}));
  EXPECT_EQ(answering::keys_to_pick(q, "w1", 12).error().message,
            "Vorn can't reach option 12 of w1 with a key: answer it in the agent's terminal.");
  // 13 isn't in the list at all, so it gets the ordinary refusal and not the one about reaching a
  // choice.
  EXPECT_EQ(answering::keys_to_pick(q, "w1", 13).error(), answering::no_such_option("w1", 13));
  // Index 9 is the choice with key 10. From there 12 is two steps down, and Enter picks it.
  q.choices[9].selected = true;
  EXPECT_EQ(answering::keys_to_pick(q, "w1", 12), (question::Keys{"down", "down", "enter"}));
}
