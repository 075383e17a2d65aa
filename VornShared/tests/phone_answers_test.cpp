/*
 * Answers questions from a paired phone session and checks both ends: the calls that reach the
 * agent, kept in recording, and the outcome and sequence number held by the phone. Cases that
 * answer start with offeredPhone(), which pairs, has the room offer the questions and waits until
 * the phone holds them. Many checks compare state()->seq before and after a call, because whether
 * a number was used up is part of the behaviour, also when the answer fails.
 */
#include "phone_fixture.h"

#include <gtest/gtest.h>

#include "vornshared/words/command_text.h"

#include <algorithm>
#include <atomic>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

using Case = PhoneFailure::Case;
using R = RelayStatus::Outcome::Result;

class PhoneAnswersTest : public PhoneTest {
 protected:
  std::unique_ptr<PhoneSession> offeredPhone(std::vector<Entry> entries, ConfirmingSigner::Confirm confirm = {}) {
    auto phone = paired(std::move(confirm));
    room->offer(entries, {}, false);
    // The status's stop offers come along as questions of their own.
    EXPECT_TRUE(eventually([&] {
      // One copy of the questions is taken per attempt and searched for the ids offered, since
      // counting them would go wrong with the extra ones. Entries without a question are skipped.
      // If the wait runs out, the test is marked failed but the phone is still returned, as
      // ASSERT_TRUE can't be used in a function that returns a value.
      auto held = phone->questions();
      return std::ranges::all_of(entries, [&](const Entry& e) { return !e.question || held.contains(e.question->id); });
    }));
    return phone;
  }
};

Entry withSideEffects(std::string target, std::string id) {
  auto entry = asking(std::move(target), std::move(id));
  entry.question->command = "rm -rf build";
  return entry;
}

TEST_F(PhoneAnswersTest, AnAnswerIsSignedAndReachesTheAgentOnce) {
  // Declared before the phone because the confirm callback, which the session keeps, refers to it.
  std::vector<std::string> reasons;
  auto phone = offeredPhone({withSideEffects("w1", "q1")}, [&](std::string_view reason) {
    reasons.emplace_back(reason);
    return true;
  });
  bool told = false;
  auto delivery = phone->answerAndWait("q1", PhonePick::option(1), std::nullopt, [&] { told = true; });
  ASSERT_TRUE(delivery) << describe(delivery.error());
  EXPECT_TRUE(told);
  ASSERT_TRUE(delivery->acknowledged());
  EXPECT_EQ(delivery->outcome->questionId, "q1");
  EXPECT_EQ(delivery->outcome->result, R::sent);
  EXPECT_EQ(recording.taken(), (std::vector<std::string>{"answer w1 q1 1"}));
  // One answer takes one number, so the phone stood at 1 before this one. The Mac has saved the
  // same number as the last it saw from this device.
  EXPECT_EQ(phone->state()->seq, 2u);
  EXPECT_EQ(saved()->devices.at(0).lastSeq, 2u);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0], CommandText::answerReason("w1", "rm -rf build"));
}

TEST_F(PhoneAnswersTest, APickTheOfferDoesntAllowIsRefusedBeforeANumberIsTaken) {
  auto unsure = asking("w2", "q2");
  unsure.question->confidence = Confidence::unsure;  // the Mac offers it to be answered there only
  auto phone = offeredPhone({asking("w1", "q1"), unsure});
  ASSERT_EQ(phone->questions().at("q2").phone, QuestionOffer::Phone::macOnly);
  struct Bad {
    std::string question;
    PhonePick pick;
    PhoneFailure failure;
  };
  // The order of the checks shows in q2 with blank text: it fails as macOnly, not as empty text.
  // The control character is written as two literals because "\x01b" would be read as a single
  // escape, swallowing the b.
  std::vector<Bad> bad{
      {"nothing", PhonePick::option(1), {Case::notOffered}},
      {"q2", PhonePick::option(1), {Case::macOnly}},
      {"q2", PhonePick::typed(1, " "), {Case::macOnly}},
      {"q1", PhonePick::option(9), {Case::notOffered}},
      {"q1", PhonePick::typed(1, " \n\t "), PhoneFailure::badText(PhoneText::Problem::empty)},
      {"q1", PhonePick::typed(1, std::string(501, 'a')), PhoneFailure::badText(PhoneText::Problem::tooLong)},
      {"q1",
       PhonePick::typed(1,
                        "a\x01"
                        "b"),
       PhoneFailure::badText(PhoneText::Problem::control)},
  };
  auto seq = phone->state()->seq;
  for (const auto& b : bad) {
    auto answered = phone->answer(b.question, b.pick);
    ASSERT_FALSE(answered) << b.question;
    EXPECT_EQ(answered.error(), PhoneError(b.failure)) << b.question << " " << describe(answered.error());
  }
  EXPECT_EQ(phone->state()->seq, seq);
  EXPECT_TRUE(recording.taken().empty());
}

