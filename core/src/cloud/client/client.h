// The Mac's member of its cloud machine's relay room: the one client of the
// process, its picture of the cloud machine, the outbox of relay frames
// and the calls waiting for their results. Its loop (`run`, a thread of its
// own for the life of the service) keeps the control service's machine
// record fresh, pairs the Mac from the invitation in that record while
// there is no machine link, and otherwise keeps the room's socket open:
// it writes what others queued, says "here" while the person looks, and
// records what the cloud machine sends. Calls (`call`) seal a room method
// for the cloud machine and wait for its result, waking the machine first
// when it is not in the room.
//
//   auto& client = cloud::client::client();          // made on first use, loop started
//   auto tasks = client.call("task.list", {});        // blocks: up to 90 s + 30 s
//   auto inbox = client.known.lock()->inbox;
//
// Only envelopes from the cloud machine ("mac") of the link's room to this
// Mac's device id, with a `seq` above the last one taken (kept in the
// vault), are taken; anything else is dropped without a word. Every `seq`
// this Mac seals is above the one before, across threads: "seal lock"
// covers taking the number, saving the vault, sealing and queueing.
//
// Locks: "known lock", "outbox lock", "waiting lock" and "live socket
// lock" are each taken alone, never two at once; "seal lock" may take
// "outbox lock" or "live socket lock" inside it. No lock is held while a
// call waits or while the network is asked. The socket belongs to the
// loop's thread; others only wake its wait, under "live socket lock", so
// that what they queue leaves at once.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock/clock.h"
#include "cloud/control/control.h"
#include "cloud/relay/relay.h"
#include "cloud/room/room.h"
#include "cloud/seal/seal.h"
#include "cloud/store/vault.h"
#include "sync/sync.h"

namespace cloud::client {

using room::CallError;
using room::CallResult;
using Json = nlohmann::json;

// The client's picture of the cloud machine, under "known lock".
struct Known {
  std::vector<Json> projects;
  std::vector<Json> transfers;  // at most one per `transfer_id`
  std::vector<Json> backs;      // at most one per `request_id`
  std::vector<Json> moved;
  std::optional<clocks::Steady> looked_at;
  Json machine;  // the control service's record
  Json hours;
  Json host;
  std::optional<Json> inbox;
  // When each entry of `inbox` last changed, by target: the mirrored
  // inbox leaves out how long each has waited, which the Mac counts itself.
  std::map<std::string, clocks::Steady> inbox_since;
  std::optional<Json> sign_in;
  std::optional<Json> tasks;
  std::set<std::string> started_backs;
  bool unreachable = false;  // the last fetch of the machine record failed
  bool connected = false;    // the room's socket is open
  bool host_here = false;    // the cloud machine is in the room
  // Why the last pairing attempt ended without a link; none after one
  // that paired, or before any.
  std::optional<std::string> pairing_problem;
};

// What a frame from the room asks of the loop.
struct Revoke {};
using Relayed = std::variant<std::monostate, Revoke, store::MachineLink>;

// One result handed from the loop's thread to a waiting call.
class Pending {
 public:
  void give(CallResult result);
  // The result once given, else none when `limit` passed.
  std::optional<CallResult> take(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  std::optional<CallResult> result_;
};

struct Options {
  clocks::Clock* clock = &clocks::real();
  // The Mac's control client; by default from the AI service's address
  // and bearer credential.
  std::function<std::expected<control::Control, CallError>()> control;
};

class Client {
 public:
  explicit Client(std::unique_ptr<store::VaultStore> store, Options options = {});

  // The loop; returns only once `stop` was called.
  void run();
  void stop();

  // Queues a relay frame while the socket is open; false (the frame
  // dropped) otherwise.
  bool op(Json frame);
  // Waits until the outbox is empty or `limit` passed.
  void flush(std::chrono::milliseconds limit);

  // The stored vault, or a fresh one saved; the keychain's failure when it
  // can't be read or the fresh one can't be saved.
  std::expected<store::Vault, std::string> vault();
  // Removes the machine link and forgets what the machine told (its
  // projects, agents, devices, inbox and tasks); the key pair stays. The
  // loop leaves the machine's room.
  void forget_machine();
  std::expected<control::Control, CallError> control();
  void looking();
  clocks::Steady now() const { return options_.clock->now(); }
  void refresh();
  std::vector<Json> recent_aways();
  std::vector<Json> take_unstarted_backs();

  Relayed on_relay(const Json& frame);
  void on_event(std::string_view kind, const Json& data);

  // A room method on the cloud machine.
  CallResult call(std::string_view method, Json params);
  // One message from this Mac to its cloud machine, its `seq` taken and
  // saved in the vault.
  std::expected<seal::Envelope, CallError> seal_for(const store::MachineLink& link, std::string_view type,
                                                    const Json& body);

  // One pairing attempt from the machine record's `pairing` object; the
  // failure's text when it ends early.
  std::optional<std::string> pair(const Json& pairing);

  locks::Named<Known> known{"known lock"};
  locks::Named<std::vector<Json>> outbox{"outbox lock"};
  locks::Named<std::map<std::string, std::shared_ptr<Pending>, std::less<>>> waiting{"waiting lock"};
  std::atomic<uint64_t> hellos{0};
  // Where the loop hands a "to_mac" transfer that waits for the Mac and a
  // phone's bring-back request not started yet; unset, they stay put.
  using Hand = void (*)(const Json&);
  std::atomic<Hand> collect{nullptr};
  std::atomic<Hand> bring_back{nullptr};

 private:
  // `vault` with "seal lock" held.
  std::expected<store::Vault, std::string> stored();
  std::expected<seal::Envelope, CallError> seal_locked(const store::MachineLink& link, std::string_view type,
                                                       const Json& body);
  std::optional<CallError> send_sealed(std::string_view type, const Json& body);
  // In the machine's room until the socket fails, the link changes or the
  // machine is forgotten (`forgets_` past `forgets`).
  void connected_phase(const store::MachineLink& link, uint64_t forgets);
  void forget_host();
  // Queues a frame for the loop to write and wakes its wait.
  void queue(Json frame);
  void refresh_when_due();
  void rest(std::chrono::milliseconds span);
  Relayed on_deliver(const Json& frame);
  // The events that only replace or add to the known state.
  void on_state(std::string_view kind, const Json& data);
  // A "transfer" event merged into its record; the event as merged.
  Json on_transfer(const Json& data);

  std::unique_ptr<store::VaultStore> store_;
  Options options_;
  std::mutex seal_;  // "seal lock": the vault's every load-change-save
  std::optional<clocks::Steady> refreshed_;
  // The ids of the last envelopes taken, oldest first; the loop's alone.
  std::deque<std::string> taken_;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> forgets_{0};  // one more at each `forget_machine`
  // The loop's open socket, or none.
  locks::Named<relay::Socket*> live_{"live socket lock", nullptr};
};

// The process's one client, made on first use from `store::vault_store()`
// with its loop started on a thread of its own.
Client& client();

// The pairing link's parameter `name`, from "vorn-pair:v1?a=1&b=2".
std::optional<std::string> field(std::string_view link, std::string_view name);
// The link's relay address, or "The invitation has no relay.".
std::expected<std::string, std::string> relay_of(std::string_view link);
// The sealed invitation of a machine record's `pairing`, opened with the
// vault's key pair: the pairing link, or why it doesn't open.
std::expected<std::string, std::string> invite_text(const store::Vault& vault, const Json& pairing);
// The computer's name ("Mac" when it can't be read).
std::string mac_name();

}  // namespace cloud::client
