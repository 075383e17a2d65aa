#include "phone_fixture.h"

#include "common/p256.h"
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/phone_requests.h"
#include "vornshared/runtime/random.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

// The cloud machine's side of its own room: it adds the phone, hands the
// Mac an offer for it, and reads and answers what the phone sends.
class StandInCloud {
 public:
  // The room has to be opened before the link connects to it as `mac` and adds the phone. The
  // relay is given only the hash of the token, while the token itself travels sealed inside the
  // offer. `room_` must stay declared above `link_`, because the link is built from it.
  explicit StandInCloud(const std::string& relay)
      : relay_(relay), room_(RelayRandom::hex(16)), secret_(RelayRandom::hex(32)), link_(relay, room_) {
    auto bytes = randomBytes(32);
    std::copy(bytes.begin(), bytes.end(), key_.begin());
    EXPECT_TRUE(link_.open(secret_));
    EXPECT_TRUE(link_.connect("mac", secret_));
    EXPECT_TRUE(link_.addDevice(deviceId, RelayHash::of(token), std::nullopt));
  }

  const std::string& room() const { return room_; }
  hpke::Key publicKey() const { return *hpke::public_of(key_); }

  // Call this before next(), sealed() or send(): it stores the phone's public key, which next()
  // passes when opening messages and the other two seal to.
  HostOffer offer(const hpke::Key& phone) {
    phone_ = phone;
    // The pairing is sealed as message number 5, which the adopted session then holds as its
    // `macSeq`.
    auto sealed = Sealing::seal({5, RelayClock::now(), PairOK{deviceId, token, "Di duver"}}, room_, "mac", deviceId,
                                600, RelayRandom::hex(16), phone, &key_);
    EXPECT_TRUE(sealed);
    std::string bare = relay_.substr(relay_.find("://") + 3);
    return {{"cloud", "Di duver", room_, Sealing::keyText(publicKey()), bare}, sealed.value_or(Envelope{})};
  }

  // The next message from the phone, opened.
  std::optional<RelayMessage> next() {
    // Waits up to 20 real seconds in slices of 200 ms. Events other than a delivery are skipped,
    // and a delivery that doesn't open fails the test but doesn't end the wait. The result is
    // empty only when the time has run out.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < until;) {
      auto event = link_.events().next(std::chrono::milliseconds(200));
      if (!event) continue;
      const auto* delivered = std::get_if<RelayEvent::deliver>(&event->value);
      if (!delivered) continue;
      link_.ack(delivered->envelope.id);
      auto message = Sealing::open(delivered->envelope, key_, &phone_);
      EXPECT_TRUE(message);
      if (message) return *message;
    }
    return std::nullopt;
  }

  // Seals JSON as it stands, without going through a RelayMessage, so a test can choose the exact
  // fields. It only returns the envelope and sends nothing.
  Envelope sealed(const Json& message) {
    auto envelope = Sealing::sealBytes(message.dump(), room_, "mac", deviceId, 60, RelayRandom::hex(16), phone_, &key_);
    EXPECT_TRUE(envelope);
    return envelope.value_or(Envelope{});
  }
  // Returns void because ASSERT_TRUE can only be used in a function that does. A failed assertion
  // leaves this function but not the test that called it.
  void send(std::uint64_t seq, const RelayMessage::Body& body) {
    auto envelope =
        Sealing::seal({seq, RelayClock::now(), body}, room_, "mac", deviceId, 60, RelayRandom::hex(16), phone_, &key_);
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(link_.send(*envelope));
  }
  // Reports the request `id` as sent, in a status with that one outcome. The label comes back to
  // the caller in `delivery->outcome`.
  void acknowledge(std::uint64_t seq, const std::string& id, std::string label) {
    RelayStatus status;
    status.outcomes = {{id, RelayStatus::Outcome::Result::sent, std::move(label)}};
    send(seq, status);
  }

  const std::string deviceId = "c-phone-1";
  const std::string token = RelayRandom::hex(16);

 private:
  std::string relay_;
  std::string room_;
  std::string secret_;
  hpke::Key key_{};
  // All zero until offer() has been called.
  hpke::Key phone_{};
  RelayLink link_;
};

