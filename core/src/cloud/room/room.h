// The cloud machine's member of its own relay room. Paired Macs and phones
// send it sealed envelopes; it checks and opens them, hands each inner
// message to the operation of its kind, and seals what it has to say back.
// It never touches the network: every operation returns the `Out` values
// the host's driver puts on the room socket, in order. It pairs Macs by a
// one-time invitation, takes the phones a Mac adds, answers the Macs'
// calls from its method table through the host's `Core`, offers waiting
// questions to every device, checks their answers and moves to a new room
// when a device is removed.
//
// Thread rule: one owner, the driver's loop thread; no locks. The `Core`
// handle is shared with the rest of the host, whose calls block the loop
// until they return.
//
//   cloud::room::Room room = cloud::room::Room::with_clock(*identity, relay, core, [] { return cloud::wire::now(); });
//   for (auto& op : room.rejoin_ops()) socket.send(op);
//   for (auto& out : room.on_relay(frame)) driver.send(out);
//   if (room.dirty) { room.dirty = false; room.identity.save(path); }
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "cloud/seal/seal.h"
#include "cloud/store/host.h"
#include "cloud/wire/wire.h"

namespace cloud::room {

// A failed call: a short lower-case code and a sentence for the person.
struct CallError {
  std::string code;
  std::string message;
  CallError(std::string code, std::string message) : code(std::move(code)), message(std::move(message)) {}
  bool operator==(const CallError&) const = default;
};

using CallResult = std::expected<nlohmann::json, CallError>;

// The host behind the room: every method the room passes on.
class Core {
 public:
  virtual ~Core() = default;
  virtual CallResult call(std::string_view method, nlohmann::json params) = 0;
};

// What the driver keeps current about the host; the host status shows it.
struct HostFacts {
  std::string version;
  std::vector<nlohmann::json> projects;
  std::vector<nlohmann::json> moved;
  std::optional<std::string> state;
  nlohmann::json hours;
  nlohmann::json agents;
  std::optional<nlohmann::json> sign_in;
};

// A question offered to the devices, still answerable until `expires_at`.
struct Offered {
  std::string target;
  nlohmann::json value;
  int64_t expires_at = 0;
};

// A sealed envelope for the relay op "send", with the push to go with it.
struct Send {
  seal::Envelope envelope;
  std::optional<nlohmann::json> push;
};
// A plain relay op, sent as it stands.
struct Op {
  nlohmann::json op;
};
using Out = std::variant<Send, Op>;
using Outs = std::vector<Out>;

// The room's time source: whole seconds since the Unix epoch.
using Clock = std::function<int64_t()>;

// The room method list, in order.
extern const std::vector<std::string_view> methods;

class Room {
 public:
  // Fails only when the identity's key doesn't decode ("host.json holds a
  // key made here").
  static std::expected<Room, seal::SealError> with_clock(store::HostIdentity identity, std::string relay,
                                                         std::shared_ptr<Core> core, Clock clock);

  // Intake.
  Outs on_relay(const nlohmann::json& frame);
  Outs on_envelope(const seal::Envelope& envelope);

  // Sending.
  std::optional<Out> send(const store::Device& device, std::string_view type, const nlohmann::json& body,
                          std::optional<nlohmann::json> push = std::nullopt);
  std::optional<Out> reply(std::string_view to, const seal::PublicKey& key, std::string_view type,
                           const nlohmann::json& body);
  std::optional<Out> send_event(const store::Device& device, std::string_view name, const nlohmann::json& data,
                                uint64_t ttl_s);
  Outs tell_macs(std::string_view name, const nlohmann::json& data);
  void keep(const std::string& question_id, std::string target, nlohmann::json offer);
  std::vector<nlohmann::json> rejoin_ops();
  Outs notice_phones(const nlohmann::json& notice);

