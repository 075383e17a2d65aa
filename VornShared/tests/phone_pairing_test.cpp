#include "phone_fixture.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

using Case = PhoneFailure::Case;

TEST_F(PhoneTest, APhonePairsWithTheMacAndBothShowOneCode) {
  auto phone = session();
  ASSERT_TRUE(phone->pair(inviteText(), std::nullopt, 3600));

  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(phone->compareCode(), asked()[0].compareCode);
  EXPECT_EQ(asked()[0].deviceName, "Test iPhone");
  EXPECT_TRUE(phone->isPaired());
  EXPECT_FALSE(phone->connected());
  EXPECT_EQ(phone->signerKind(), AnswerSignerKind::software);
  EXPECT_EQ(phone->macName(), "Studio Mac");
  EXPECT_EQ(phone->room(), room->room());
  ASSERT_EQ(room->devices().size(), 1u);
  EXPECT_EQ(phone->deviceId(), room->devices()[0].id);

  auto state = phone->state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->seq, 1u);
  EXPECT_EQ(state->macSeq, saved()->seq);
  EXPECT_EQ(state->relay, relay);
  EXPECT_TRUE(item("signing-key"));
  EXPECT_FALSE(item("pairing-key"));
  auto kept = PhoneSession::State::load(phoneStore);
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ(**kept, *state);

  // A session made later finds the pairing and its signer.
  phone.reset();
  auto again = session();
  EXPECT_EQ(again->state(), state);
  EXPECT_EQ(again->signerKind(), AnswerSignerKind::software);
  EXPECT_TRUE(again->connect());
  EXPECT_TRUE(again->connected());
}

TEST_F(PhoneTest, ARefusedPairingLeavesNoKeys) {
  answer = [](const PairingAsk&) { return false; };
  auto phone = session();
  auto done = phone->pair(inviteText(), std::nullopt, 3600);
  ASSERT_FALSE(done);
  const auto* failure = std::get_if<PhoneFailure>(&done.error());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, Case::refused);
  EXPECT_EQ(failure->reason, PairRefused::Reason::denied);
  EXPECT_FALSE(failure->message.empty());
  EXPECT_EQ(describe(done.error()), failure->message);
  EXPECT_FALSE(phone->isPaired());
  EXPECT_TRUE(phone->compareCode());
  for (auto account : {"pairing", "pairing-key", "signing-key"}) EXPECT_FALSE(item(account)) << account;
}

TEST_F(PhoneTest, AMacThatNeverAnswersTimesThePairingOut) {
  auto phone = session();
  auto done = phone->pair(inviteText(), std::nullopt, 0);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), PhoneError(PhoneFailure{Case::pairingTimedOut}));
  EXPECT_EQ(describe(done.error()), "Your Mac didn't answer. Check it shows the QR code, then try again.");
  EXPECT_TRUE(phone->compareCode());
  for (auto account : {"pairing", "pairing-key", "signing-key"}) EXPECT_FALSE(item(account)) << account;
}

TEST_F(PhoneTest, AnInviteThatCantBeUsedLeavesThePairingAsItWas) {
  auto phone = paired();
  auto before = phone->state();
  auto invite = PairingInvite::parse(inviteText());
  ASSERT_TRUE(invite);
  auto expired = *invite;
  expired.expires = now.load();
  auto noRelay = *invite;
  noRelay.relay = "user@host";

  struct Bad {
    std::string text;
    Case kind;
    std::string said;
  };
  for (const auto& bad : std::vector<Bad>{
           {"hello", Case::badInvite, "That isn't a Vorn pairing code."},
           {"vorn-pair:v1?room=12&mac=x&otc=1&relay=r", Case::badInvite, "That isn't a Vorn pairing code."},
           {noRelay.text(), Case::badInvite, "That isn't a Vorn pairing code."},
           {expired.text(), Case::expiredInvite,
            "That QR code expired. Show a new one on your Mac; each works for 5 minutes."},
       }) {
    auto done = phone->pair(bad.text, std::nullopt, 3600);
    ASSERT_FALSE(done) << bad.text;
    EXPECT_EQ(done.error(), PhoneError(PhoneFailure{bad.kind})) << bad.text;
    EXPECT_EQ(describe(done.error()), bad.said);
    EXPECT_EQ(phone->state(), before) << bad.text;
    EXPECT_TRUE(phone->connected()) << bad.text;
  }
}

