/*
 * Drives the inbox model against a scripted service and a clock moved by hand, to pin down how an
 * answer is held, undone, replaced, sent or refused. A test lists entries, answers one through the
 * model, then moves time on with wait; the request leaves when the five-second window ends, unless
 * a path that sends at once is used. Results are read back from the recorded calls, the
 * announcements and sounds, and the model's observable values. State builds up within a test, so
 * the order of list, answer and wait is part of each case.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::VornSound;

class HeldAnswersTest : public ::testing::Test, public ModelWorld {
 protected:
  // Dereferences without a check, so the pane must be in the current list. The result is a copy:
  // call again after a poll to see the new state.
  VornShared::Entry shown(const std::string& pane) { return *shownEntry(pane); }
};

TEST_F(HeldAnswersTest, AnAnswerIsHeldForTheWindowThenSentOnce) {
  list(Json::array({asking("a")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  EXPECT_EQ(announced.back(), "Sending 1, Yes to a. Press Escape to undo.");
  EXPECT_EQ(model->inboxModel().undoBar(), "Sending 1, Yes to a · Esc to undo");
  EXPECT_EQ(model->inboxModel().held.get().at(0).line(), "Sending 1, Yes");
  EXPECT_TRUE(sounds.empty()) << "holding plays nothing";

  // The two waits straddle the window: at 4.9 seconds nothing has gone, at 5.0 the request has.
  wait(4.9);
  EXPECT_TRUE(service.calls("inbox.answer").empty());
  wait(0.1);
  // Comparing the whole request also proves that no text or source field is sent when the answer
  // had neither.
  EXPECT_EQ(service.calls("inbox.answer"), (std::vector<Json>{{{"target", "a"}, {"question", "q1"}, {"key", 1}}}));
  EXPECT_TRUE(model->inboxModel().held.get().empty());
  EXPECT_TRUE(model->inboxModel().holding.get().empty());
  EXPECT_EQ(sounds, std::vector<VornSound>{VornSound::sent});
  EXPECT_EQ(model->inboxModel().notice.get(), "Answer sent to a");
  // The setup's list made the first of these calls, so 2 means a single poll after the send.
  EXPECT_EQ(service.calls("inbox.list").size(), 2u) << "a poll follows the answer";
  wait(3);
  EXPECT_FALSE(model->inboxModel().notice.get()) << "the notice goes after its time";
  wait(60);
  EXPECT_EQ(service.calls("inbox.answer").size(), 1u);
}

TEST_F(HeldAnswersTest, AnAnsweredEntryReadsAsAnsweredUntilItsAgentShowsSomethingNew) {
  list(Json::array({asking("a")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  EXPECT_TRUE(shown("a").needsYou) << "held: still asking, with its answer shown held";
  wait(5);
  ASSERT_EQ(service.calls("inbox.answer").size(), 1u);
  Json unreadable = entry("a", "blocked");
  unreadable["needs_you"] = true;
  // The service still reads the old screen, or nothing it can read: the answer is being taken.
  for (const Json& stale : {asking("a"), unreadable}) {
    // Both stale entries come in with needs_you true, and the model masks it and takes it out of
    // the count. The second pass shows that the mark outlives more than one poll.
    list(Json::array({stale}));
    EXPECT_FALSE(shown("a").needsYou) << stale;
    EXPECT_FALSE(shown("a").question) << stale;
    EXPECT_EQ(model->inboxModel().needsYou(), 0) << stale;
  }
  // Something new: a question of its own, however soon.
  list(Json::array({asking("a", "q2")}));
  // The mark belongs to the question's id. q2 isn't the answered q1, so it shows at once, with no
  // time passed since the send.
  EXPECT_TRUE(shown("a").needsYou);
  EXPECT_EQ(shown("a").question->id, "q2");
  // Once it showed something else, the old question asked again is asked anew.
  list(Json::array({asking("a")}));
  // This is the same q1 that the loop above kept hidden. It asks again only because the poll with
  // q2 in between dropped the mark.
  EXPECT_TRUE(shown("a").needsYou);
}

TEST_F(HeldAnswersTest, AnAnswerTakenBackLeavesTheQuestionAsking) {
  list(Json::array({asking("a")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  model->inboxModel().undo();
  // The undo came before the window ended, so no answered mark was made that could hide the
  // question from this poll.
  poll();
  EXPECT_TRUE(shown("a").needsYou);
  EXPECT_TRUE(model->inboxModel().answered.get().empty());
}

TEST_F(HeldAnswersTest, UndoTakesBackTheNewestAndNothingIsSent) {
  EXPECT_FALSE(model->inboxModel().undo()) << "nothing held";
  EXPECT_TRUE(announced.empty());

  list(Json::array({asking("a"), asking("b")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  model->inboxModel().answer(shown("b"), 2, std::nullopt, "no");
  // The bar names the newest of the two held answers and counts the rest: 2 held less the 1 named
  // leaves 1 more.
  EXPECT_EQ(model->inboxModel().undoBar(), "Sending 2, No to b · Esc to undo · 1 more held");
  EXPECT_TRUE(model->inboxModel().undo());
  // Undo also selects the entry whose answer came back.
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:b");
  EXPECT_EQ(sounds, std::vector<VornSound>{VornSound::undo});
  EXPECT_EQ(announced.back(), "Answer to b taken back");
  EXPECT_EQ(model->inboxModel().undoBar(), "Sending 1, Yes to a · Esc to undo");
  EXPECT_TRUE(model->inboxModel().undo());
  EXPECT_FALSE(model->inboxModel().undoBar());
  // Ten seconds is past both windows, so a timer that outlived its undo would show up as a call.
  wait(10);
  EXPECT_TRUE(service.calls("inbox.answer").empty());
}

TEST_F(HeldAnswersTest, ANewAnswerToTheSameEntryReplacesTheHeldOne) {
  list(Json::array({asking("a")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  wait(3);
  // Giving the fourth argument is what adds the voice source to the request below; its text, "no",
  // isn't sent.
  model->inboxModel().answer(shown("a"), 2, std::nullopt, "no");
  // Time is now 5 seconds, when the first window would have ended. The replacement began at 3, so
  // its own window ends at 8, after the next wait.
  wait(2);
  EXPECT_TRUE(service.calls("inbox.answer").empty()) << "the first answer's window ended with it gone";
  wait(3);
  EXPECT_EQ(service.calls("inbox.answer"),
            (std::vector<Json>{{{"target", "a"}, {"question", "q1"}, {"key", 2}, {"source", "voice"}}}));
}

TEST_F(HeldAnswersTest, AnswersThatDontFitAreNotHeld) {
  Json unsure = asking("unsure");
  // Only the confidence changes; the question and its choices stay, so the refusal can come from
  // nothing else.
  unsure["question"]["confidence"] = "unsure";
  Json idle = asking("idle");
  idle["needs_you"] = false;
  // One entry covers both mismatches: a plain choice given words, and a typed choice given none.
  Json typed = asking("typed", "q1", Json::array({option(1, "Yes"), option(3, "Type here", "typed")}));
  list(Json::array({unsure, idle, typed, asking("a")}));
  struct Case {
    const char* pane;
    int key;
    std::optional<std::string> text;
    std::string why;
  };
  for (const auto& each : std::vector<Case>{
           {"a", 7, std::nullopt, "a has no choice 7: its choices are 1, 2."},
           {"idle", 1, std::nullopt, "idle isn't asking anything now."},
           {"unsure", 1, std::nullopt, "unsure's question couldn't be read for sure: answer it in its terminal."},
           {"typed", 1, "words", "Choice 1 of typed takes no words."},
           {"typed", 3, std::nullopt, "Choice 3 of typed takes words: give them after the key."}}) {
    // A refused answer returns its reason as a sentence and leaves nothing behind. The cases share
    // one model, so anything held by mistake would fail the later cases too.
    EXPECT_EQ(model->inboxModel().answer(shown(each.pane), each.key, each.text, std::nullopt), each.why)
        << each.pane << " " << each.key;
    EXPECT_TRUE(model->inboxModel().held.get().empty()) << each.pane << " " << each.key;
  }
  EXPECT_TRUE(announced.empty());
}

TEST_F(HeldAnswersTest, ATypedAnswerCarriesItsTextInQuotes) {
  list(Json::array({asking("a", "q1", Json::array({option(1, "Yes"), option(3, "Type here", "typed")}))}));
  int typedSent = 0;
  // A counter and not a flag, so that a second call for the same answer would fail the test.
  model->inboxModel().typedAnswerSent.set([&] { ++typedSent; });
  model->inboxModel().answer(shown("a"), 3, "use the other folder", std::nullopt);
  // The person's words stand in for the choice's own label, "Type here". The curly quotes are for
  // display: the request carries the bare text.
  EXPECT_EQ(model->inboxModel().held.get().at(0).label, "\u201cuse the other folder\u201d");
  EXPECT_EQ(model->inboxModel().undoBar(), "Sending 3, \u201cuse the other folder\u201d to a · Esc to undo");
  wait(5);
  EXPECT_EQ(service.calls("inbox.answer"),
            (std::vector<Json>{{{"target", "a"}, {"question", "q1"}, {"key", 3}, {"text", "use the other folder"}}}));
  EXPECT_EQ(typedSent, 1);
}

TEST_F(HeldAnswersTest, RefusalsBecomeSentencesForTheEntry) {
  struct Case {
    std::string code;
    std::string message;
    bool pollsFirst;
    bool questionNow;   // the refusal keeps the question that waits after the poll
    bool questionKept;  // or the one answered
  };
  // The first three codes say that the question may have moved on, so the model polls and the
  // refusal takes up q2. A draft or an overlong answer keeps q1 without a poll, and a stopped
  // agent has no question to keep.
  std::vector<Case> cases = {
      {"stale", "The question changed before your answer went. Nothing was sent; look again.", true, true, false},
      {"question_changed", "The question changed before your answer went. Nothing was sent; look again.", true, true,
       false},
      {"answered", "That question was already answered. Nothing more was sent.", true, true, false},
      {"no_such_agent", "This agent has stopped.", false, false, false},
      {"answer_has_draft", "There's unsent text in this agent's terminal. Open it to finish or clear it.", false, false,
       true},
      {"answer_too_long", "That answer is too long.", false, false, true},
  };
  for (const auto& each : cases) {
    // Each code gets a world of its own, since refusals, announcements and call counts would pile
    // up in a shared one.
    ModelWorld world;
    world.list(Json::array({asking("a", "q1")}));
    world.model->inboxModel().answer(*world.shownEntry("a"), 1, std::nullopt, std::nullopt);
    // The service gives the same text with each code, so any other sentence expected below must be
    // the model's own wording for that code.
    world.service.refuse("inbox.answer", each.code, "That answer is too long.");
    // Set after the first list, so q2 can only come from a poll made once the answer was refused.
    world.service.answer("inbox.list", inboxOf(Json::array({asking("a", "q2")})));
    world.wait(5);
    auto refusal = world.model->inboxModel().refusals.get().at("yours:a");
    EXPECT_EQ(refusal.message, each.message) << each.code;
    EXPECT_EQ(world.announced.back(), "a: " + each.message) << each.code;
    EXPECT_EQ(world.service.calls("inbox.list").size(), each.pollsFirst ? 2u : 1u) << each.code;
    std::optional<std::string> question;
    // At most one of the two flags is true in a case; with neither, the refusal must carry no
    // question.
    if (each.questionNow) question = "q2";
    if (each.questionKept) question = "q1";
    EXPECT_EQ(refusal.question ? std::optional(refusal.question->id) : std::nullopt, question) << each.code;
    EXPECT_TRUE(world.sounds.empty()) << each.code;
  }
}

TEST_F(HeldAnswersTest, ARefusalForAnAgentNoLongerShownIsANotice) {
  list(Json::array({asking("a")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  service.refuse("inbox.answer", "answered", "Answered.");
  // The code "answered" makes the model poll, and this empty list is what it finds. With no row
  // left to show the sentence it becomes a notice, though the refusal is stored all the same.
  service.answer("inbox.list", inboxOf(Json::array()));
  wait(5);
  EXPECT_EQ(model->inboxModel().notice.get(), "a has stopped. Your answer wasn't sent.");
  EXPECT_TRUE(model->inboxModel().refusals.get().contains("yours:a"));
  EXPECT_FALSE(model->inboxModel().refusals.get().at("yours:a").question);
}

TEST_F(HeldAnswersTest, ASendThatDoesntReachTheServiceKeepsItsDescription) {
  list(Json::array({asking("a")}));
  // A model whose service doesn't listen.
  auto failing = std::make_shared<VornShared::CoreClient>(folder.path() + "/nobody.sock", 1.0);
  // The second model shares the fixture's queues and clock, so wait drives its window as well.
  auto other = std::make_shared<VornKit::AppModel>(failing, supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
                                                   VornKit::AppModel::Surroundings{main, background, clock});
  // A client that reaches no service can't fill an inbox, so the list read by the fixture's model
  // is copied over.
  other->inbox.set(model->inbox.get());
  other->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  wait(5);
  // No service code comes back from a failed connection, so its description is the message, and
  // the question answered is kept.
  EXPECT_EQ(other->inboxModel().refusals.get().at("yours:a"),
            (VornKit::Refusal{"Vorn's service isn't running.", *shown("a").question}));
}

TEST_F(HeldAnswersTest, ThePracticeQuestionIsAnsweredWithoutTheService) {
  auto practice = decoded(asking("practice", "p1"));
  model->inboxModel().practice.set(practice);
  poll();
  model->inboxModel().answer(practice, 2, std::nullopt, std::nullopt);
  // The record is made on answering and not when the window ends: no time has passed here.
  ASSERT_TRUE(model->inboxModel().practiceAnswered.get());
  EXPECT_EQ(model->inboxModel().practiceAnswered.get()->second, "No");
  auto first = *model->inboxModel().practiceAnswered.get();
  EXPECT_TRUE(model->inboxModel().undo());
  model->inboxModel().answer(practice, 1, std::nullopt, std::nullopt);
  // Undo takes back the held answer but not this record, and answering again with key 1 leaves its
  // time and its "No" as they were.
  EXPECT_EQ(model->inboxModel().practiceAnswered.get(), first) << "only the first answer is kept";
  wait(5);
  EXPECT_EQ(model->inboxModel().notice.get(), "Answer sent");
  EXPECT_FALSE(model->inboxModel().practice.get());
  EXPECT_TRUE(service.calls("inbox.answer").empty());
  // An ordinary notice goes after three seconds, so ten are enough to tell the two apart.
  wait(10);
  EXPECT_EQ(model->inboxModel().notice.get(), "Answer sent") << "this notice has no timer";
}

TEST_F(HeldAnswersTest, SendHeldNowSendsEverythingAtOnceInOrder) {
  // This must come before list, which makes a request of its own, to show that with nothing held
  // the service isn't called at all.
  model->inboxModel().sendHeldNow();
  EXPECT_TRUE(service.methods().empty());
  list(Json::array({asking("a"), asking("b")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  model->inboxModel().answer(shown("b"), 2, std::nullopt, std::nullopt);
  // Both sends will be refused. The first failure must not keep the second answer from going.
  service.refuse("inbox.answer", "stale", "Stale.");
  model->inboxModel().sendHeldNow();
  // There is no wait or drain before this line: the calls have been made by the time sendHeldNow
  // returns.
  auto sent = service.calls("inbox.answer");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["target"], "a");
  EXPECT_EQ(sent[1]["target"], "b");
  EXPECT_TRUE(model->inboxModel().held.get().empty());
  EXPECT_EQ(clock->pending(), 0u) << "no window is left waiting";
  main.drain();
  EXPECT_TRUE(model->inboxModel().refusals.get().empty()) << "failures at quit go unreported";
}

TEST_F(HeldAnswersTest, AnAnswerFromANotificationGoesAtOnce) {
  list(Json::array({asking("a")}));
  // The entry is named by its id, so it may be gone by the time of the answer. The exact list of
  // calls below proves that nothing was sent for it.
  model->inboxModel().answerFromNotification("yours:gone", 1, std::nullopt, "q1");
  EXPECT_EQ(model->inboxModel().notice.get(), "That agent has stopped. Your answer wasn't sent.");
  // Key 3 and q9 match nothing that a asks, yet they go as given: this path leaves the check to
  // the service, where answer makes its own.
  model->inboxModel().answerFromNotification("yours:a", 3, "typed words", "q9");
  main.drain();
  EXPECT_EQ(service.calls("inbox.answer"),
            (std::vector<Json>{{{"target", "a"}, {"key", 3}, {"question", "q9"}, {"text", "typed words"}}}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Answer sent to a");
  service.refuse("inbox.answer", "no_such_option", "There is no such option.");
  model->inboxModel().answerFromNotification("yours:a", 1, std::nullopt, "q1");
  main.drain();
  EXPECT_EQ(model->inboxModel().notice.get(), "a: There is no such option.");
  // A refusal on this path is told as a notice only, while that of a held answer is stored for its
  // entry.
  EXPECT_TRUE(model->inboxModel().refusals.get().empty());
}

TEST_F(HeldAnswersTest, TheSelectionMovesToTheNextEntryThatWaits) {
  // b asks nothing and must be passed over: from c the selection goes to d, then wraps round to a.
  list(Json::array({asking("a"), entry("b"), asking("c"), asking("d")}));
  model->inboxModel().answer(shown("c"), 1, std::nullopt, std::nullopt);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:d");
  model->inboxModel().answer(shown("d"), 1, std::nullopt, std::nullopt);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:a") << "it wraps to the top, past answers held";
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:a") << "with nothing left waiting it stays";
  // The model made these moves itself, so they don't count as the person's choice.
  EXPECT_FALSE(model->inboxModel().selectionChosen.get());
}

TEST_F(HeldAnswersTest, AnswerByKeyAnswersTheSelectedRow) {
  list(Json::array({asking("a"), asking("b")}));
  // The form with only a key works on the selection. With none it does nothing, and doesn't fall
  // back to the first row.
  model->inboxModel().answer(1);
  EXPECT_TRUE(model->inboxModel().held.get().empty()) << "nothing selected";
  model->inboxModel().selection.set("yours:b");
  model->inboxModel().answer(2);
  ASSERT_EQ(model->inboxModel().held.get().size(), 1u);
  EXPECT_EQ(model->inboxModel().held.get()[0].agent, "yours:b");
}

TEST_F(HeldAnswersTest, ANewerNoticeOutlivesAnOlderTimer) {
  model->inboxModel().tell("first");
  wait(2);
  model->inboxModel().tell("second");
  // Time is now 3 seconds, when the first notice's timer is due. It must leave the second one
  // alone, which was told at 2 and goes at 5.
  wait(1);
  EXPECT_EQ(model->inboxModel().notice.get(), "second");
  wait(2);
  EXPECT_FALSE(model->inboxModel().notice.get());
  EXPECT_EQ(announced, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace VornKitTest
