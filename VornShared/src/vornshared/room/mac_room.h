// The Mac's member of the relay room its paired phones share: it keeps the
// room and its phones in the secret store (room/mac_room_state.h), opens
// the room on the relay and listens to its socket, pairs the phones the
// person allows, seals every message for one phone alone, moves the whole
// room when a phone is dropped (removed, or unseen for 30 days) and hands
// the phones a cloud machine.
//
//   auto room = MacRoom::make(store, relay, "Studio Mac", core, RelayClock::now, ask);
//   if (auto started = (*room)->start(); !started) ...   // the relay's failure
//   auto invite = (*room)->invite();                     // shown as a QR code
//   while ((*room)->changes().wait(1s)) show((*room)->devices());
//
// Thread rule: the room's state lives on its own serial queue; every public
// operation runs there and blocks its caller until done (any thread but the
// queue's own; `allow` runs on a thread of its own and may call the room).
// Only the person's decision on a pairing and the wait before reopening a
// lost room run off the queue; relay calls are bounded and run on it.
#pragma once

#include "base/clock/clock.h"
#include "vornshared/keychain/keychain_store.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/talk.h"
#include "vornshared/models/task.h"
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/relay_link.h"
#include "vornshared/relay/relay_message.h"
#include "vornshared/room/cloud_phone_room.h"
#include "vornshared/room/mac_room_error.h"
#include "vornshared/room/mac_room_state.h"
#include "vornshared/room/pair_intake.h"
#include "vornshared/room/phone_answering.h"
#include "vornshared/runtime/serial_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace VornShared {

// What the person is asked about a phone that wants to pair.
struct PairingAsk {
  std::string id;           // the requester's relay address ("pairing:…")
  std::string deviceName;   // as shown (PairIntake::shownName)
  std::string compareCode;  // the six digits the phone shows too
  bool operator==(const PairingAsk&) const = default;
};

// The room's change signal: it holds at most one pending signal.
class RoomChanges {
 public:
  void signal();
  // True when a signal came within `wait` (and takes it).
  bool wait(std::chrono::milliseconds wait);

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  bool pending_ = false;
};

// Whether a phone's pick fits an offer, and whether its answer must then be signed.
struct PickCheck {
  struct take {
    bool signed_ = false;
    bool operator==(const take&) const = default;
  };
  struct refuse {
    RelayStatus::Outcome::Result result = RelayStatus::Outcome::Result::refused;
    std::string message;
    bool operator==(const refuse&) const = default;
  };
  std::variant<take, refuse> value;
  bool operator==(const PickCheck&) const = default;
};

struct MacRoomOptions {
  std::optional<std::filesystem::path> trust;  // certificates for the relay instead of the system's (stand-ins)
  clocks::Clock* waits = &clocks::real();      // the wait before reopening and the links' pings
};

class MacRoom final : public CloudPhoneRoom {
 public:
  using Device = MacRoomDevice;
  using Retired = MacRoomRetired;
  using State = MacRoomState;
  using Allow = std::function<bool(const PairingAsk&)>;

  // One paired phone as the app's cloud side sees it; keys in standard base64.
  struct PhoneKeys {
    std::string deviceId;
    std::string deviceName;
    std::string hpkeKey;
    std::string signingKey;
    bool operator==(const PhoneKeys&) const = default;
  };

  using Options = MacRoomOptions;

  // One answer carried out: a phone sending it again gets its first outcome.
  struct AnswerKey {
    std::string question;
    std::string device;
    PhonePick pick;
    bool operator<(const AnswerKey& other) const;
  };

  static constexpr std::string_view account = State::account;
  static constexpr std::size_t maxDevices = 3;
  static constexpr std::int64_t inviteLife = 300;
  static constexpr std::int64_t unseenLimit = 2'592'000;
  static constexpr std::int64_t retiredFor = 86'400;
  static constexpr std::int64_t undoWindow = 86'400;
  static constexpr std::int64_t answerWindow = 3'600;
  static constexpr std::int64_t answerHold = 15;
  static constexpr std::int64_t phoneWaits = 20;
  static constexpr std::int64_t activityEvery = 20;
  static constexpr std::size_t recapsKept = 10;
  static constexpr std::size_t recapChanges = 40;
  // After a lost socket the room waits this long before reopening, doubling up to the last.
  static constexpr std::chrono::seconds firstRetry{3};
  static constexpr std::chrono::seconds lastRetry{300};

