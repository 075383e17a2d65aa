/*
 * Carries one member's traffic with the relay over two paths. The HTTP operations all go through
 * exchange, which hands back any status for its caller to judge. The socket path starts in
 * connect, which says hello, waits for "ready" and only then starts the reader thread; from there
 * frames flow from readLoop through RelayEvent::parse into the RelayEvents queue, while sendOp
 * writes from the owner's thread. The queue has its own lock, but socket_ has none, so connect,
 * the sends and close belong to one thread. close stops the reader before it drops the socket.
 */
#include "vornshared/relay/relay_link.h"

#include "base/http/http.h"
#include "base/http/websocket.h"
#include "base/json/encode.h"
#include "base/json/read.h"
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/relay_json.h"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VornShared {
namespace {

using namespace std::chrono_literals;

constexpr auto requestLimit = 60s;
// The relay answers hello at once; this only bounds a relay that never does.
constexpr auto firstFrameLimit = 60s;
// The reader's wait on the socket; a close wakes it sooner, so the wait
// only paces the ping and costs a wake-up a second when idle.
constexpr auto readTurn = 1s;
constexpr auto closeWait = 500ms;

// The view points into base's characters, so it must not outlive the string it was made from.
std::optional<boost::urls::url_view> usableBase(std::string_view base) {
  if (!RelayAddress::usable(base)) return std::nullopt;
  return *boost::urls::parse_absolute_uri(base);
}

// A path in the base is kept, and a base with or without its final slash gives the same address.
std::string joined(std::string_view base, std::string_view path) {
  std::string out(base);
  if (!out.ends_with('/')) out += '/';
  return out + std::string(path);
}

RelayLinkError failure(RelayLinkError::Case kind, std::string detail = {}, unsigned status = 0) {
  return RelayLinkError{kind, status, std::move(detail)};
}

RelayLinkError transport(const http::Error& error) { return failure(RelayLinkError::Case::transport, error.detail); }

// A value of the wrong type counts as missing here and in the helpers below, so one odd field
// doesn't cost the whole frame.
std::string textOr(const Json& object, const char* key, std::string fallback = {}) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool flag(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A number as a signed 64-bit integer, fractions cut, out-of-range values
// held at the range's ends; 0 for anything else.
std::int64_t wholeNumber(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  constexpr auto high = std::numeric_limits<std::int64_t>::max();
  constexpr auto low = std::numeric_limits<std::int64_t>::min();
  // This test comes first because is_number_integer is true for unsigned numbers too, and reading
  // 2^63 as signed would turn it negative.
  if (it->is_number_unsigned())
    return it->get<std::uint64_t>() > static_cast<std::uint64_t>(high)
               ? high
               : static_cast<std::int64_t>(it->get<std::uint64_t>());
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (!it->is_number_float()) return 0;
  // Cuts toward zero: 12.9 gives 12 and -12.9 gives -12.
  double value = std::trunc(it->get<double>());
  // NaN compares false with both bounds below and would reach the cast.
  if (std::isnan(value)) return 0;
  // As a double this literal is 2^63, the first value that no longer fits, so equality must be
  // held back too; casting it would be undefined.
  if (value >= 9223372036854775807.0) return high;
  if (value <= -9223372036854775808.0) return low;
  return static_cast<std::int64_t>(value);
}

}  // namespace

// None tells the read loop to skip the frame, so an unfamiliar op doesn't end the link. Keys are
// matched exactly as the wire spells them, without RelayJSON::readKeys.
std::optional<RelayEvent> RelayEvent::parse(std::string_view frame) {
  auto parsed = json::parse(frame, json::Duplicates::last_wins);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& f = *parsed;
  auto op = optionalText(f, "op");
  if (!op) return std::nullopt;
  if (*op == "ready") return RelayEvent{ready{textOr(f, "who")}};
  if (*op == "queued") return RelayEvent{queued{textOr(f, "id")}};
  if (*op == "added") return RelayEvent{added{textOr(f, "device_id")}};
  if (*op == "removed") return RelayEvent{removed{textOr(f, "device_id")}};
  if (*op == "seen") return RelayEvent{seen{textOr(f, "device_id"), wholeNumber(f, "at")}};
  if (*op == "devices") {
    devices out;
    auto list = f.find("devices");
    if (list != f.end() && list->is_array())
      for (const auto& each : *list) {
        // A malformed entry is passed over and the rest of the list kept; for an id listed twice
        // the last time stands.
        if (!each.is_object()) continue;
        auto id = optionalText(each, "device_id");
        if (id) out.lastSeen[*id] = wholeNumber(each, "last_seen");
      }
    return RelayEvent{std::move(out)};
  }
  if (*op == "error") return RelayEvent{error{textOr(f, "error"), optionalText(f, "id")}};
  if (*op == "host") return RelayEvent{host{{flag(f, "here"), flag(f, "waking"), optionalText(f, "state")}}};
  if (*op == "deliver") {
    auto envelope = f.find("envelope");
    // An envelope has no sensible default, so unlike the other ops this one is dropped when its
    // content doesn't read.
    if (envelope == f.end()) return std::nullopt;
    auto read = Envelope::fromValue(*envelope);
    if (!read) return std::nullopt;
    return RelayEvent{deliver{std::move(*read)}};
  }
  return std::nullopt;
}

std::optional<RelayEvent> RelayEvents::next(std::chrono::milliseconds wait) {
  std::unique_lock hold(lock_);
  // The predicate guards against spurious wake-ups and returns at once when something is already
  // queued. A wait of zero just polls.
  arrived_.wait_for(hold, wait, [&] { return !queue_.empty() || finished_; });
  // The queue decides, not finished_, so events that came before the end, and `closed` itself, are
  // still handed out. None can mean a passed wait or the end; ended() tells them apart.
  if (queue_.empty()) return std::nullopt;
  RelayEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

bool RelayEvents::ended() const {
  std::lock_guard hold(lock_);
  // finish sets the flag while `closed` is still queued, so the flag alone would end a reader's
  // loop one event early.
  return finished_ && queue_.empty();
}

void RelayEvents::yield(RelayEvent event) {
  {
    std::lock_guard hold(lock_);
    if (finished_) return;
    queue_.push_back(std::move(event));
  }
  // Notified after the lock is released, so the woken reader doesn't run straight into it.
  arrived_.notify_all();
}

void RelayEvents::finish(std::optional<int> code) {
  {
    std::lock_guard hold(lock_);
    // The first end wins. When the reader has already queued the relay's close code, the later
    // call from close() changes nothing and the code survives.
    if (finished_) return;
    // Queued under the same lock that sets the flag, so no event can slip in behind `closed`.
    queue_.push_back(RelayEvent{RelayEvent::closed{code}});
    finished_ = true;
  }
  arrived_.notify_all();
}

// The room's socket: the reader reads and pings it while the owner sends
// on it at once, which the connection allows.
struct RelayLink::Socket {
  // Counting starts at the connection, so the first ping is due a full pingEvery later.
  explicit Socket(http::websocket::Connection link, clocks::Steady now) : connection(std::move(link)), pinged(now) {}

  http::websocket::Connection connection;
  clocks::Steady pinged;  // the reader's
};

RelayLink::RelayLink(std::string base, std::string room, Options options)
    : base_(std::move(base)), room_(std::move(room)), options_(std::move(options)) {}

// Destroying a std::thread that is still joinable ends the program; close joins it.
RelayLink::~RelayLink() { close(); }

std::optional<std::string> RelayLink::socketAddress(std::string_view base, std::string_view room) {
  auto url = usableBase(base);
  if (!url || !RelayAddress::isRoom(room)) return std::nullopt;
  std::string address = joined(base, "v1/rooms/" + std::string(room) + "/socket");
  // Cutting 5 characters removes "https" and cutting 4 removes "http"; what stays begins at "://".
  if (url->scheme_id() == boost::urls::scheme::https) return "wss" + address.substr(5);
  return "ws" + address.substr(4);
}

// An error means no usable HTTP reply came; a 404 or 500 is returned as a plain status. A null
// `reply` discards the body.
std::expected<unsigned, RelayLinkError> RelayLink::exchange(std::string_view method, std::string_view path,
                                                            const std::optional<Json>& body, std::string* reply) {
  if (!usableBase(base_)) return std::unexpected(failure(RelayLinkError::Case::unusable, "the relay's address"));
  http::Request request{.method = std::string(method), .url = joined(base_, path)};
  // The bodies are built with the wire's key names, so they are written without conversion.
  if (body) request.body = RelayJSON::written(*body);
  auto got = http::send(request, {.limit = requestLimit, .trust = options_.trust});
  if (!got) {
    // Something answered, but not with readable HTTP: refused with status 0, unlike a connection
    // that failed.
    if (got.error().kind == http::Failure::unreadable) return std::unexpected(failure(RelayLinkError::Case::refused));
    return std::unexpected(transport(got.error()));
  }
  if (reply) *reply = std::move(got->body);
  return got->status;
}

RelayLink::Done RelayLink::post(std::string_view path, const Json& body) {
  auto status = exchange("POST", path, body, nullptr);
  if (!status) return std::unexpected(status.error());
  if (*status != 200) return std::unexpected(failure(RelayLinkError::Case::refused, {}, *status));
  return {};
}

RelayLink::Done RelayLink::open(std::string_view ownerSecret) {
  if (!RelayAddress::isRoom(room_)) return std::unexpected(failure(RelayLinkError::Case::unusable, "the room id"));
  // Opening hands over only the hash of the owner's secret; closeRoom later sends the secret
  // itself.
  return post("v1/rooms", Json{{"room", room_}, {"owner_hash", RelayHash::of(ownerSecret)}});
}

RelayLink::Done RelayLink::closeRoom(std::string_view ownerSecret) {
  if (!RelayAddress::isRoom(room_)) return std::unexpected(failure(RelayLinkError::Case::unusable, "the room id"));
  return post("v1/rooms/" + room_ + "/close", Json{{"secret", ownerSecret}});
}

RelayLink::Done RelayLink::sendPairRequest(const Envelope& envelope) {
  if (!RelayAddress::isRoom(room_)) return std::unexpected(failure(RelayLinkError::Case::unusable, "the room id"));
  return post("v1/rooms/" + room_ + "/pair", Json{{"envelope", json::encode(envelope)}});
}

std::expected<std::optional<Envelope>, RelayLinkError> RelayLink::fetchPairReply(std::string_view pairing) {
  // Both ids become part of the path, so their form is checked before the address is built.
  if (!RelayAddress::isRoom(room_) || !RelayAddress::isId(pairing))
    return std::unexpected(failure(RelayLinkError::Case::unusable, "the room or pairing id"));
  std::string body;
  auto status = exchange("GET", "v1/rooms/" + room_ + "/pair/" + std::string(pairing), std::nullopt, &body);
  if (!status) return std::unexpected(status.error());
  // Still waiting is a success with no envelope, so the caller can ask again.
  if (*status == 204) return std::nullopt;
  if (*status != 200) return std::unexpected(failure(RelayLinkError::Case::refused, {}, *status));
  auto parsed = json::parse(body, json::Duplicates::refuse);
  if (!parsed) return std::unexpected(failure(RelayLinkError::Case::undecodable, parsed.error()));
  // Brings either key spelling to the one looked up below; a reply with both spellings of a key
  // ends as undecodable.
  auto object = RelayJSON::readKeys(*parsed);
  if (!object || !object->is_object() || !object->contains("envelope"))
    return std::unexpected(failure(RelayLinkError::Case::undecodable, "no envelope in the reply"));
  auto envelope = decode<Envelope>((*object)["envelope"]);
  if (!envelope) return std::unexpected(failure(RelayLinkError::Case::undecodable, envelope.error().description()));
  return std::optional<Envelope>(std::move(*envelope));
}

// Success means the frame went out. What the relay makes of it, such as `queued`, `added` or
// `error`, arrives later as an event.
RelayLink::Done RelayLink::sendOp(const Json& frame) {
  if (!socket_) return std::unexpected(failure(RelayLinkError::Case::notReady));
  auto sent = socket_->connection.send(RelayJSON::written(frame));
  if (!sent) return std::unexpected(transport(sent.error()));
  return {};
}

// Asks the socket's path with an ordinary GET and reads the reply. A 404 alone isn't enough, since
// other servers give one too; the body must name the missing room. If the question itself fails
// the answer is false, and the caller's first error stands.
bool RelayLink::roomGone() {
  std::string body;
  auto status = exchange("GET", "v1/rooms/" + room_ + "/socket", std::nullopt, &body);
  if (!status || *status != 404) return false;
  auto parsed = json::parse(body, json::Duplicates::refuse);
  return parsed && parsed->is_object() && textOr(*parsed, "error", "?") == "no_such_room";
}

RelayLinkError RelayLink::connectFailed(RelayLinkError failed, std::optional<int> code) {
  // The two codes settle it without another request. With any other code or none, such as 4410,
  // roomGone asks the relay, which can add up to requestLimit to a failed connect.
  if (code == RelayClose::notAllowed || code == RelayClose::revoked || roomGone())
    return RelayLinkError{RelayLinkError::Case::notAllowed, 0, std::move(failed.detail)};
  return failed;
}

// A failure after the socket has opened leaves socket_ set, so this link refuses a second connect;
// close() or the destructor then ends the socket.
RelayLink::Done RelayLink::connect(std::string_view who, std::string_view secret) {
  auto address = socketAddress(base_, room_);
  if (!address) return std::unexpected(failure(RelayLinkError::Case::unusable, "the relay's address or room id"));
  // A link is connected once; its owner makes a new one for the next connection.
  if (socket_ || stopping_) return std::unexpected(failure(RelayLinkError::Case::notReady, "connected before"));
  auto opened =
      http::websocket::Connection::open(*address, {.limit = requestLimit, .trust = options_.trust, .redirects = 0});
  if (!opened) return std::unexpected(connectFailed(transport(opened.error()), std::nullopt));
  socket_ = std::make_unique<Socket>(std::move(*opened), options_.clock->now());

  Json hello{{"op", "hello"}, {"who", who}};
  // The owner's credential goes under "secret", a device's under "token".
  hello[who == "mac" ? "secret" : "token"] = secret;
  if (auto said = sendOp(hello); !said) return std::unexpected(connectFailed(said.error(), std::nullopt));

  auto first = socket_->connection.receive(firstFrameLimit);
  // The result has two layers: an error when the connection failed, and an empty value when no
  // message came within the limit.
  if (!first) return std::unexpected(connectFailed(transport(first.error()), std::nullopt));
  if (!*first) return std::unexpected(connectFailed(failure(RelayLinkError::Case::transport, "no first frame"), {}));
  const auto& message = **first;
  // A refused hello shows up here as a close, so its code is passed on: 4401 becomes notAllowed.
  if (message.kind == http::websocket::Message::Kind::closed) {
    std::optional<int> code;
    if (message.code) code = *message.code;
    return std::unexpected(
        connectFailed(failure(RelayLinkError::Case::transport, "the relay closed the socket"), code));
  }
  auto event = message.kind == http::websocket::Message::Kind::text ? RelayEvent::parse(message.data) : std::nullopt;
  // The relay did answer, so this is notReady without asking whether the room is gone. An "error"
  // frame in first place ends here too.
  if (!event || !std::holds_alternative<RelayEvent::ready>(event->value))
    return std::unexpected(failure(RelayLinkError::Case::notReady, "the first frame wasn't ready"));
  // Queued before the thread starts, so `ready` is the first event the owner takes. Until then
  // only this thread receives on the socket.
  events_.yield(std::move(*event));
  reader_ = std::thread([this] { readLoop(); });
  return {};
}

void RelayLink::readLoop() {
  // The reference stays valid for the whole loop because close() joins this thread before it
  // resets socket_.
  Socket& socket = *socket_;
  while (!stopping_) {
    // Looked at before each read, so an idle link pings at most about one readTurn late.
    if (options_.clock->now() - socket.pinged >= pingEvery) {
      // Set before the ping, so a failed one is tried again only after the next full period.
      socket.pinged = options_.clock->now();
      (void)socket.connection.ping();  // its pong, or none, changes nothing
    }
    auto got = socket.connection.receive(readTurn);
    if (!got) {
      events_.finish(std::nullopt);
      return;
    }
    // Nothing came in this turn; going round again checks stopping_ and the ping.
    if (!*got) continue;
    const auto& message = **got;
    if (message.kind == http::websocket::Message::Kind::closed) {
      std::optional<int> code;
      // A code of 0 counts as no code.
      if (message.code && *message.code != 0) code = *message.code;
      events_.finish(code);
      return;
    }
    if (message.kind != http::websocket::Message::Kind::text) continue;
    if (auto event = RelayEvent::parse(message.data)) events_.yield(std::move(*event));
  }
}

void RelayLink::close() {
  // The flag is set before the wake, so the reader finds it on its next pass. A repeated close
  // finds no thread and no socket and does nothing more.
  stopping_ = true;
  if (reader_.joinable()) {
    socket_->connection.wake();
    reader_.join();
  }
  if (socket_) {
    socket_->connection.close(closeWait);
    // From here sendOp answers notReady.
    socket_.reset();
  }
  // Comes after the join, so whatever the reader still queued stands before `closed`. A link that
  // never connected gets its `closed` here as well.
  events_.finish(std::nullopt);
}

RelayLink::Done RelayLink::ack(std::string_view id) { return sendOp(Json{{"op", "ack"}, {"id", id}}); }

RelayLink::Done RelayLink::send(const Envelope& envelope, const std::optional<PushRequest>& push) {
  Json frame{{"op", "send"}, {"envelope", json::encode(envelope)}};
  // The key is left out entirely when there is no push.
  if (push) frame["push"] = json::encode(*push);
  return sendOp(frame);
}

RelayLink::Done RelayLink::addDevice(std::string_view id, std::string_view tokenHash,
                                     const std::optional<std::string>& pushToken) {
  // The hash is passed on as given; hashing the token is the caller's part.
  Json frame{{"op", "add_device"}, {"device_id", id}, {"token_hash", tokenHash}};
  if (pushToken) frame["push_token"] = *pushToken;
  return sendOp(frame);
}

RelayLink::Done RelayLink::removeDevice(std::string_view id) {
  return sendOp(Json{{"op", "remove_device"}, {"device_id", id}});
}

RelayLink::Done RelayLink::setPushToken(const std::optional<std::string>& token, PushEnvironment environment) {
  Json frame{{"op", "push_token"}, {"env", environment == PushEnvironment::production ? "production" : "sandbox"}};
  // The key is sent even without a token, as an explicit null, which is what clears it; addDevice
  // leaves its key out instead.
  frame["token"] = token ? Json(*token) : Json(nullptr);
  return sendOp(frame);
}

RelayLink::Done RelayLink::wake() { return sendOp(Json{{"op", "wake"}}); }

}  // namespace VornShared