  // Pairing, devices and rekey.
  std::expected<nlohmann::json, seal::SealError> invite(std::string_view mac_key, std::string_view pair_id);
  Outs pair(const seal::Envelope& envelope);
  static std::expected<std::pair<store::Device, std::string>, seal::SealError> new_device(
      const Clock& clock, std::string kind, std::string name, std::string hpke_key,
      std::optional<std::string> signing_key, std::optional<std::string> via);
  Outs rekey(std::string_view reason);

  // The method table.
  Outs call(const store::Device& mac, const nlohmann::json& message);
  static CallResult several(Core& core, const Offered& offered, std::string_view question_id,
                            const std::vector<int64_t>& wanted, int64_t key, const std::optional<std::string>& text);
  nlohmann::json devices_list() const;
  size_t phones() const;

  // Phone requests.
  Outs task_start(const store::Device& phone, const wire::Message& message);
  Outs bring_back(const store::Device& phone, const wire::Message& message);
  Outs sign_in(const store::Device& phone, const wire::Message& message);
  Outs diff(const store::Device& phone, const wire::Message& message);
  Outs tell_back(const std::optional<std::string>& device_id);
  void back_done(std::string_view project);

  // Offers and status.
  Outs offer(const nlohmann::json& inbox);
  std::optional<nlohmann::json> offered(const std::string& question_id) const;
  nlohmann::json host_status() const;
  nlohmann::json empty_status() const;
  Outs restate();

  // Answers.
  Outs answer(const store::Device& device, const wire::Message& message);
  Outs outcome(const store::Device& device, std::string_view question_id, std::string_view result,
               std::string_view label);

  store::HostIdentity identity;
  std::string relay;
  HostFacts facts;
  std::shared_ptr<Core> core;
  Clock clock;
  seal::KeyPair keys;
  std::map<std::string, Offered, std::less<>> offers;
  std::map<std::string, nlohmann::json, std::less<>> answers;
  std::map<std::string, Offered, std::less<>> kept;
  Outs queued;
  std::optional<nlohmann::json> last_status;
  std::optional<nlohmann::json> last_inbox;
  std::optional<clocks::Steady> last_inbox_at;
  // The monotonic clock of the inbox event's pace.
  clocks::Clock* ticks = &clocks::real();
  int64_t heard_at = 0;
  bool dirty = false;
  bool readd_all = false;
  bool joined = false;

 private:
  Room(store::HostIdentity identity, std::string relay, std::shared_ptr<Core> core, Clock clock, seal::KeyPair keys);
  CallResult devices_add(const store::Device& mac, const nlohmann::json& params);
  Outs devices_remove(const store::Device& mac, const std::string& call_id, const nlohmann::json& params);
  std::optional<Out> result(const store::Device& mac, const std::string& call_id, const CallResult& outcome);
  std::optional<nlohmann::json> push_notice(const store::Device& phone, const nlohmann::json& question);
  std::optional<seal::Envelope> sealed_notice(const store::Device& phone, const nlohmann::json& body);
  uint64_t next_seq();
};

// `params` with a text "project" turned into "folder" under the workspace;
// "bad_request" for a project that isn't one plain folder name.
CallResult task_params(const nlohmann::json& params, const env::Env& env = env::process());
// VORN_WORKSPACE when set to non-empty valid text, else "/workspace".
std::string workspace(const env::Env& env = env::process());
// The invitation label, a NUL and the pairing id.
std::string invite_aad(std::string_view pair_id);
// The offered form of one of a question's choices.
nlohmann::json offer_of(const nlohmann::json& choice, bool several);
// The status's lines of the agents at work or done, in entry order.
nlohmann::json agent_lines(const nlohmann::json& entries, const std::vector<nlohmann::json>& moved);
// `status` without the agents' "activity".
nlohmann::json without_activity(nlohmann::json status);
// The call result cut to fit an envelope.
nlohmann::json fitted(nlohmann::json value);
// Control characters removed, then cut at `limit` characters.
std::string device_name(std::string_view name, size_t limit = 80);
// Prints "room: " and the line on standard error when VORN_HOST_TRACE is "1".
void trace(std::string_view line, const env::Env& env = env::process());

}  // namespace cloud::room
