#include "vornkit/phone/phone_link.h"

#include "base/http/http.h"
#include "common/base64.h"
#include "base/json/read.h"
#include "fake_clock.h"
#include "relay_standin.h"
#include "support/scripted_phone.h"
#include "temp_folder.h"
#include "mac_room_peer.h"
#include "manual_main_queue.h"
#include "room_entries.h"
#include "room_inbox.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace VornKit;
using namespace VornShared;
using VornKitTest::FakeClock;
using VornSharedTest::TempFolder;
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Accepts whatever a phone answers or decides and does nothing with it, since the link needs
// something to pass answers to.
class NoCore final : public PhoneAnswering {
 public:
  Result<void> answerFromPhone(std::string_view, std::string_view, std::int64_t) override { return {}; }
  Result<void> decideFromPhone(std::uint64_t, bool, std::string_view) override { return {}; }
};

class PhoneLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    auto made = services::relay::Standin::start({.tls = false});
    ASSERT_TRUE(made) << made.error();
    standin = std::move(*made);
    standin->serve_in_background();
    relay = standin->url();
    // An empty object means the bundle brings no relay address, so a link has one only when a test
    // supplies it. A test about shipped addresses overwrites this file.
    std::ofstream(fs::path(folder.path()) / "Info.json") << "{}";
  }
  void TearDown() override {
    // Stopping finishes through the main queue, so each link is drained until it reports back,
    // while everything it uses still exists.
    for (auto& link : links) {
      bool stopped = false;
      link->stop([&] { stopped = true; });
      until([&] { return stopped; });
    }
  }

  PhoneLink& link(std::optional<std::string> given, const env::Env& environment) {
    // The links are held by pointer, so a reference returned earlier stays good when the vector
    // grows. The environment is passed on by address and must outlive the link.
    links.push_back(std::make_unique<PhoneLink>(
        store, core, "Studio Mac", defaults, std::move(given),
        PhoneLinkWorld{main,
                       background,
                       clock,
                       &environment,
                       std::make_shared<Bundle>(folder.path(), std::vector<std::string>{"en"}),
                       {std::nullopt, &waits}}));
    return *links.back();
  }
  PhoneLink& started(std::optional<std::string> given) {
    // Uses the environment without a relay variable, so the relay can come from the argument, the
    // defaults or the bundle.
    auto& made = link(std::move(given), none);
    bool done = false;
    made.start([&] { done = true; });
    EXPECT_TRUE(until([&] { return done; }));
    return made;
  }
  // Runs the main queue until `holds`, for at most 20 s.
  bool until(const std::function<bool()>& holds) {
    // Measured on the real clock, because the relay and the background work run in real time; the
    // fake clock moves only when a test advances it.
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
      main.drain();
      if (holds()) return true;
      std::this_thread::sleep_for(5ms);
    }
    // One more look after the deadline, in case the condition came true during the last sleep.
    return holds();
  }
  void shown(PhoneLink& link) {
    bool done = false;
    link.showInvite([&] { done = true; });
    // A failed ASSERT here leaves this helper but not the test that called it.
    ASSERT_TRUE(until([&] { return done; }));
    ASSERT_TRUE(link.invite().get()) << link.said().get().value_or("");
  }
  // A scripted phone asks to pair; the link puts it to the person.
  std::unique_ptr<VornSharedTest::ScriptedPhone> asking(PhoneLink& link, std::string name = "Pat's iPhone") {
    auto phone = std::make_unique<VornSharedTest::ScriptedPhone>(relay, std::move(name));
    // Dereferences the invite, so one must have been shown first.
    phone->askToPair(*link.invite().get());
    EXPECT_TRUE(until([&] { return link.asking().get().has_value(); }));
    return phone;
  }

  // A phone asks to pair and is allowed; it doesn't join the room, so what the room sends waits there.
  std::unique_ptr<VornSharedTest::ScriptedPhone> paired(PhoneLink& link) {
    shown(link);
    auto phone = asking(link);
    link.decide(true, std::nullopt);
    EXPECT_TRUE(phone->pairReply());
    // Waits for exactly one device, so this helper serves only for the first phone of a link.
    EXPECT_TRUE(until([&] { return link.devices().get().size() == 1; }));
    return phone;
  }
  // The room's last number, as saved.
  std::uint64_t savedSeq() {
    auto saved = store.read(MacRoom::account);
    // Gives 0 when nothing is saved or the saved state has no number, so a test can compare before
    // and after in both cases.
    return saved && *saved ? json::parse(**saved).value_or(nullptr).value("seq", std::uint64_t{0}) : 0;
  }
  nlohmann::json pushes() const { return control("/control/pushes")["pushes"]; }

  // The rooms the relay keeps, by id.
  nlohmann::json rooms() const { return control("/control/rooms")["rooms"]; }
  // Asks the relay itself, so what comes back doesn't depend on what the link believes.
  nlohmann::json control(const std::string& path) const {
    auto got = http::send({.method = "GET", .url = relay + path}, {.limit = 10s});
    EXPECT_TRUE(got && got->status == 200u);
    return got ? json::parse(got->body).value_or(nullptr) : nullptr;
  }

  std::unique_ptr<services::relay::Standin> standin;
  std::string relay;
  TempFolder folder;
  // Points the data folder into the temporary one and sets nothing else, so the relay variable
  // counts as absent. It uses the folder's path and must be declared after it.
  env::Fixed none{{"XDG_DATA_HOME", folder.path()}};
  KeychainStore store = KeychainStore::forTests(none);
  UserDefaults defaults{folder.path() + "/defaults", "dev.panex.vorn"};
  NoCore core;
  VornSharedTest::ManualMainQueue main;
  Background background{2};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  clocks::Manual waits;
  // Declared last so that it is destroyed first: the links hold references to the store, core,
  // queue, clock and other members above.
  std::vector<std::unique_ptr<PhoneLink>> links;
};

}  // namespace

