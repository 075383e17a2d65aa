/*
 * Plays a phone's answers against a room with a fake host behind it, and checks both what the
 * phone is told and which calls reach the host. Three questions are on offer before each test, and
 * a helper sends an answer and gives back its result and label. The room refuses an answer, passes
 * it to the host, splits ticked choices into several calls, or hands the answer to a kept question
 * to a moved agent. Room, host and clock last for a whole test, so earlier answers count in later
 * steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/room/room.h"
#include "support/room_fixture.h"

namespace {

using Json = nlohmann::json;

class CloudRoomAnswers : public support::RoomTest {
 protected:
  // q1 needs no signature, fx does, and many takes several ticks. In many, choice 2 starts ticked
  // and choice 5 takes text. All three stay open at once although each comes in an inbox of its
  // own.
  CloudRoomAnswers() {
    offer("q1", {{"side_effects", false}});
    offer("fx", {{"side_effects", true}});
    offer("many", {{"side_effects", false},
                   {"ask", {{"several_answers", true}}},
                   {"choices",
                    {{{"key", 1}, {"label", "A"}, {"ticked", false}},
                     {{"key", 2}, {"label", "B"}, {"ticked", true}},
                     {{"key", 5}, {"label", "Other"}, {"kind", "typed"}, {"ticked", false}}}}});
  }

  void offer(const std::string& id, Json extra) {
    Json q{{"id", id},
           {"prompt", "Go on?"},
           {"detail", "d"},
           {"choices",
            {{{"key", 1}, {"label", "Yes"}},
             {{"key", 2}, {"label", "No"}, {"declines", true}},
             {{"key", 3}, {"label", "Say"}, {"kind", "typed"}},
             {{"key", 4}, {"label", "Always"}, {"lasting", true}}}}};
    // update replaces whole top-level keys, so choices given in extra take the place of the four
    // above instead of joining them.
    q.update(extra);
    room->offer(Json{{"entries", {{{"target", "pane-" + id}, {"needs_you", true}, {"question", q}}}}});
  }

  Json answer(Json body, bool sign = false) {
    // Only fills a gap: the case that names another device keeps that id, while the others answer
    // as the phone.
    body["device_id"] = body.value("device_id", phone.device_id);
    body["signed_at"] = 1000;
    auto message = phone.message("answer", body);
    // Signing comes after the body is complete, because the signature has to cover the message as
    // sent.
    if (sign) message = phone.signed_message(message, room->identity.room, cloud::wire::answer_signature_bytes);
    auto outcome = outcome_of(phone, deliver(phone, message));
    return Json::array({outcome["result"], outcome["label"]});
  }
};

// The label shows which check spoke first. 600 spaces are both blank and longer than 500
// characters, and the blank check wins. Text sent to the plain Yes isn't dropped: the whole answer
// is turned over to the Mac.
TEST_F(CloudRoomAnswers, ChecksRefuseInTheirOrder) {
  struct Case {
    const char* what;
    Json body;
    const char* result;
    const char* label;
  } cases[] = {
      {"another device",
       {{"question_id", "q1"}, {"key", 1}, {"device_id", mac.device_id}},
       "refused",
       "Only an answer can come from the phone."},
      {"not offered",
       {{"question_id", "nope"}, {"key", 1}},
       "stale",
       "That question isn't waiting any more. Nothing was sent."},
      {"blank text",
       {{"question_id", "q1"}, {"key", 3}, {"text", std::string(600, ' ')}},
       "refused",
       "That answer has no words in it. Nothing was sent."},
      {"long text",
       {{"question_id", "q1"}, {"key", 3}, {"text", std::string(501, 'a')}},
       "refused",
       "That answer is longer than 500 characters. Nothing was sent."},
      {"line feed",
       {{"question_id", "q1"}, {"key", 3}, {"text", "a\nb"}},
       "refused",
       "That answer has a character a terminal would take as a key. Nothing was sent."},
      {"tab",
       {{"question_id", "q1"}, {"key", 3}, {"text", "a\tb"}},
       "refused",
       "That answer has a character a terminal would take as a key. Nothing was sent."},
      {"line separator",
       {{"question_id", "q1"}, {"key", 3}, {"text", "a\u2028b"}},
       "refused",
       "That answer has a character a terminal would take as a key. Nothing was sent."},
      {"unknown key", {{"question_id", "q1"}, {"key", 9}}, "refused", "That option wasn't offered. Nothing was sent."},
      {"missing key", {{"question_id", "q1"}}, "refused", "That option wasn't offered. Nothing was sent."},
      {"text to a plain choice",
       {{"question_id", "q1"}, {"key", 1}, {"text", "hi"}},
       "mac_only",
       "Answer \"Yes\" on your Mac. Nothing was sent."},
      {"lasting choice",
       {{"question_id", "q1"}, {"key", 4}},
       "mac_only",
       "Answer \"Always\" on your Mac. Nothing was sent."},
      {"typed choice without text",
       {{"question_id", "q1"}, {"key", 3}},
       "refused",
       "That option wasn't offered. Nothing was sent."},
      {"tick twice",
       {{"question_id", "many"}, {"key", 0}, {"ticked", {1, 1}}},
       "refused",
       "That option wasn't offered. Nothing was sent."},
      {"tick a text choice",
       {{"question_id", "many"}, {"key", 0}, {"ticked", {5}}},
       "refused",
       "That option wasn't offered. Nothing was sent."},
      {"ticks with a key",
       {{"question_id", "many"}, {"key", 1}, {"ticked", {1}}},
       "refused",
       "That option wasn't offered. Nothing was sent."},
      {"ticks with text for no text choice",
       {{"question_id", "many"}, {"key", 1}, {"ticked", {1}}, {"text", "x"}},
       "refused",
       "That option wasn't offered. Nothing was sent."},
      {"nothing ticked",
       {{"question_id", "many"}, {"key", 0}, {"ticked", Json::array()}},
       "refused",
       "Nothing was ticked. Nothing was sent."},
      {"ticks on a plain question",
       {{"question_id", "q1"}, {"key", 0}, {"ticked", {1}}},
       "refused",
       "That option wasn't offered. Nothing was sent."},
      {"side effects unsigned",
       {{"question_id", "fx"}, {"key", 1}},
       "refused",
       "That answer wasn't confirmed with Face ID. Nothing was sent."},
  };
  // All cases run on one room, so q1 has to stay open after each refusal for the next case to get
  // its own label.
  for (const auto& c : cases) EXPECT_EQ(answer(c.body), Json::array({c.result, c.label})) << c.what;
  EXPECT_TRUE(core->calls.empty());
  EXPECT_TRUE(room->answers.empty()) << "refusals aren't remembered";
}

TEST_F(CloudRoomAnswers, TextsOfFiveHundredCharactersPass) {
  core->answer("inbox.answer", Json::object());
  // 499 letters and one two-byte letter make 500 characters in 501 bytes, so the limit counts
  // characters. One more is refused in the test above.
  EXPECT_EQ(answer({{"question_id", "q1"}, {"key", 3}, {"text", std::string(499, 'a') + "\xc3\xa9"}}),
            Json::array({"sent", "Sent."}));
  ASSERT_EQ(core->calls.size(), 1u);
  EXPECT_EQ(core->calls[0].params, Json({{"target", "pane-q1"},
                                         {"question", "q1"},
                                         {"key", 3},
                                         {"source", "phone"},
                                         {"text", std::string(499, 'a') + "\xc3\xa9"}}));
}

TEST_F(CloudRoomAnswers, AnAnswerGoesToTheHostOnceAndIsRememberedExactly) {
  EXPECT_EQ(answer({{"question_id", "q1"}, {"key", 1}}), Json::array({"sent", "Sent."}));
  // The same answer again gets the remembered outcome; the count of one call below shows that the
  // host isn't asked twice.
  EXPECT_EQ(answer({{"question_id", "q1"}, {"key", 1}}), Json::array({"sent", "Sent."}));
  EXPECT_EQ(core->calls.size(), 1u);
  EXPECT_EQ(core->calls[0].params, Json({{"target", "pane-q1"}, {"question", "q1"}, {"key", 1}, {"source", "phone"}}));

  core->fail("inbox.answer", "answered", "Someone answered on the Mac.");
  EXPECT_EQ(answer({{"question_id", "q1"}, {"key", 2}}), Json::array({"answered", "Someone answered on the Mac."}));
  EXPECT_EQ(core->calls.size(), 2u) << "a different answer goes to the host again";
}

TEST_F(CloudRoomAnswers, HostCodesChooseTheResult) {
  // stale and answered pass through as results, while another code such as busy becomes refused.
  // The host's own message is the label in each case.
  struct Case {
    const char* code;
    const char* result;
  } cases[] = {{"stale", "stale"}, {"answered", "answered"}, {"busy", "refused"}};
  int key = 1;
  for (const auto& c : cases) {
    // A new question for each code, such as hbusy, keeps the outcome of one round out of the next.
    offer(std::string("h") + c.code, {{"side_effects", false}});
    core->fail("inbox.answer", c.code, "Because.");
    EXPECT_EQ(answer({{"question_id", std::string("h") + c.code}, {"key", key}}), Json::array({c.result, "Because."}))
        << c.code;
  }
}

TEST_F(CloudRoomAnswers, SideEffectsNeedASignatureExceptForADecline) {
  // Choice 2 carries the declines mark, which lifts the need for a signature; choice 1 on the same
  // question has to be signed.
  EXPECT_EQ(answer({{"question_id", "fx"}, {"key", 2}}), Json::array({"sent", "Sent."})) << "a decline needs none";
  EXPECT_EQ(answer({{"question_id", "fx"}, {"key", 1}}, true), Json::array({"sent", "Sent."}));
  EXPECT_EQ(core->calls.size(), 2u);

  auto signed_body = phone.signed_message(
      phone.message("answer", {{"question_id", "fx"}, {"key", 1}, {"device_id", phone.device_id}, {"signed_at", 1}}),
      room->identity.room, cloud::wire::answer_signature_bytes);
  signed_body.seq = ++phone.seq;  // the signature covers the old seq
  EXPECT_EQ(outcome_of(phone, deliver(phone, signed_body))["result"], "refused");

  // The phone still signs as before, but the room has no key left to check with. That has to count
  // as unconfirmed, not as nothing to check.
  room->identity.device(phone.device_id)->signing_key.reset();
  EXPECT_EQ(answer({{"question_id", "fx"}, {"key", 1}}, true),
            Json::array({"refused", "That answer wasn't confirmed with Face ID. Nothing was sent."}));
}

TEST_F(CloudRoomAnswers, OffersExpireAtTheirTime) {
  // An offer lasts 3600 seconds: at 3599 it still takes an answer, at 3600 it is too old.
  now += 3599;
  EXPECT_EQ(answer({{"question_id", "q1"}, {"key", 1}}), Json::array({"sent", "Sent."}));
  now += 1;
  EXPECT_EQ(answer({{"question_id", "q1"}, {"key", 2}}),
            Json::array({"stale", "That question is too old to answer from the phone. Nothing was sent."}));
  // Passing in the next inbox clears the expired offer away, so the label changes from too old to
  // not waiting.
  room->offer(Json{{"entries", Json::array()}});
  EXPECT_EQ(answer({{"question_id", "q1"}, {"key", 2}}),
            Json::array({"stale", "That question isn't waiting any more. Nothing was sent."}));
}

TEST_F(CloudRoomAnswers, MacOnlyQuestionsAreAnsweredOnTheMac) {
  offer("unsure", {{"confidence", "unsure"}, {"side_effects", false}});
  EXPECT_EQ(answer({{"question_id", "unsure"}, {"key", 1}}), Json::array({"mac_only", "Answer this one on the Mac."}));
}

TEST_F(CloudRoomAnswers, TickedAnswersGoThroughTheSeveralSteps) {
  // The host's list decides what to toggle. Only 2 is ticked there and only 1 is wanted, so both
  // are toggled; the text then goes to choice 5 and submit comes last.
  core->answer(
      "inbox.list",
      Json{{"entries", {{{"target", "pane-many"}, {"question", {{"choices", {{{"key", 2}, {"ticked", true}}}}}}}}}});
  EXPECT_EQ(answer({{"question_id", "many"}, {"key", 5}, {"ticked", {1}}, {"text", "also this"}}),
            Json::array({"sent", "Sent."}));
  EXPECT_EQ(core->methods(),
            (std::vector<std::string>{"inbox.list", "inbox.toggle", "inbox.toggle", "inbox.answer", "inbox.submit"}));
  EXPECT_EQ(core->calls[1].params["key"], 1);
  EXPECT_EQ(core->calls[2].params["key"], 2);
  EXPECT_EQ(core->calls[3].params["text"], "also this");
}

TEST_F(CloudRoomAnswers, KeptQuestionsGoToTheMovedAgentOnce) {
  Json offered{{"prompt", "Deploy?"},
               {"detail", "prod"},
               {"side_effects", false},
               {"phone", "ok"},
               {"choices", {{{"key", 1}, {"label", "Yes"}, {"kind", "answer"}}}}};
  room->keep("moved-q", "pane-m", offered);
  // Ten days on, a kept question still takes its answer; an offered one would have run out after
  // an hour.
  now += 10 * 86400;
  EXPECT_EQ(answer({{"question_id", "moved-q"}, {"key", 1}}),
            Json::array({"sent", "Sent. Di duver is starting again to carry on."}));
  ASSERT_EQ(core->calls.size(), 1u);
  EXPECT_EQ(core->calls[0].method, "moved.answer");
  // The call carries the label, prompt and detail along with the key, and null where nothing was
  // typed or ticked. The pane isn't among them.
  EXPECT_EQ(core->calls[0].params, Json({{"question_id", "moved-q"},
                                         {"key", 1},
                                         {"text", nullptr},
                                         {"ticked", nullptr},
                                         {"label", "Yes"},
                                         {"prompt", "Deploy?"},
                                         {"detail", "prod"}}));
  EXPECT_FALSE(room->kept.contains("moved-q"));
  // A kept question is used up by a successful answer, so the repeat finds nothing, where an
  // offered question would give back its remembered outcome.
  EXPECT_EQ(answer({{"question_id", "moved-q"}, {"key", 1}}),
            Json::array({"stale", "That question isn't waiting any more. Nothing was sent."}));

  room->keep("moved-2", "pane-m", offered);
  // A failure leaves the question kept, so it can be answered again. The code stale comes out as
  // refused here, unlike for an offered question.
  core->fail("moved.answer", "stale", "It ended.");
  EXPECT_EQ(answer({{"question_id", "moved-2"}, {"key", 1}}), Json::array({"refused", "It ended."}));
  EXPECT_TRUE(room->kept.contains("moved-2"));
}

TEST_F(CloudRoomAnswers, TheOutcomeRidesOnTheLastStatus) {
  // Copied before the answer, so that the comparison shows the outcomes as the one difference.
  auto status = *room->last_status;
  auto outs =
      deliver(phone, phone.message("answer", {{"question_id", "q1"}, {"key", 1}, {"device_id", phone.device_id}}));
  auto m = only(phone, outs);
  status["outcomes"] = Json::array({{{"question_id", "q1"}, {"result", "sent"}, {"label", "Sent."}}});
  EXPECT_EQ(m.body, status);
  EXPECT_EQ(room->last_status->at("outcomes"), Json::array()) << "the kept status is unchanged";
}

}  // namespace
