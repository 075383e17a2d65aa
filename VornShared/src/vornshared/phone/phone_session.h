// The phone's member of a room: what it keeps in its secret store (its
// pairing, the key of a pairing under way, its signing key), how it pairs
// with a Mac, holds the room's socket, takes what the Mac sends, answers
// and asks for diffs, and how its notification side opens a sealed push
// notice with that pairing alone.
//
//   auto session = PhoneSession::make({.store = store, .deviceName = "Ana's iPhone", .hold = 60, .waits = 20});
//   if (auto paired = (*session)->pair(invite, std::nullopt, 120); !paired) show(describe(paired.error()));
//   (*session)->connect();
//   while ((*session)->changes().wait(1s)) show((*session)->questions());
//   auto delivery = (*session)->answerAndWait(questionId, PhonePick::option(1));
//
// Thread rule: the session's state lives on its own serial queue. Every
// public operation may be called from any thread but the queue's; it runs
// its steps there and blocks its caller while it waits (for the relay, a
// reply, the signer or a change), letting other operations run meanwhile.
// One thread of its own takes the room's events and reconnects.
#pragma once

#include "base/clock/clock.h"
#include "vornshared/phone/move_notice.h"
#include "vornshared/phone/phone_failure.h"
#include "vornshared/relay/cloud_wire.h"
#include "vornshared/relay/question_offer.h"
#include "vornshared/relay/relay_link.h"
#include "vornshared/relay/task_offer.h"
#include "vornshared/room/mac_room.h"
#include "vornshared/runtime/serial_queue.h"

#include "common/hpke.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/keychain/keychain_store.h"
#include "vornshared/relay/push_notice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace VornShared {

class PhoneSession {
 public:
  // The phone app's stores: its Mac's, and a second session's that holds a
  // cloud machine's pairing. The library never opens them by name.
  static constexpr std::string_view keychainService = "dev.vorn.phone";
  static constexpr std::string_view cloudKeychainService = "dev.vorn.phone.cloud";
  static constexpr std::string_view account = "pairing";
  static constexpr std::string_view pairingKeyAccount = "pairing-key";
  static constexpr std::string_view signingKeyAccount = "signing-key";

  // The saved pairing, in the relay's JSON form, keys as 32 raw bytes in
  // standard base64.
  struct State {
    std::string room;
    hpke::Key macKey{};  // the peer's X25519 public key
    std::optional<std::string> macName;
    std::string deviceId;
    std::string token;         // presented to the relay on connecting
    std::string relay;         // the relay's base URL
    hpke::Key key{};           // the phone's X25519 private key for this room
    std::uint64_t seq = 0;     // the last the phone sent
    std::uint64_t macSeq = 0;  // the highest accepted from the peer

    std::string json() const;
    static std::expected<State, DecodeError> read(std::string_view json);
    // None when the store has no pairing; bytes that don't read fail with the decoder's error.
    static std::expected<std::optional<State>, SecretJSONError> load(SecretStore& store);
    std::expected<void, KeyStoreError> save(SecretStore& store) const;
    bool operator==(const State&) const = default;
  };

  // The new key of a pairing under way, kept under "pairing-key" while it
  // lasts; the item goes with the guard, whichever way the pairing ends.
  class PairingKey {
   public:
    static std::expected<PairingKey, KeyStoreError> keep(SecretStore& store, const hpke::Key& key);
    PairingKey(PairingKey&& other) noexcept : store_(other.store_) { other.store_ = nullptr; }
    PairingKey& operator=(PairingKey&&) = delete;
    ~PairingKey();

   private:
    explicit PairingKey(SecretStore& store) : store_(&store) {}
    SecretStore* store_;
  };

  struct Delivery {
    std::optional<RelayStatus::Outcome> outcome;  // none: no acknowledgement came in time
    bool acknowledged() const { return outcome.has_value(); }
    bool operator==(const Delivery&) const = default;
  };

  struct Setup {
    SecretStore& store;
    std::string deviceName;
    RelayClock::Source clock = RelayClock::now;  // whole seconds for stamps and expiries
    SecretStore* signerStore = nullptr;          // signs from there, never deleting the key
    std::int64_t hold = 0;                       // every envelope's time to live, seconds
    std::int64_t waits = 0;                      // how long a wait lasts when none is given, seconds
    clocks::Clock* waitClock = nullptr;          // deadlines and sleeps; the boot clock when none
    std::optional<std::filesystem::path> trust;  // certificates for the relay instead of the system's
    // Asks the person before each signature (the Face ID stand-in); none signs at once.
    ConfirmingSigner::Confirm confirm;
    // The store of a session that signs with this one's key (the cloud
    // machine's): while it holds a pairing, the key is never deleted here.
    SecretStore* keyUser = nullptr;
  };
  using MakeError = std::variant<SecretJSONError, AnswerSigners::Error>;
  template <class T = void>
  using Result = std::expected<T, PhoneError>;