TEST_F(PhoneTest, AReplyThatDoesntOpenEndsThePairing) {
  auto invite = PairingInvite::parse(inviteText());
  ASSERT_TRUE(invite);
  hpke::Key stranger{};
  stranger.fill(9);
  auto bogus = Sealing::seal({2, now.load(), PairOK{"d1", "t1", std::nullopt}}, invite->room, "mac", "pairing:x", 60,
                             RelayRandom::hex(16), *hpke::public_of(stranger), &stranger);
  ASSERT_TRUE(bogus);
  // Every poll of this room's mailbox gets the stranger's reply.
  control("POST", "/control/answer",
          Json{{"prefix", "/v1/rooms/" + invite->room + "/pair/"},
               {"status", 200},
               {"body", Json{{"envelope", json::parse(envelopeJson(*bogus)).value()}}.dump()},
               {"times", 100}});
  auto phone = session();
  auto done = phone->pair(invite->text(), std::nullopt, 3600);
  ASSERT_FALSE(done);
  EXPECT_TRUE(std::holds_alternative<Sealing::Failure>(done.error())) << describe(done.error());
  EXPECT_FALSE(phone->isPaired());
  EXPECT_FALSE(item("pairing"));
  EXPECT_FALSE(item("pairing-key"));
}

TEST_F(PhoneTest, ForgettingKeepsTheSigningKeyWhileAnotherPairingSignsWithIt) {
  TempFolder cloudData;
  env::Fixed cloudEnv{{"XDG_DATA_HOME", cloudData.path()}};
  KeychainStore cloud(std::string(PhoneSession::cloudKeychainService), cloudEnv);

  auto phone = session({}, &cloud);
  ASSERT_TRUE(phone->pair(inviteText(), std::nullopt, 3600));
  auto key = item("signing-key");
  ASSERT_TRUE(key);
  ASSERT_TRUE(cloud.write("{}", PhoneSession::account));
  ASSERT_TRUE(phone->forget());
  EXPECT_FALSE(phone->isPaired());
  EXPECT_FALSE(item("pairing"));
  EXPECT_EQ(item("signing-key"), key);

  ASSERT_TRUE(cloud.delete_(PhoneSession::account));
  ASSERT_TRUE(phone->forget());
  EXPECT_FALSE(item("signing-key"));
}

TEST_F(PhoneTest, FailuresSayTheirSentences) {
  struct Said {
    PhoneFailure failure;
    std::string text;
  };
  for (const auto& said : std::vector<Said>{
           {PhoneFailure::badText(PhoneText::Problem::empty), "Type an answer first."},
           {PhoneFailure::badText(PhoneText::Problem::tooLong),
            "That answer is too long. Keep it under 500 characters."},
           {PhoneFailure::badText(PhoneText::Problem::control),
            "That answer has a character that can't be typed. Take it out and try again."},
           {PhoneFailure::refusedBy({PairRefused::Reason::full, "This Mac already has 3 phones."}),
            "This Mac already has 3 phones."},
           {{Case::notPaired}, "This iPhone isn't paired with a Mac."},
           {{Case::removed}, "Your Mac removed this iPhone. Nothing more can be sent from it; pair again to use it."},
           {{Case::notOffered}, "That option wasn't offered."},
           {{Case::macOnly}, "Answer this one on the Mac."},
       })
    EXPECT_EQ(said.failure.description(), said.text);
}

}  // namespace
