/*
 * Checks what QuestionOffer works out from its members, such as its headline and whether it is a
 * question, and how its members travel as JSON. The first tests build offers in memory; the later
 * ones go through RelayMessage, either reading a hand-written question or writing a full one and
 * reading it back. Two helpers hold the fixed parts, so the tables list just what varies.
 */
#include "vornshared/relay/relay_message.h"

#include <gtest/gtest.h>

using namespace VornShared;

namespace {

using O = QuestionOffer::Option;

O option(O::Kind kind, std::optional<O::Takes> takes) { return {1, "One", kind, std::nullopt, takes}; }

// Splices `choices` in as raw JSON. The rest of the text is valid, so a failed read comes from the
// choices or the kind under test.
std::string offerText(const std::string& choices, const std::string& kind = "dialog") {
  return R"({"type":"question","seq":1,"sent_at":1,"question_id":"q","agent":{"id":"a","name":"Codex","kind":"codex"},)"
         R"("choices":)" +
         choices + R"(,"side_effects":false,"phone":"ok","asked_at":1,"expires_at":2,"kind":")" + kind + R"("})";
}

}  // namespace

TEST(QuestionOffer, HeadlineFallsBackToTheAgentsName) {
  QuestionOffer offer;
  offer.agent.name = "Codex";
  EXPECT_EQ(offer.headline(), "Codex is waiting for an answer");
  // An empty prompt still counts as a prompt; the fallback to the agent's name is for an unset
  // one.
  offer.prompt = "";
  EXPECT_EQ(offer.headline(), "");
  offer.prompt = "Allow it?";
  offer.kind = QuestionOffer::Kind::dialog;
  EXPECT_EQ(offer.shownHeadline(), "Allow it?");
}

TEST(QuestionOffer, DerivedFlags) {
  struct Case {
    // One choice that takes a tick is enough, even beside one that takes text; a text choice
    // without it isn't.
    std::vector<O> choices;
    bool several;
  } cases[] = {
      {{}, false},
      {{option(O::Kind::answer, std::nullopt), option(O::Kind::send, O::Takes::text)}, false},
      {{option(O::Kind::answer, O::Takes::text), option(O::Kind::answer, O::Takes::tick)}, true},
  };
  for (const auto& c : cases) {
    QuestionOffer offer;
    offer.choices = c.choices;
    EXPECT_EQ(offer.takesSeveral(), c.several) << c.choices.size();
  }

  // An onMac choice can't be made on the phone unless it takes text; the other kinds can, whatever
  // they take.
  EXPECT_FALSE(option(O::Kind::onMac, std::nullopt).onPhone());
  EXPECT_TRUE(option(O::Kind::onMac, O::Takes::text).onPhone());
  for (auto kind : {O::Kind::answer, O::Kind::send, O::Kind::decline})
    EXPECT_TRUE(option(kind, std::nullopt).onPhone());

  // `at` counts from zero and means the review once it equals the number of topics: 3 of 3 is the
  // review, 2 of 3 is still the last topic, and with no topics 0 is the review already.
  struct Step {
    std::int64_t at;
    std::size_t topics;
    bool reviewing;
  } steps[] = {{3, 3, true}, {2, 3, false}, {0, 0, true}};
  for (const auto& s : steps)
    EXPECT_EQ((QuestionOffer::Steps{s.at, std::vector<std::string>(s.topics, "t"), std::nullopt}).reviewing(),
              s.reviewing)
        << s.at;

  using K = QuestionOffer::Kind;
  // The first entry spells out std::pair so that the braced ones after it can take its type.
  for (auto [kind, question] :
       {std::pair{K::dialog, true}, {K::request, true}, {K::undo, false}, {K::stop, false}, {K::retry, false}}) {
    QuestionOffer offer;
    offer.kind = kind;
    EXPECT_EQ(offer.isQuestion(), question);
  }
}

TEST(QuestionOffer, TakesIsReadLenientlyAndTheRestStrictly) {
  struct Case {
    std::string choices;
    std::string kind;
    bool reads;
    // An unknown word or a number under "takes" reads as unset and the offer survives, while an
    // unknown kind, a note that isn't text or a key in quotes fails the whole message.
    std::optional<O::Takes> takes;
  } cases[] = {
      {R"([{"key":1,"label":"a","kind":"answer","takes":"tick"}])", "dialog", true, O::Takes::tick},
      {R"([{"key":1,"label":"a","kind":"answer","takes":"ticks"}])", "dialog", true, std::nullopt},
      {R"([{"key":1,"label":"a","kind":"answer","takes":3}])", "dialog", true, std::nullopt},
      {R"([{"key":1,"label":"a","kind":"maybe"}])", "dialog", false, std::nullopt},
      {R"([{"key":1,"label":"a","kind":"answer","note":5}])", "dialog", false, std::nullopt},
      {R"([{"key":"1","label":"a","kind":"answer"}])", "dialog", false, std::nullopt},
      {R"([])", "ask", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = RelayMessage::from(offerText(c.choices, c.kind));
    ASSERT_EQ(read.has_value(), c.reads) << c.choices;
    if (!c.reads) continue;
    EXPECT_EQ(std::get<QuestionOffer>(read->body).choices.at(0).takes, c.takes) << c.choices;
  }
}

TEST(QuestionOffer, EveryMemberTravelsUnderItsKey) {
  QuestionOffer offer;
  offer.questionId = "q";
  offer.agent = {"a", "Codex", "codex", "demo", "Fix it"};
  offer.prompt = "p";
  offer.detail = "d";
  offer.command = "c";
  offer.file = "/f";
  offer.lastSaid = "l";
  offer.warning = "w";
  offer.risk = Risk{Risk::Level::risky, "deletes", Risk::Source::model};
  // The English half has no "why", so its key must be missing from the text while the French half
  // writes both.
  offer.explain = Explanation{{"what", std::nullopt}, {"quoi", "pourquoi"}, Risk::Source::rules};
  offer.choices = {{4, "Yes", O::Kind::onMac, "n", O::Takes::text}};
  offer.sideEffects = true;
  offer.phone = QuestionOffer::Phone::macOnly;
  offer.askedAt = -1;
  offer.expiresAt = 9;
  offer.kind = QuestionOffer::Kind::retry;
  offer.steps = QuestionOffer::Steps{1, {"a", "b"}, std::vector<std::string>{"r"}};
  RelayMessage message{1, 2, offer};
  EXPECT_EQ(
      message.json(),
      R"({"agent":{"id":"a","kind":"codex","name":"Codex","project":"demo","title":"Fix it"},"asked_at":-1,)"
      R"("choices":[{"key":4,"kind":"on_mac","label":"Yes","note":"n","takes":"text"}],"command":"c","detail":"d",)"
      R"("expires_at":9,"explain":{"en":{"what":"what"},"fr":{"what":"quoi","why":"pourquoi"},"source":"rules"},)"
      R"("file":"/f","kind":"retry","last_said":"l","phone":"mac_only","prompt":"p","question_id":"q",)"
      R"("risk":{"level":"risky","reason":"deletes","source":"model"},"sent_at":2,"seq":1,"side_effects":true,)"
      R"("steps":{"at":1,"review":["r"],"topics":["a","b"]},"type":"question","warning":"w"})");
  // The comparison holds only if the read succeeded, so it needs no separate check for an error.
  EXPECT_EQ(RelayMessage::from(message.json()), message);
}