  // Reads the saved room, or makes and saves a new one; fails when the
  // store can't be read, the saved room doesn't decode (it is left as it
  // is) or a new room can't be saved. No contact with the relay.
  static std::expected<std::unique_ptr<MacRoom>, SecretJSONError> make(SecretStore& store, std::string relay,
                                                                       std::string macName, PhoneAnswering& core,
                                                                       RelayClock::Source clock, Allow allow,
                                                                       Options options = {});
  // Stops the room and waits for its loops and for a pairing the person
  // is still deciding; sends nothing.
  ~MacRoom() override;
  MacRoom(const MacRoom&) = delete;
  MacRoom& operator=(const MacRoom&) = delete;

  // Opens the room on the relay and joins it, then drops the phones unseen
  // for 30 days and reaches the retired rooms. Only the opening can fail.
  std::expected<void, RelayLinkError> start();
  void stop();
  // Every 6 hours: drops unseen phones, closes retired rooms that are done.
  void housekeeping();
  // Closes the saved rooms on the relay and deletes the saved state; no room object needed.
  static void forget(SecretStore& store, const std::string& relay, const Options& options = {});

  // Whether the room holds its socket to the relay now: not before it
  // starts, nor from a lost socket until it is reopened.
  bool linked();
  std::string room();
  hpke::Key macPublicKey();
  // Ordered by pairing time, oldest first.
  std::vector<Device> devices();
  bool isFull();
  // The phones paired during this run.
  std::vector<Device> paired();
  RoomChanges& changes() { return changes_; }

  // Fails with `full` while 3 phones are paired; replaces any open invite.
  std::expected<PairingInvite, MacRoomError> invite();
  void cancelInvite();

  // Drops the phone and moves the room (new id, secret and key).
  std::expected<void, MacRoomFailure> remove(std::string_view deviceId, std::string_view reason);

  // In saved order.
  std::vector<PhoneKeys> phoneKeys();
  std::expected<void, MacRoomFailure> offerHost(const HostOffer& offer, std::string_view toDevice);
  // No device: every paired phone; a failed send passes to the next.
  void hostRemoved(std::string_view room, const std::optional<std::string>& toDevice = std::nullopt);

  // The inbox for the phones: each new or changed question goes to every
  // phone (new ones with a push notice unless pushes are held), then the
  // status; a status that only the activity texts changed goes out at most
  // every `activityEvery` seconds.
  void offer(const std::vector<Entry>& entries, const std::vector<TalkMessage>& requests, bool holdPushes);
  void holdPushes(bool hold);
  // The last `recapsKept` finished tasks; each new or changed one goes to every phone.
  void offer(const std::vector<TaskRecap>& tasks);
  // The answers that came from phones, oldest first.
  std::vector<PhoneAnswerLog> log();
  // One envelope from a paired phone: checked, carried out at most once
  // through the core, its outcome sent to that phone alone. Never on the
  // room's queue: it waits for the core.
  void takeMessage(const Envelope& envelope, const Device& device);

  // The offers as built; they read nothing but their arguments.
  static QuestionOffer offer(const Entry& entry, const Question& question, std::int64_t now);
  static QuestionOffer offer(const TalkMessage& request, std::int64_t now);
  // The offer with what the entry says now; none when nothing changed.
  static std::optional<QuestionOffer> offer(const QuestionOffer& offer, const Entry& saying);
  static std::vector<RelayStatus::AgentLine> agentLines(const std::vector<Entry>& entries);
  static bool mayStop(const Entry& entry);
  static QuestionOffer undoOffer(const TaskRecap& recap, const TaskFacts& facts, std::int64_t now);
  static QuestionOffer retryOffer(const TaskRecap& recap, std::int64_t now);