  // Loads the saved pairing and, when paired, its signer; a store that
  // can't be read or an item that doesn't decode makes no session.
  static std::expected<std::unique_ptr<PhoneSession>, MakeError> make(Setup setup);
  // Stops the room's socket and its thread; sends nothing.
  ~PhoneSession();
  PhoneSession(const PhoneSession&) = delete;
  PhoneSession& operator=(const PhoneSession&) = delete;

  // What the phone shows, read afresh each call.
  std::map<std::string, QuestionOffer> questions();
  std::vector<RelayStatus::Outcome> outcomes();
  std::optional<RelayStatus> status();
  std::map<std::string, TaskOffer> recaps();
  std::map<std::string, QuestionOffer> stops();
  std::map<std::string, TaskDiff> diffs();
  std::optional<std::string> compareCode();
  bool removed();
  std::vector<HostPairing> hostPairings();
  std::set<std::string> removedHosts();
  std::optional<HostPresence> presence();
  bool isPaired();
  std::optional<std::string> deviceId();
  std::optional<std::string> macName();
  std::optional<std::string> room();
  std::optional<AnswerSignerKind> signerKind();
  bool connected();
  // Whether the relay kept what the phone sent last because the room's
  // owner wasn't connected, and nothing came from the owner since.
  bool peerAway();
  std::optional<State> state();
  const std::string& deviceName() const { return deviceName_; }
  std::int64_t hold() const { return hold_; }
  std::int64_t waits() const { return waits_; }
  // Holds the newest unread signal only.
  RoomChanges& changes() { return changes_; }

  // Pairs with the Mac of a scanned invite: `relay` replaces the invite's
  // relay address; `timeout` seconds for the person to allow the phone.
  Result<> pair(std::string_view invite, const std::optional<std::string>& relay, double timeout);
  Result<> forget();
  Result<> connect();
  void setPushToken(std::string token, PushEnvironment environment);
  void stop();
  // Returns at the next announced change or once `seconds` have passed on the session's clock.
  void waitForChange(double seconds);

  Result<std::uint64_t> answer(std::string_view questionId, const PhonePick& pick);
  // None as the wait: `waits` seconds. `sent` runs once the answer left.
  Result<Delivery> answerAndWait(std::string_view questionId, const PhonePick& pick,
                                 std::optional<double> wait = std::nullopt, const std::function<void()>& sent = {});
  // Any answer, none of the checks: signed or not as told, with `seq` or the next one.
  Result<std::uint64_t> send(std::string_view questionId, const PhonePick& pick, bool sign,
                             std::optional<std::uint64_t> seq = std::nullopt);
  // A JSON object as it is, sealed to the Mac.
  Result<> sendRaw(const Json& object);
  std::uint64_t nextSeqForTests();
  void useUndoReason(std::function<std::string(const std::string&)> reason);
  void useReasons(std::function<std::optional<std::string>(const QuestionOffer&)> reasons);
  static std::string answerReason(const QuestionOffer& offer);

  // The diff of one file of a task the Mac offered; none when it didn't come in time.
  Result<std::optional<TaskDiff>> diff(std::string_view task, std::string_view path,
                                       std::optional<double> wait = std::nullopt);
  Result<> requestDiff(std::string_view task, std::string_view path, std::optional<std::uint64_t> seq = std::nullopt);

  // A cloud machine the Mac offered, taken over by this session: it
  // signs with the first session's key and talks to that machine's room.
  std::optional<hpke::Key> phoneKey();
  Result<> adopt(const HostPairing& offer, const hpke::Key& key);
  void adopted(std::string_view room);
  void forgotHost(std::string_view room);
  Result<> wakeHost();
  Result<> here();

  // Requests to the room's owner, each acknowledged by an outcome named by its request id.
  Result<Delivery> startTask(std::string_view project, std::string_view kind, std::string_view request,
                             std::string_view reason, const std::function<void()>& sent = {});
  Result<Delivery> bringBack(std::string_view project, const std::optional<std::string>& task, std::string_view reason,
                             const std::function<void()>& sent = {});
  Result<Delivery> signIn(std::string_view kind);
  Result<Delivery> signInInput(std::string_view job, std::string_view text);
  Result<Delivery> signInCancel(std::string_view job);

  // After a lost socket the session waits this long before reconnecting, doubling up to the last.
  static constexpr std::chrono::seconds firstRetry{3};
  static constexpr std::chrono::seconds lastRetry{300};
  static constexpr double pairingTtl = 600;