class PhoneCloudTest : public PhoneTest {
 protected:
  // The order matters: the offer is sealed to the key the phone got by pairing with the Mac, so
  // that pairing comes first. The offer then reaches the phone through the relay in its own time,
  // hence the wait before `hostPairings()[0]` is read.
  void SetUp() override {
    PhoneTest::SetUp();
    mac = paired();
    cloud = std::make_unique<StandInCloud>(relay);
    ASSERT_TRUE(room->offerHost(cloud->offer(*hpke::public_of(*mac->phoneKey())), *mac->deviceId()));
    ASSERT_TRUE(eventually([&] { return mac->hostPairings().size() == 1; }));
    there = cloudSession(cloudStore);
    ASSERT_TRUE(there);
    ASSERT_TRUE(there->adopt(mac->hostPairings()[0], *mac->phoneKey()));
    // Tells the first session that the offer has been taken up, which removes it from that
    // session's `hostPairings()`.
    mac->adopted(cloud->room());
    ASSERT_TRUE(there->connect());
  }

  // Runs a request while the cloud reads it and, unless told not to, acknowledges it.
  template <class Call>
  std::pair<PhoneSession::Result<PhoneSession::Delivery>, std::optional<RelayMessage>> exchange(
      Call call, std::optional<std::string> label) {
    // The call blocks until its outcome comes, so it needs its own thread while this one reads the
    // message and answers it. The answer can only be built after next(), since it must name the
    // request id found in the message. Without a label nothing is answered, and the phone's clock
    // is moved on until the call gives up by itself.
    auto running = std::async(std::launch::async, call);
    auto taken = cloud->next();
    std::optional<std::string> id;
    // The body is a variant, so the visit picks out the request id of whichever kind arrived. A
    // kind without one leaves `id` empty and is not acknowledged.
    if (taken) std::visit([&](const auto& body) { id = requestIdOf(body); }, taken->body);
    if (taken && id && label) cloud->acknowledge(++cloudSeq, *id, *label);
    auto result = label ? running.get() : whileTimePasses(phoneClock, [&] { return running.get(); });
    return {std::move(result), taken};
  }
  template <class Body>
  static std::optional<std::string> requestIdOf(const Body& body) {
    // The check is made at compile time. Without it the visit above would not compile for the
    // bodies that have no `requestId`.
    if constexpr (requires { body.requestId; }) return body.requestId;
    return std::nullopt;
  }

  // The order of these members matters: the environment needs the folder's path and the store
  // needs the environment. The sessions come later, so they are destroyed before the store and the
  // folder.
  TempFolder cloudData;
  env::Fixed cloudEnv{{"XDG_DATA_HOME", cloudData.path()}};
  KeychainStore cloudStore{std::string(PhoneSession::cloudKeychainService), cloudEnv};
  std::unique_ptr<PhoneSession> mac;
  std::unique_ptr<PhoneSession> there;
  std::unique_ptr<StandInCloud> cloud;
  // Starts above the 5 used by the offer, because a session takes only messages with a higher
  // number than the last. The first acknowledgement goes out as 11.
  std::uint64_t cloudSeq = 10;
};

TEST_F(PhoneCloudTest, TheCloudMachineIsAdoptedFromTheMacsOffer) {
  auto state = there->state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->room, cloud->room());
  EXPECT_EQ(state->deviceId, cloud->deviceId);
  EXPECT_EQ(state->macName, "Di duver");
  EXPECT_EQ(state->macKey, cloud->publicKey());
  EXPECT_EQ(state->key, *mac->phoneKey());
  // Nothing has been sent to the cloud yet, so the phone's own count is 0, while the cloud's count
  // already stands at the offer's 5.
  EXPECT_EQ(state->seq, 0u);
  EXPECT_EQ(state->macSeq, 5u);
  EXPECT_EQ(there->signerKind(), AnswerSignerKind::software);
  EXPECT_TRUE(mac->hostPairings().empty());
  EXPECT_EQ(PhoneSession::State::load(cloudStore).value(), state);

  // The same offer again changes nothing.
  ASSERT_TRUE(there->adopt({"Di duver", cloud->room(), {}, relay, cloud->deviceId, "other", 9}, {}));
  // The repeat names the same room and device but carries empty keys, `other` and 9. An equal
  // state shows that none of these replaced what the first adoption saved.
  EXPECT_EQ(there->state(), state);
  EXPECT_TRUE(there->connected());

  ASSERT_TRUE(there->wakeHost());
  ASSERT_TRUE(there->here());
  // Waking the host uses up no message number: the first message the cloud reads is the Here, and
  // it is number 1.
  auto said = cloud->next();
  ASSERT_TRUE(said);
  EXPECT_TRUE(std::holds_alternative<Here>(said->body));
  EXPECT_EQ(said->seq, 1u);
}