  // The one copy of the rules by which a pick fits an offer; the phone's
  // question cards ask them too. Any thread.
  static PickCheck check(const PhonePick& pick, const QuestionOffer& offer);
  static bool needsSignature(const QuestionOffer& offer, const QuestionOffer::Option& option);
  // None when the pick can't be taken at all.
  static std::optional<bool> needsSignature(const QuestionOffer& offer, const PhonePick& pick);

  std::vector<CloudRoomPhone> phones() override;
  std::expected<void, MacRoomFailure> offer(const HostOffer& offer, std::string_view deviceId) override;
  void removed(std::string_view room) override;

 private:
  friend struct MacRoomPeer;  // the tests' way to the room's own senders

  struct Invite {
    std::string code;
    std::int64_t until = 0;
    int wrongTries = 0;
  };
  // A pairing request that passed its checks, waiting for the person.
  struct Asked {
    std::string from;
    PairIntake intake;
    std::shared_ptr<RelayLink> link;  // the one it came on
  };
  // The room's threads, joined when they are done or when the room goes.
  class Tasks {
   public:
    void start(std::function<void()> work);
    void joinAll();

   private:
    struct Task {
      std::thread thread;
      std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex lock_;
    std::list<Task> tasks_;
  };
  enum class Next { goOn, end, reopen };
  struct Offered {
    std::string target;  // what the core operations of an answer are addressed to
    QuestionOffer offer;
  };
  struct Recap {
    TaskRecap from;
    TaskOffer offer;
  };
  // An answer that passed its checks, to be carried out off the queue.
  struct Carry;
  using Outcome = RelayStatus::Outcome;
  using Refusal = std::expected<void, CoreRefusal>;

  MacRoom(SecretStore& store, State state, std::string relay, std::string macName, PhoneAnswering& core,
          RelayClock::Source clock, Allow allow, Options options);

  // One message of a send: its body, the phone it is sealed for, and the push notice beside it.
  struct Outgoing {
    RelayMessage::Body body;
    Device device;
    std::optional<PushNotice> push;
  };

  // Everything below runs on the queue, but the loops' own threads.
  std::expected<void, KeyStoreError> save();
  // The first of `count` new numbers, all saved at once; `meanwhile`, given
  // that first number, runs while the save is under way, and the numbers
  // count as taken only once the save is through.
  std::expected<std::uint64_t, KeyStoreError> takeNumbers(
      std::uint64_t count = 1, const std::function<void(std::uint64_t first)>& meanwhile = {});
  std::shared_ptr<RelayLink> makeLink(const std::string& room) const;
  const Device* device(std::string_view id) const;
  // One message to one paired phone: it takes the room's next number, saved
  // before anything is sent (a failed save fails the send with nothing
  // sent), and is sealed for that phone alone, with the push notice if any.
  std::expected<void, MacRoomFailure> sendNow(const RelayMessage::Body& body, const Device& device,
                                              const std::optional<PushNotice>& push);
  // Numbers the messages in order with one save, seals each meanwhile, and
  // sends each once the save is through; the first failure is the result,
  // after every message was tried.
  std::expected<void, MacRoomFailure> sendNow(const std::vector<Outgoing>& messages);
  // A message sealed for its phone, with its push notice sealed beside it.
  struct Sealed {
    Envelope envelope;
    std::optional<PushRequest> push;
  };
  std::expected<Sealed, MacRoomFailure> sealedFor(std::uint64_t seq, const Outgoing& message) const;
  std::expected<void, RelayLinkError> openRoom();
  void stopNow();
  void upkeep();

  void listen(std::shared_ptr<RelayLink> link);
  Next handle(const RelayEvent& event, const std::shared_ptr<RelayLink>& link, std::optional<Device>& from);
  // What the room offers now, again to one phone; false when a send failed.
  bool catchUp(std::string_view deviceId);