  // The notice sealed in a push payload (the envelope's keys among the
  // push service's own), opened with the pairing in `store`: only one
  // addressed to this pairing's device from its peer, sealed by that
  // peer, opens. Changes nothing and never logs the payload.
  static std::optional<PushNotice> openNotice(const Json& payload, SecretStore& store);
  // The same for a cloud machine's move notice, with the store of the session that adopted it.
  static std::optional<MoveNotice> openMoveNotice(const Json& payload, SecretStore& store);

 private:
  struct Pending;  // an answer checked and numbered, to be signed off the queue
  enum class Next { goOn, end, reconnect };

  explicit PhoneSession(Setup setup, std::optional<State> state, std::shared_ptr<const AnswerSigner> signer);

  // On the queue.
  Result<> forgetNow();
  Result<> connectNow();
  void stopNow();
  Result<> sendSealedNow(std::string_view bytes);
  std::uint64_t nextSeqNow();
  Result<> paired(const PairingInvite& invite, const std::string& relay, const hpke::Key& key,
                  std::shared_ptr<const AnswerSigner> signer, const RelayMessage& reply, const PairOK& ok);
  std::optional<PhoneFailure> unpaired() const;
  std::shared_ptr<const AnswerSigner> confirming(SoftwareSigner signer) const;
  bool keyInUse();
  void dropSigningKey();
  template <class Work>
  auto onQueue(Work work) {
    return queue_->sync(std::move(work));
  }
  std::string reasonFor(std::string_view questionId) const;
  void announce();

  // Off the queue: the signature, then the message's bytes built and sent on it.
  // A request to the room's owner as far as its number: checked, named and numbered on the queue.
  struct Draft {
    State pairing;
    std::shared_ptr<const AnswerSigner> signer;
    std::string id;
    std::uint64_t seq = 0;
    std::int64_t signedAt = 0;
  };
  Result<Draft> draft(bool signs, std::optional<PhoneText::Problem> problem = std::nullopt);
  // Sent, then `sent`, then the wait for the outcome named by the request's id.
  Result<Delivery> request(const Draft& drafted, const RelayMessage::Body& body,
                           const std::function<void()>& sent = {});
  void dropWhatWasSent();
  Result<> sendAnswer(std::string_view questionId, const PhonePick& pick, bool sign, std::uint64_t seq);
  std::optional<RelayStatus::Outcome> waitForOutcome(const std::string& id, std::size_t count, double wait);

  // The room's events, on the session's own thread.
  void listen();
  Next handle(const RelayEvent& event, const std::shared_ptr<RelayLink>& link);
  Next takeEnvelope(const Envelope& envelope, const std::shared_ptr<RelayLink>& link);
  bool rekey(const Rekey& rekey, const std::shared_ptr<RelayLink>& link);
  void reconnect();
  void pause(clocks::Duration wait);

  // What the Mac's messages change.
  void takeMessage(const RelayMessage::Body& body);
  void takeRecap(const TaskOffer& recap);
  void keepTasks(const std::set<std::string>& tasks);
  void takeStops(const std::vector<QuestionOffer>& offers);

  SecretStore& store_;
  SecretStore* signerStore_;
  std::string deviceName_;
  RelayClock::Source clock_;
  std::int64_t hold_;
  std::int64_t waits_;
  clocks::Clock* waitClock_;
  std::optional<std::filesystem::path> trust_;
  ConfirmingSigner::Confirm confirm_;
  SecretStore* keyUser_;

  std::optional<State> state_;
  std::shared_ptr<const AnswerSigner> signer_;
  std::shared_ptr<RelayLink> link_;
  bool stopped_ = false;
  bool removed_ = false;
  // The last socket ended because the Mac closed the room.
  bool roomClosed_ = false;
  bool peerAway_ = false;
  std::optional<std::pair<std::string, PushEnvironment>> pushToken_;
  std::optional<std::string> lastEnvelope_;
  std::map<std::string, clocks::Steady> queuedAt_;
  std::map<std::string, QuestionOffer> questions_;
  std::vector<RelayStatus::Outcome> outcomes_;
  std::optional<RelayStatus> status_;
  std::map<std::string, TaskOffer> recaps_;
  std::map<std::string, QuestionOffer> stops_;
  std::map<std::string, TaskDiff> diffs_;
  std::vector<HostPairing> hostPairings_;
  std::set<std::string> removedHosts_;
  std::optional<HostPresence> presence_;
  std::optional<std::string> compareCode_;
  std::function<std::string(const std::string&)> undoReason_;
  std::function<std::optional<std::string>(const QuestionOffer&)> reasons_;

  RoomChanges changes_;
  // The announcements waiters wait for; held only to count and to wait.
  std::mutex announced_;
  std::condition_variable announcedSignal_;
  std::uint64_t announcements_ = 0;
  std::atomic<bool> closing_{false};
  std::unique_ptr<SerialQueue> queue_;
  std::thread loop_;
};

}  // namespace VornShared