TEST_F(PhoneCloudTest, ASignedTaskStartIsAcknowledged) {
  auto [delivery, taken] =
      exchange([&] { return there->startTask("shop", "claude", "Fix the\ncart", "Start a task on Di duver"); },
               "Started on Di duver.");
  ASSERT_TRUE(delivery) << describe(delivery.error());
  ASSERT_TRUE(delivery->acknowledged());
  EXPECT_EQ(delivery->outcome->label, "Started on Di duver.");
  ASSERT_TRUE(taken);
  const auto* start = std::get_if<TaskStart>(&taken->body);
  ASSERT_TRUE(start);
  // The line break was turned into a space before sending. The signature covers this changed text,
  // so the bytes below are rebuilt from it and not from what was typed.
  EXPECT_EQ(start->request, "Fix the cart");
  EXPECT_EQ(start->deviceId, cloud->deviceId);
  EXPECT_EQ(start->requestId.size(), 32u);
  // The signed bytes tie the request to its room, device, request id, message number and time. The
  // number must be the one the message was sent under, so it is taken from `taken->seq`.
  auto bytes = TaskStart::bytes(cloud->room(), cloud->deviceId, start->requestId, "shop", "claude", "Fix the cart",
                                taken->seq, start->signedAt);
  auto signature = base64::decode(*start->signature);
  ASSERT_TRUE(signature);
  // The key is loaded from the first session's store, because the second session signs with the
  // key kept there.
  auto signingKey = AnswerSigners::load(phoneStore).value()->publicKey();
  EXPECT_TRUE(p256::verify(signingKey, bytes, *signature));
  // A changed byte no longer verifies.
  bytes.back() ^= 1;
  EXPECT_FALSE(p256::verify(signingKey, bytes, *signature));
}

TEST_F(PhoneCloudTest, ABringBackWithoutATaskSignsADash) {
  auto [delivery, taken] =
      exchange([&] { return there->bringBack("shop", std::nullopt, "Bring shop back"); }, "Coming back.");
  // An acknowledged delivery also means that `taken` holds a message, since exchange() answers
  // only what next() returned. That is why it is used below without a check of its own.
  ASSERT_TRUE(delivery && delivery->acknowledged());
  const auto* back = std::get_if<BringBackRequest>(&taken->body);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->taskId);
  // A missing task is left out of the message but still has its place in the signed bytes, so the
  // verifying side must pass the same empty value.
  auto bytes = BringBackRequest::bytes(cloud->room(), cloud->deviceId, back->requestId, "shop", std::nullopt,
                                       taken->seq, back->signedAt);
  EXPECT_TRUE(
      p256::verify(AnswerSigners::load(phoneStore).value()->publicKey(), bytes, *base64::decode(*back->signature)));
}

TEST_F(PhoneCloudTest, ASignInGoesLinkCodeDone) {
  auto [started, asked] = exchange([&] { return there->signIn("claude"); }, "Open the link");
  ASSERT_TRUE(started && started->acknowledged());
  EXPECT_EQ(std::get<SignInRequest>(asked->body).kind, "claude");
  auto [typed, input] = exchange([&] { return there->signInInput("job-1", "  code 42 "); }, "Signed in");
  ASSERT_TRUE(typed && typed->acknowledged());
  // Sign-in input keeps its outer spaces, unlike a task's text, which is tidied before it is sent.
  EXPECT_EQ(std::get<SignInInput>(input->body).text, "  code 42 ");
  // Only C0 and DEL can't be typed into a sign-in: a C1 character goes as it is.
  auto [nextLine, c1] = exchange([&] { return there->signInInput("job-1", "a\xc2\x85"); }, "Signed in");
  ASSERT_TRUE(nextLine && nextLine->acknowledged());
  // These two bytes are U+0085 in UTF-8. Both lie above 0x7F, so a check for C0 and DEL has to let
  // them pass.
  EXPECT_EQ(std::get<SignInInput>(c1->body).text, "a\xc2\x85");
  auto [cancelled, cancel] = exchange([&] { return there->signInCancel("job-1"); }, "Cancelled");
  ASSERT_TRUE(cancelled && cancelled->acknowledged());
  EXPECT_EQ(std::get<SignInCancel>(cancel->body).job, "job-1");
}