TEST(PhoneLinkRelay, AddressesAreCheckedAsTyped) {
  struct Case {
    std::string typed;
    std::optional<std::string> taken;
  };
  for (const auto& c : std::vector<Case>{
           {"  https://relay.example/v1\n", "https://relay.example/v1"},
           {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
           {"http://localhost:1/x", "http://localhost:1/x"},
           {"http://10.0.0.1", std::nullopt},
           {"http://[::1]:8080", std::nullopt},
           {"ftp://relay.example", std::nullopt},
           {"HTTPS://relay.example", std::nullopt},
           {"https://", std::nullopt},
           {"relay.example", std::nullopt},
           {"", std::nullopt},
       })
    EXPECT_EQ(PhoneLink::relayURL(c.typed), c.taken) << c.typed;
}

TEST_F(PhoneLinkTest, TheRelayIsChosenFromTheFirstSourceThatExists) {
  std::ofstream(fs::path(folder.path()) / "Info.json") << R"({"VornRelayURL": "https://shipped.example"})";
  env::Fixed ftp{{"VORN_RELAY_URL", "ftp://relay.example"}};
  env::Fixed empty{{"VORN_RELAY_URL", ""}};
  // These links aren't started: the relay is already settled when the link is constructed.
  EXPECT_EQ(link(std::nullopt, none).relay().get(), "https://shipped.example");
  ASSERT_TRUE(defaults.set(PhoneLink::relayKey, "https://stored.example"));
  // The stored address wins over the shipped one, which is still in the bundle.
  EXPECT_EQ(link(std::nullopt, none).relay().get(), "https://stored.example");
  // A bad address in the environment leaves no relay, whatever is stored.
  EXPECT_EQ(link(std::nullopt, ftp).relay().get(), std::nullopt);
  // A variable that is set but empty still counts as the source, so the stored address isn't used.
  EXPECT_EQ(link(std::nullopt, empty).relay().get(), std::nullopt);
  // An address given directly comes before even a bad one in the environment.
  EXPECT_EQ(link("https://given.example", ftp).relay().get(), "https://given.example");
  // A bad stored address isn't skipped either: the good shipped one behind it stays unused. The
  // first source that exists decides, whether or not its address passes.
  ASSERT_TRUE(defaults.set(PhoneLink::relayKey, "http://10.0.0.1"));
  EXPECT_EQ(link(std::nullopt, none).relay().get(), std::nullopt);
}

TEST_F(PhoneLinkTest, WithoutARelayThereIsNoRoom) {
  auto& made = started(std::nullopt);
  EXPECT_EQ(made.phase().get().kind, PhoneLinkPhase::Case::noRelay);
  EXPECT_EQ(made.cloudRoom(), nullptr);

  // A typed address that fails leaves everything as it was.
  bool answered = true;
  made.useRelay("http://10.0.0.1", [&](bool ok) { answered = ok; });
  EXPECT_FALSE(answered);
  EXPECT_EQ(made.said().get(),
            "That isn't a relay address. Use https://…, or http://127.0.0.1:<port> for one on this Mac.");
  EXPECT_FALSE(defaults.object(PhoneLink::relayKey));

  bool adopted = false;
  // A good address is adopted in several steps, so this waits. Afterwards the link is ready
  // without a new start, the address is stored, and the earlier complaint is cleared.
  made.useRelay(relay, [&](bool ok) { adopted = ok; });
  ASSERT_TRUE(until([&] { return adopted; }));
  EXPECT_EQ(made.phase().get().kind, PhoneLinkPhase::Case::ready);
  EXPECT_EQ(made.relay().get(), relay);
  EXPECT_EQ(defaults.object(PhoneLink::relayKey), Json(relay));
  EXPECT_FALSE(made.said().get());
}

TEST_F(PhoneLinkTest, PairingAskedAllowedAndRemoved) {
  auto& made = started(relay);
  EXPECT_EQ(made.phase().get().kind, PhoneLinkPhase::Case::ready);
  // Ready doesn't mean connected: the link to the relay is up only after an invite has been shown.
  EXPECT_FALSE(made.connected().get());
  ASSERT_NE(made.cloudRoom(), nullptr);
  // With no invite at all, the answer is that it has expired.
  EXPECT_TRUE(made.inviteExpired(clock->wall()));
  shown(made);
  EXPECT_TRUE(made.connected().get());
  auto expires = *made.invite().get()->expires;
  // Still good one second before the expiry time and expired at exactly that second.
  EXPECT_FALSE(made.inviteExpired(clocks::Wall{} + std::chrono::seconds(expires - 1)));
  EXPECT_TRUE(made.inviteExpired(clocks::Wall{} + std::chrono::seconds(expires)));

  int asked = 0, over = 0;
  std::vector<std::string> paired;
  made.onAsk = [&] { ++asked; };
  made.onAskOver = [&] { ++over; };
  made.onPaired = [&](const std::string&, const std::string& name) { paired.push_back(name); };
  auto phone = asking(made);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(made.asking().get()->deviceName, "Pat's iPhone");
  // The phone works out its code from the invite by itself, so equal codes show that both ends
  // hold the same pairing.
  EXPECT_EQ(made.asking().get()->compareCode, phone->compareCode(*made.invite().get()));

  // A decision that names another request changes nothing: the question stays open and no end is
  // reported. Without a name, as in the next decision, it applies to whichever request is being
  // asked.
  made.decide(true, "pairing:someone-else");
  EXPECT_TRUE(made.asking().get());
  EXPECT_EQ(over, 0);
  made.decide(true, std::nullopt);
  EXPECT_FALSE(made.asking().get());
  EXPECT_EQ(over, 1);
  EXPECT_FALSE(made.invite().get());
  EXPECT_EQ(made.said().get(), "Pat's iPhone can now answer your agents.");
  auto reply = phone->pairReply();
  ASSERT_TRUE(reply && std::holds_alternative<PairOK>(reply->body));
  // The phone has its reply before the device list and the callback catch up, so both are waited
  // for.
  ASSERT_TRUE(until([&] { return made.devices().get().size() == 1 && !paired.empty(); }));
  EXPECT_EQ(paired, std::vector<std::string>{"Pat's iPhone"});
  EXPECT_FALSE(made.isFull());

  bool removed = false;
  // The completion runs for an unknown id too. With no name to show, the message says "That
  // iPhone".
  made.remove("no-such-phone", [&] { removed = true; });
  ASSERT_TRUE(until([&] { return removed; }));
  EXPECT_EQ(made.said().get(), "Couldn't remove That iPhone: That iPhone isn't paired.");
  removed = false;
  made.remove(made.devices().get()[0].id, [&] { removed = true; });
  ASSERT_TRUE(until([&] { return removed && made.devices().get().empty(); }))
      << "removed: " << removed << ", phones listed: " << made.devices().get().size();
  EXPECT_EQ(made.said().get(),
            "Removed Pat's iPhone. The room and the Mac's key were changed; your other iPhones follow on their own.");
}

// Forgotten, the room is closed on the relay and its state deleted: the
// paired phone is gone, and the link is ready again with a new room.
TEST_F(PhoneLinkTest, AForgottenRoomIsClosedAndANewOneStarts) {
  auto& made = started(relay);
  shown(made);
  // Copied now, because the invite is cleared once the phone has been allowed.
  const std::string old = made.invite().get()->room;
  auto phone = asking(made);
  made.decide(true, std::nullopt);
  ASSERT_TRUE(phone->pairReply());
  ASSERT_TRUE(until([&] { return made.devices().get().size() == 1; }));

  bool forgotten = false;
  made.forget([&] { forgotten = true; });
  ASSERT_TRUE(until([&] { return forgotten; }));
  EXPECT_TRUE(made.devices().get().empty());
  EXPECT_FALSE(made.invite().get());
  EXPECT_EQ(made.phase().get().kind, PhoneLinkPhase::Case::ready);
  EXPECT_FALSE(rooms().contains(old));
  // The new room's id is read from an invite, so another one has to be shown.
  shown(made);
  EXPECT_NE(made.invite().get()->room, old);
}

// While pushes are held the phone is offered the question without a push;
// the first offer that no longer holds them sends it again with its push.
TEST_F(PhoneLinkTest, HeldPushesWaitForTheFirstOfferThatDoesntHoldThem) {
  auto& made = started(relay);
  auto phone = paired(made);
  // The helpers that look inside need the concrete room; the cast to a reference throws if the
  // link holds another kind.
  auto& room = dynamic_cast<MacRoom&>(*made.cloudRoom());
  InboxList list{.entries = {VornSharedTest::asking("w1", "q1")}};

  // Pairing has already moved this number on, so the wait counts two more from here instead of
  // expecting fixed values.
  auto before = savedSeq();
  made.offer(list, true);
  ASSERT_TRUE(until([&] { return savedSeq() >= before + 2; }));  // the question, then the status
  EXPECT_TRUE(MacRoomPeer::holdingPushes(room));
  // Means something only because the wait above showed that the question had been sent.
  EXPECT_TRUE(pushes().empty());

  made.holdPushes(false);
  ASSERT_TRUE(until([&] { return !MacRoomPeer::holdingPushes(room); }));
  EXPECT_TRUE(pushes().empty());  // told alone, the room sends nothing
  made.holdPushes(true);
  ASSERT_TRUE(until([&] { return MacRoomPeer::holdingPushes(room); }));

  // The list is the same one, so question q1 goes out a second time, now with its push.
  made.offer(list, false);
  ASSERT_TRUE(until([&] { return pushes().size() == 1; }));
  EXPECT_EQ(pushes()[0]["device_id"], made.devices().get()[0].id);
  // The phone joins only now, so both offers have been waiting in the room: first the one without
  // a push, then the one with it.
  ASSERT_TRUE(phone->join());
  VornSharedTest::PhoneInbox inbox(*phone);
  for (int sent = 0; sent < 2; ++sent) {
    auto question = inbox.take<QuestionOffer>();
    ASSERT_TRUE(question) << sent;
    EXPECT_EQ(question->questionId, "q1");
  }
}

// The room's facts come from the room: its id and key as the invite holds
// them, and full once the third phone is paired.
TEST_F(PhoneLinkTest, TheRoomsFactsAreItsIdItsKeyAndWhetherItIsFull) {
  auto& made = started(relay);
  std::vector<std::unique_ptr<VornSharedTest::ScriptedPhone>> phones;
  for (const char* name : {"First", "Second", "Third"}) {
    // Checked with 0, 1 and 2 phones paired; the check after the loop is the one with 3.
    EXPECT_FALSE(made.isFull()) << name;
    shown(made);
    // A copy, since allowing the phone clears the invite and the facts are compared with it
    // afterwards.
    auto invite = *made.invite().get();
    phones.push_back(asking(made, name));
    made.decide(true, std::nullopt);
    ASSERT_TRUE(phones.back()->pairReply()) << name;
    ASSERT_TRUE(until([&] { return made.devices().get().size() == phones.size(); })) << name;
    ASSERT_TRUE(made.roomFacts().get());
    EXPECT_EQ(made.roomFacts().get()->room, invite.room);
    // The facts hold the key as base64 text, the invite as raw bytes, so one side is encoded for
    // the comparison.
    EXPECT_EQ(made.roomFacts().get()->macKey, base64::encode(invite.macKey));
  }
  EXPECT_TRUE(made.isFull());
}

TEST_F(PhoneLinkTest, OneRequestAtATimeAndNoAnswerIsANo) {
  auto& made = started(relay);
  shown(made);
  auto first = asking(made, "First");
  // Copied so that the later comparison shows the first request was left in place, not swapped for
  // the second.
  auto request = *made.asking().get();
  int over = 0;
  made.onAskOver = [&] { ++over; };

  // A second request while one is asked is refused at once.
  auto second = std::make_unique<VornSharedTest::ScriptedPhone>(relay, "Second");
  second->askToPair(*made.invite().get());
  auto refused = second->pairReply();
  ASSERT_TRUE(refused && std::holds_alternative<PairRefused>(refused->body));
  // Lets anything the second request may have queued run, so that the comparison after it would
  // notice a change.
  main.drain();
  EXPECT_EQ(made.asking().get(), request);

  // Moves the fake clock by the whole time allowed for an answer. The outcome is that of a
  // refusal: the same kind of reply to the phone, and one report that the asking is over.
  clock->advance(made.askFor);
  ASSERT_TRUE(until([&] { return !made.asking().get(); }));
  EXPECT_EQ(made.said().get(), "First wasn't allowed.");
  EXPECT_EQ(over, 1);
  auto no = first->pairReply();
  ASSERT_TRUE(no && std::holds_alternative<PairRefused>(no->body));
}

TEST_F(PhoneLinkTest, WithTheRelayGoneNoPairingCodeIsShown) {
  auto& made = started(relay);
  shown(made);  // the room is on the relay
  standin.reset();
  // Once the room finds its socket closed, no code comes, and what stopped it is said.
  auto codeShown = [&] {
    bool done = false;
    made.showInvite([&] { done = true; });
    EXPECT_TRUE(until([&] { return done; }));
    return made.invite().get().has_value();
  };
  ASSERT_TRUE(until([&] { return !codeShown(); }));
  EXPECT_EQ(made.said().get(),
            "Couldn't reach the relay at " + relay + ": the link to it is lost, and the room tries again by itself");
}

TEST_F(PhoneLinkTest, ARoomTheRelayRefusesFails) {
  {
    auto& made = started(relay);
    shown(made);
    auto phone = asking(made);
    made.decide(true, std::nullopt);
    ASSERT_TRUE(phone->pairReply());
    ASSERT_TRUE(until([&] { return made.devices().get().size() == 1; }));
  }
  // Called by hand to stop the first link before its saved state is edited. The list is then
  // emptied, so the later automatic call meets only the second link.
  TearDown();
  links.clear();
  // The saved room's owner secret no longer opens it: the relay says 4401.
  auto state = MacRoomState::load(store);
  ASSERT_TRUE(state && *state);
  // Changes the owner secret and nothing else: the room keeps its id, which the relay still knows.
  auto changed = **state;
  changed.ownerSecret = std::string(64, 'f');
  ASSERT_TRUE(changed.save(store));
  // The start completes even when the relay refuses the room; the failure shows in the phase, not
  // in a missing callback.
  auto& again = started(relay);
  EXPECT_EQ(again.phase().get().kind, PhoneLinkPhase::Case::failed);
  EXPECT_TRUE(again.phase().get().message.starts_with("Couldn't reach the relay at " + relay + ": "))
      << again.phase().get().message;
  EXPECT_FALSE(again.connected().get());
}

TEST(PhoneLinkWords, LinesAndNotices) {
  PhoneAnswerLog withAgent{1, "Pat's iPhone", {"q1", RelayStatus::Outcome::Result::sent, "Sent: Yes"}, "w1"};
  EXPECT_EQ(PhoneLink::line(withAgent), "Pat's iPhone, to w1: Sent: Yes");
  // The copy differs only in having no agent, which drops the ", to w1" part and leaves the rest
  // of the line alone.
  auto without = withAgent;
  without.agent.reset();
  EXPECT_EQ(PhoneLink::line(without), "Pat's iPhone: Sent: Yes");
  auto words = PhoneLink::pairedWords("Pat's iPhone");
  EXPECT_EQ(words.title, "A new iPhone was paired with this Mac");
  EXPECT_EQ(
      words.body,
      "Pat's iPhone can now see and answer your agents. If this wasn't you, remove it in Vorn’s Settings › iPhone.");
}
