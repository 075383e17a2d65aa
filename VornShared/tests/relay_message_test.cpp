/*
 * Pins the JSON text that relay messages, envelopes and push requests are written as, and what
 * reading them back accepts. A failed RelayMessage::from holds one of two errors, and the tests
 * keep them apart: RelayProtocolError for a type or key that isn't allowed, DecodeError for text
 * that doesn't fit the record. Kinds sent by the phone refuse unknown keys, while the other kind
 * tried here ignores them. Two tests run over corpus files and count the cases, so a loop that
 * checked too few would fail.
 */
#include "base/json/encode.h"
#include "relay_corpus.h"
#include "vornshared/relay/relay_message.h"

#include <gtest/gtest.h>

using namespace VornShared;

namespace {

// Leaves risk, explain, steps, detail and file unset; QuestionOfferRoundTripsWithoutAbsentKeys
// depends on that when it looks for their keys.
QuestionOffer sixChoices() {
  QuestionOffer offer;
  offer.questionId = "q-1";
  offer.agent = {"a1", "Codex", "codex", "demo", std::nullopt};
  offer.prompt = "Run the tests in /src/app?";
  offer.command = "npm test";
  for (int key = 1; key <= 6; ++key)
    offer.choices.push_back(
        {key, "Choice " + std::to_string(key), QuestionOffer::Option::Kind::answer, std::nullopt, std::nullopt});
  offer.sideEffects = true;
  offer.phone = QuestionOffer::Phone::faceId;
  offer.askedAt = 1700000000;
  offer.expiresAt = 1700000600;
  return offer;
}

// For the other alternative it records a failure and returns a default error, so the test goes on,
// where std::get alone would throw.
RelayProtocolError protocolError(const MessageError& e) {
  EXPECT_TRUE(std::holds_alternative<RelayProtocolError>(e.value));
  return std::holds_alternative<RelayProtocolError>(e.value) ? std::get<RelayProtocolError>(e.value)
                                                             : RelayProtocolError{};
}

}  // namespace