TEST_F(PhoneCloudTest, TextsThatCantBeSentUseNoNumber) {
  struct Bad {
    std::string text;
    PhoneText::Problem problem;
  };
  // Each refusal must come before a message number is taken, so the count is compared again at the
  // end. The calls return at once and need no cloud to answer them.
  auto seq = there->state()->seq;
  // The third row breaks two rules at once, with 514 characters and a tab, and is reported as too
  // long, so length is judged before control characters.
  for (const auto& bad : std::vector<Bad>{{"", PhoneText::Problem::empty},
                                          {std::string(513, 'a'), PhoneText::Problem::tooLong},
                                          {std::string(513, 'a') + "\t", PhoneText::Problem::tooLong},
                                          {"a\tb", PhoneText::Problem::control},
                                          {"a\x7f", PhoneText::Problem::control}}) {
    auto sent = there->signInInput("job-1", bad.text);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), PhoneError(PhoneFailure::badText(bad.problem))) << bad.text;
  }
  // The first text has characters but nothing is left of it once the white space is gone. Only the
  // kind of failure is compared here, not which problem it names.
  for (const auto& bad : std::vector<std::string>{" \n ", std::string(2001, 'a')}) {
    auto sent = there->startTask("shop", "claude", bad, "Start");
    ASSERT_FALSE(sent);
    EXPECT_TRUE(isFailure(sent.error(), PhoneFailure::Case::badText));
  }
  EXPECT_EQ(there->state()->seq, seq);
}

TEST_F(PhoneCloudTest, AnOutcomeThatNeverComesEndsAtItsLimit) {
  // The missing label keeps the cloud silent. The limit is measured on the phone's clock, which is
  // moved a second at a time, so the test doesn't wait it out in real time.
  auto [delivery, taken] = exchange([&] { return there->signIn("codex"); }, std::nullopt);
  ASSERT_TRUE(delivery);
  // Running out of time is not an error: the message did reach the cloud, so the call succeeds
  // with a delivery that has no outcome.
  EXPECT_FALSE(delivery->acknowledged());
  EXPECT_TRUE(taken);
}

TEST_F(PhoneCloudTest, MoveNoticesOpenOnlyWithTheCloudSessionsStore) {
  auto payload = Json::parse(envelopeJson(
      cloud->sealed({{"type", "notice"}, {"seq", 0}, {"sent_at", 1}, {"kind", "moved"}, {"agent", "w1"}})));
  auto notice = PhoneSession::openMoveNotice(payload, cloudStore);
  ASSERT_TRUE(notice);
  // A notice that names one `agent` is read as a list of one.
  EXPECT_EQ(notice->agents, std::vector<std::string>{"w1"});
  EXPECT_EQ(MovePush::words(*notice),
            (MovePush::Words{"w1 moved to Di duver", "It carries on while your Mac is off."}));
  // The notice is sealed for the cloud's room, and the first session's store holds the Mac's. An
  // ordinary notice is read by another function, which refuses this one even with the right store.
  EXPECT_FALSE(PhoneSession::openMoveNotice(payload, phoneStore));
  EXPECT_FALSE(PhoneSession::openNotice(payload, cloudStore));

  auto status = Json::parse(envelopeJson(cloud->sealed({{"type", "status"}, {"kind", "moved"}})));
  EXPECT_FALSE(PhoneSession::openMoveNotice(status, cloudStore));
  // A payload that is no object at all gives a failure, not an exception.
  EXPECT_FALSE(PhoneSession::openMoveNotice(Json("text"), cloudStore));
}

TEST(MoveNotice, ReadsAndWords) {
  struct Case {
    std::string json;
    std::optional<MovePush::Words> words;
  };
  // Two or more agents are worded by their number and one by its name. An `agents` that is no list
  // falls back to `agent`, and a project is put before the text of a capped notice. A missing
  // `type` is accepted, but another type, a missing or unknown kind, or an agent that isn't text
  // is refused.
  for (const auto& c : std::vector<Case>{
           {R"({"kind":"moved","agents":["a","b","c"]})",
            MovePush::Words{"3 agents moved to Di duver", "They carry on while your Mac is off."}},
           {R"({"kind":"capped","agent":"w1","project":"shop"})",
            MovePush::Words{"w1 stopped after 6 hours on Di duver", "shop · Bring it back from Vorn on your Mac."}},
           {R"({"kind":"capped","agents":[]})",
            MovePush::Words{" stopped after 6 hours on Di duver", "Bring it back from Vorn on your Mac."}},
           {R"({"kind":"moved","agents":7,"agent":"w2"})",
            MovePush::Words{"w2 moved to Di duver", "It carries on while your Mac is off."}},
           {R"({"type":"status","kind":"moved"})", std::nullopt},
           {R"({"kind":"gone"})", std::nullopt},
           {R"({"agents":[]})", std::nullopt},
           {R"({"kind":"moved","agent":3})", std::nullopt},
           {"[1]", std::nullopt},
       }) {
    auto notice = MoveNotice::read(c.json);
    EXPECT_EQ(notice.has_value(), c.words.has_value()) << c.json;
    if (notice && c.words) {
      EXPECT_EQ(MovePush::words(*notice), *c.words) << c.json;
    }
  }
  EXPECT_EQ(MoveNotice::read(R"({"type":"status","kind":"moved"})").error().what, "not a notice");
}

}  // namespace