TEST_F(PhoneAnswersTest, AFaceIdRefusalSendsNothingAndUsesUpItsNumber) {
  auto phone = offeredPhone({withSideEffects("w1", "q1")}, [](std::string_view) { return false; });
  auto seq = phone->state()->seq;
  auto answered = phone->answer("q1", PhonePick::option(1));
  ASSERT_FALSE(answered);
  EXPECT_TRUE(std::holds_alternative<AnswerSignerError>(answered.error()));
  // The number is saved as used before the confirmation is asked for, and a refusal doesn't give
  // it back: from 1 the phone goes to 2, and the next answer takes 3.
  EXPECT_EQ(phone->state()->seq, seq + 1);
  EXPECT_EQ(phone->nextSeqForTests(), seq + 2);
}

TEST_F(PhoneAnswersTest, AQuestionTheMacAnsweredTakesNoSecondAnswer) {
  auto phone = offeredPhone({asking("w1", "q1")});
  // Waiting for the outcome matters: the second answer is refused because the phone already knows
  // that the first was accepted.
  auto first = phone->answerAndWait("q1", PhonePick::option(2));
  ASSERT_TRUE(first && first->acknowledged());
  auto seq = phone->state()->seq;
  auto again = phone->answer("q1", PhonePick::option(1));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), PhoneError(PhoneFailure{PhoneFailure::Case::answered}));
  EXPECT_EQ(describe(again.error()), "That question was answered already. Nothing was sent.");
  EXPECT_EQ(phone->state()->seq, seq);
  EXPECT_EQ(recording.count("answer"), 1u);
}

TEST_F(PhoneAnswersTest, WithTheMacAwayNoOutcomeComesAndAnEarlierOneIsntTaken) {
  // The first answer came too late: the Mac's outcome leaves the question open to another.
  recording.refusals["answer"] = {"stale", "That question isn't waiting any more. Nothing was sent."};
  auto phone = offeredPhone({asking("w1", "q1")});
  auto first = phone->answerAndWait("q1", PhonePick::option(2));
  ASSERT_TRUE(first && first->acknowledged());
  EXPECT_EQ(first->outcome->result, RelayStatus::Outcome::Result::stale);
  room->stop();
  auto delivery = whileTimePasses(phoneClock, [&] { return phone->answerAndWait("q1", PhonePick::option(2), 5); });
  ASSERT_TRUE(delivery) << describe(delivery.error());
  EXPECT_FALSE(delivery->acknowledged());
  // The stale outcome of the first answer belongs to the same question, so an empty delivery shows
  // it wasn't mistaken for a reply to the second. Getting no outcome is a success without
  // acknowledgement, not an error.
  EXPECT_EQ(*delivery, PhoneSession::Delivery{});
}

TEST_F(PhoneAnswersTest, ReasonsComeFromTheSessionsChoices) {
  QuestionOffer plain = question("q1", "Codex");
  EXPECT_EQ(PhoneSession::answerReason(plain), "Answer Codex");
  // An empty command counts as no command.
  plain.command = "";
  EXPECT_EQ(PhoneSession::answerReason(plain), "Answer Codex");
  plain.command = "make test";
  EXPECT_EQ(PhoneSession::answerReason(plain), CommandText::answerReason("Codex", "make test"));
}

TEST_F(PhoneAnswersTest, AnUnpairedSessionNumbersNothing) {
  auto phone = session();
  EXPECT_EQ(phone->nextSeqForTests(), 0u);
  auto sent = phone->sendRaw(Json{{"type", "here"}});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), PhoneError(PhoneFailure{Case::notPaired}));
  auto connected = phone->connect();
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error(), PhoneError(PhoneFailure{Case::notPaired}));
}

TEST_F(PhoneAnswersTest, SendTakesTheGivenNumberAndLeavesTheSavedOne) {
  auto phone = offeredPhone({asking("w1", "q1")});
  auto seq = phone->state()->seq;
  // A number given by the caller is used as it is and doesn't move the saved one, so the next send
  // without a number still takes seq + 1.
  auto sent = phone->send("q1", PhonePick::option(2), false, 1);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, 1u);
  EXPECT_EQ(phone->state()->seq, seq);
  auto next = phone->send("q1", PhonePick::option(2), false);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, seq + 1);
}

}  // namespace