TEST(RelayMessage, WritesSortedFlatObjects) {
  struct Case {
    // The body's members sit beside seq and sent_at, not under a key of their own. An unset
    // optional writes no key, but an empty list or text is written, as ticked and text are in the
    // last row, and reads back as empty rather than absent. seq uses the whole unsigned 64-bit
    // range.
    RelayMessage message;
    const char* want;
  } cases[] = {
      {{7, 120, Here{}}, R"({"sent_at":120,"seq":7,"type":"here"})"},
      {{1, -5, HostRemoved{"r/1"}}, R"({"room":"r/1","sent_at":-5,"seq":1,"type":"host_removed"})"},
      {{2, 3, PushNotice{"q", "Codex", std::nullopt, QuestionOffer::Kind::stop, "Stop?", std::nullopt, 4}},
       R"({"agent":"Codex","kind":"stop","more_lines":4,"prompt":"Stop?","question_id":"q","sent_at":3,"seq":2,"type":"notice"})"},
      {{18446744073709551615u, 0, PhoneAnswer{"q", 2, "d", 9, std::nullopt, std::vector<std::int64_t>{}, ""}},
       R"({"device_id":"d","key":2,"question_id":"q","sent_at":0,"seq":18446744073709551615,"signed_at":9,"text":"","ticked":[],"type":"answer"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message.json(), c.want);
    auto back = RelayMessage::from(c.want);
    ASSERT_TRUE(back) << c.want;
    EXPECT_EQ(*back, c.message) << c.want;
  }
}

TEST(RelayMessage, KindsHaveTheirWireTypesAndPhoneMarks) {
  struct Case {
    RelayMessage::Body body;
    const char* type;
    bool phone;
  } cases[] = {
      {sixChoices(), "question", false}, {PhoneAnswer{}, "answer", true},        {RelayStatus{}, "status", false},
      {PushNotice{}, "notice", false},   {HostRemoved{}, "host_removed", false}, {Here{}, "here", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typeOf(c.body), c.type);
    EXPECT_EQ(fromPhone(c.body), c.phone) << c.type;
  }
}

TEST(RelayMessage, QuestionOfferRoundTripsWithoutAbsentKeys) {
  RelayMessage message{3, 1700000000, sixChoices()};
  std::string bytes = message.json();
  // The names are searched with their quotes, so the same word inside a text wouldn't count. The
  // bare null shows that unset members aren't written as null either.
  for (const char* absent : {"\"risk\"", "\"explain\"", "\"steps\"", "\"detail\"", "\"file\"", "null"})
    EXPECT_EQ(bytes.find(absent), std::string::npos) << absent;
  // The slashes must be written plainly, not as "\/".
  EXPECT_NE(bytes.find(R"("prompt":"Run the tests in /src/app?")"), std::string::npos);
  auto back = RelayMessage::from(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, message);
}

TEST(RelayMessage, PhoneKindsAreReadStrictly) {
  struct Case {
    const char* text;
    // The error names the key or type at fault. A key counts even when its value is null, and it
    // is reported in its wire form: "roomId" comes back as "room_id". Type words are matched by
    // case, so "Here" is an unknown type.
    RelayProtocolError want;
  } cases[] = {
      {R"({"type":"answer","seq":1,"sent_at":1,"question_id":"q","key":1,"device_id":"d","signed_at":1,"project":"p"})",
       {RelayProtocolError::Case::notAllowedFromPhone, "project"}},
      {R"({"type":"here","seq":1,"sent_at":1,"x":null})", {RelayProtocolError::Case::notAllowedFromPhone, "x"}},
      {R"({"type":"here","seq":1,"sent_at":1,"roomId":"r"})",
       {RelayProtocolError::Case::notAllowedFromPhone, "room_id"}},
      {R"({"type":"sign_in","seq":1,"sent_at":1,"job":"j"})", {RelayProtocolError::Case::notAllowedFromPhone, "job"}},
      {R"({"type":"call","seq":1,"sent_at":1,"method":"m"})", {RelayProtocolError::Case::unknownType, "call"}},
      {R"({"type":"Here","seq":1,"sent_at":1})", {RelayProtocolError::Case::unknownType, "Here"}},
  };
  for (const auto& c : cases) {
    auto read = RelayMessage::from(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(protocolError(read.error()), c.want) << c.text;
  }
}

TEST(RelayMessage, KeysInMemberFormReadAndOtherKindsIgnoreExtras) {
  // "questionId" here and "QUESTION_ID" below both lead to the member whose wire key is
  // "question_id".
  auto camel = RelayMessage::from(
      R"({"type":"answer","seq":4,"sent_at":5,"questionId":"q","key":2,"deviceId":"d","signedAt":6})");
  ASSERT_TRUE(camel);
  EXPECT_EQ(camel->body, RelayMessage::Body(PhoneAnswer{"q", 2, "d", 6, std::nullopt, std::nullopt, std::nullopt}));
  auto upper = RelayMessage::from(
      R"({"type":"answer","seq":4,"sent_at":5,"QUESTION_ID":"q","key":2,"DEVICE_ID":"d","signed_at":6})");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->body, camel->body);

  // The same extra key that gets an answer refused is passed over here, because host_removed isn't
  // a kind the phone sends.
  auto extra = RelayMessage::from(R"({"type":"host_removed","seq":1,"sent_at":1,"room":"r","project":"p"})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->body, RelayMessage::Body(HostRemoved{"r"}));
}

TEST(RelayMessage, BrokenMessagesAreTheDecodersFailures) {
  // Whole numbers must be written as such: 7.0 is refused for seq although its value is whole. A
  // key given twice fails, also when the two are spellings of one member, like "question_id" and
  // "questionId". A type that isn't text fails here, while an unknown type word is a protocol
  // error. Text after the first value, and no text at all, fail too.
  const char* cases[] = {
      R"({"type":"here","sent_at":1})",
      R"({"type":"here","seq":-1,"sent_at":1})",
      R"({"type":"here","seq":7.0,"sent_at":1})",
      R"({"type":"here","seq":1,"sent_at":1.5})",
      R"({"type":5,"seq":1,"sent_at":1})",
      R"({"type":"here","seq":1,"sent_at":1,"seq":2})",
      R"({"type":"answer","seq":1,"sent_at":1,"question_id":"q","questionId":"q","key":1,"device_id":"d","signed_at":1})",
      R"({"type":"answer","seq":1,"sent_at":1,"question_id":"q","key":1,"signed_at":1})",
      R"({"type":"host_removed","seq":1,"sent_at":1})",
      R"({"type":"notice","seq":1,"sent_at":1,"question_id":"q","agent":"a","kind":"ask","prompt":"p"})",
      R"([{"type":"here","seq":1,"sent_at":1}])",
      R"({"type":"here","seq":1,"sent_at":1}{})",
      "",
  };
  for (const char* text : cases) {
    auto read = RelayMessage::from(text);
    ASSERT_FALSE(read) << text;
    EXPECT_TRUE(std::holds_alternative<DecodeError>(read.error().value)) << text;
  }
}

// What the service's wire makes of the same texts, as far as this side's
// records reach: its answers need a device and a signing time here.
TEST(RelayMessage, CorpusMessagesReadAsTheServiceReadsThem) {
  auto corpus = relayCorpus("messages.json");
  ASSERT_EQ(corpus.size(), 11u);
  int checked = 0;
  for (const auto& each : corpus) {
    std::string text = each["text"];
    std::string phone = each["phone"];
    auto read = RelayMessage::from(text);
    // `phone` is either "ok" or an error sentence whose opening words choose the branch. Whatever
    // is left, including an "ok" text that isn't a here message, lands in the last branch and must
    // fail as a DecodeError.
    if (phone == "ok" && text.find("\"here\"") != std::string::npos) {
      ASSERT_TRUE(read) << text;
      EXPECT_EQ(read->json(), R"({"sent_at":1700000000,"seq":3,"type":"here"})");
    } else if (phone.starts_with("the phone can't send ")) {
      ASSERT_FALSE(read) << text;
      // "the phone can't send " is 21 characters long, so substr(21) leaves the name of the
      // refused key.
      EXPECT_EQ(protocolError(read.error()),
                (RelayProtocolError{RelayProtocolError::Case::notAllowedFromPhone, phone.substr(21)}));
    } else if (phone.starts_with("no message type ")) {
      ASSERT_FALSE(read) << text;
      EXPECT_EQ(protocolError(read.error()), (RelayProtocolError{RelayProtocolError::Case::unknownType, "call"}));
    } else {
      ASSERT_FALSE(read) << text;
      EXPECT_TRUE(std::holds_alternative<DecodeError>(read.error().value)) << text;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 11);
}

// Answers the service's corpus signed, read here and written back byte for
// byte; a ticked list holding a text, which the service passes over, makes
// the whole answer unreadable here.
TEST(RelayMessage, CorpusAnswersWriteBackToTheSameBytes) {
  auto corpus = relayCorpus("signatures.json");
  int answers = 0;
  for (const auto& each : corpus["cases"]) {
    std::string name = each["name"];
    if (!name.starts_with("answer")) continue;
    std::string text = each["message"];
    auto read = RelayMessage::from(text);
    // Counted before the ticked case leaves the loop, so the total of three includes it.
    ++answers;
    if (name == "answer_v2_ticked") {
      ASSERT_FALSE(read);
      EXPECT_TRUE(std::holds_alternative<DecodeError>(read.error().value));
      continue;
    }
    ASSERT_TRUE(read) << text;
    ASSERT_TRUE(std::holds_alternative<PhoneAnswer>(read->body));
    // Compares text with text, so key order, spacing and escapes must match too, not just the
    // values.
    EXPECT_EQ(read->json(), text);
  }
  EXPECT_EQ(answers, 3);
}

TEST(Envelope, WritesKeysInOrderAndReadsBack) {
  Envelope envelope{1, "r", "mac", "d1", "ab", 60, {"E/A=", "C+T="}};
  EXPECT_EQ(envelopeJson(envelope),
            R"({"body":{"ct":"C+T=","enc":"E/A="},"from":"mac","id":"ab","room":"r","to":"d1","ttl_s":60,"v":1})");
  auto back = readEnvelope(envelopeJson(envelope));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, envelope);
  // One fault per row: no enc, a negative ttl_s, no version, and text that breaks off before its
  // end.
  for (const char* bad : {R"({"body":{"ct":"c"},"from":"m","id":"i","room":"r","to":"t","ttl_s":1,"v":1})",
                          R"({"body":{"ct":"c","enc":"e"},"from":"m","id":"i","room":"r","to":"t","ttl_s":-1,"v":1})",
                          R"({"body":{"ct":"c","enc":"e"},"from":"m","id":"i","room":"r","to":"t","ttl_s":1})",
                          R"({"body":{"ct":"c","enc":"e"},"from":"m","id":"i","room":"r","to":"t","ttl_s":1,"v")"})
    EXPECT_FALSE(readEnvelope(bad)) << bad;
}

TEST(PushRequest, TravelsAsNoticeAndCollapseId) {
  PushRequest push{{1, "r", "mac", "d1", "ab", 60, {"e", "c"}}, "q-1"};
  EXPECT_EQ(
      json::encode(push).dump(),
      R"({"collapse_id":"q-1","notice":{"body":{"ct":"c","enc":"e"},"from":"mac","id":"ab","room":"r","to":"d1","ttl_s":60,"v":1}})");
  EXPECT_EQ(json::word(PushEnvironment::sandbox), "sandbox");
  EXPECT_EQ(json::from_word<PushEnvironment>("production"), PushEnvironment::production);
}

TEST(RelayClock, CutsTheFractionOff) {
  using namespace std::chrono;
  EXPECT_EQ(RelayClock::seconds(system_clock::time_point(milliseconds(12900))), 12);
  // The cut goes toward zero: -1.5 seconds gives -1, where rounding down would give -2.
  EXPECT_EQ(RelayClock::seconds(system_clock::time_point(milliseconds(-1500))), -1);
  EXPECT_GT(RelayClock::now(), 1700000000);
}