  std::vector<QuestionOffer> offerStops(const std::vector<Entry>& entries, std::int64_t now);
  void noteSince(const std::vector<Entry>& entries, std::int64_t now);
  RelayStatus statusOf(const std::vector<Entry>& entries, std::vector<QuestionOffer> stops) const;
  std::vector<std::string> taskIds() const;
  void sendStatus(RelayStatus status);
  void sendToAll(const RelayMessage::Body& body);

  // Checks an envelope on the queue: what is left to carry out off it, or none when it was handled.
  std::optional<std::variant<Carry, DiffRequest>> intake(const Envelope& envelope, const Device& sender);
  // Off the queue: the success label, or the core's refusal.
  std::expected<std::string, CoreRefusal> carry(const Carry& carried);
  Refusal applyTicks(const Carry& carried);
  void finish(const Carry& carried, const std::expected<std::string, CoreRefusal>& done);
  void noteSeq(std::uint64_t seq, std::string_view deviceId);
  void sendOutcome(const Device& device, const Outcome& outcome);

  // Off the queue: each waits for the core between its steps on the queue.
  void offerTask(const TaskRecap& recap, std::optional<TaskOffer::Undone> undone);
  Refusal undoTask(std::string_view questionId, std::string_view taskId);
  Refusal retryTask(std::string_view taskId);
  void takeDiffRequest(const DiffRequest& request, const Device& device);
  void reopen();
  void waitOnClock(std::chrono::seconds wait);

  void takePairRequest(const Envelope& envelope, const std::shared_ptr<RelayLink>& link);
  void refuse(PairRefused::Reason reason, const Asked& asked);
  void finishPairing(bool allowed, Asked asked);
  std::expected<void, MacRoomFailure> sendPairReply(const RelayMessage::Body& body, std::string_view to,
                                                    const hpke::Key& phoneKey, RelayLink& link);

  void noteSeen(const std::map<std::string, std::int64_t>& seen);
  void retireUnseen();
  std::expected<void, MacRoomFailure> dropDevices(const std::vector<std::string>& ids, std::string_view reason);
  void closeRetired();
  void reachRetired();
  void listenRetired(std::shared_ptr<RelayLink> link, std::string room);
  void sendRekey(std::string_view deviceId, std::string_view room);
  void stopWaiting(std::string_view deviceId);

  SecretStore& store_;
  State state_;
  hpke::Key publicKey_{};
  std::string relay_;
  std::string relayHost_;
  std::string macName_;
  PhoneAnswering& core_;  // called off the queue only
  RelayClock::Source clock_;
  Allow allow_;
  Options options_;
  RoomChanges changes_;
  std::vector<Device> paired_;
  std::shared_ptr<RelayLink> link_;
  std::map<std::string, std::shared_ptr<RelayLink>> retiredLinks_;
  bool stopped_ = false;
  std::optional<Invite> otc_;
  std::set<std::string> used_;
  // What the phones are offered; in memory only.
  std::map<std::string, Offered> offers_;
  std::map<std::string, QuestionOffer> stopOffers_;
  std::map<AnswerKey, Outcome> answered_;
  std::set<std::string> acted_;
  std::set<std::string> applying_;
  bool holdingPushes_ = false;
  std::set<std::string> pushesHeld_;
  std::map<std::string, std::pair<std::string, std::int64_t>> since_;
  std::map<std::string, std::string> kinds_;
  std::map<std::string, std::string> titles_;
  std::optional<RelayStatus> lastStatus_;
  std::int64_t lastStatusAt_ = 0;
  std::map<std::string, Recap> recaps_;
  std::map<std::string, TaskOffer::Undone> undoneTasks_;
  std::map<std::string, std::map<std::string, std::string>> paths_;
  std::vector<PhoneAnswerLog> log_;
  std::atomic<bool> closing_{false};  // the room is going: loops end, pairings under way are dropped
  Tasks tasks_;
  // Where a send's save runs while its messages are sealed.
  std::unique_ptr<SerialQueue> saves_ = std::make_unique<SerialQueue>("dev.vorn.room.saves");
  std::unique_ptr<SerialQueue> queue_;
};

}  // namespace VornShared
