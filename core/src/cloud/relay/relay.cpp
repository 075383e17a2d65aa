/*
 * Turns room and pairing calls into HTTP requests, and a room's WebSocket into a stream of JSON
 * frames. The `Relay` constructor settles host, scheme and usability once, and `exchange` and
 * `connect` check that verdict before anything goes out. `connect` returns a `Socket` only after
 * `ready` came, with the earlier frames queued in it, and `recv` empties that queue before it
 * touches the link. `exchange` and `post` hand back whatever HTTP status came; the calls built on
 * them decide which ones are refusals.
 */
#include "cloud/relay/relay.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/http/http.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "base/utf8/utf8.h"

namespace cloud::relay {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr auto kCallLimit = 20s;
constexpr auto kReadyWait = 15s;
constexpr auto kPingEvery = 30s;
constexpr auto kShortestRead = 10ms;
constexpr int kRedirects = 3;
constexpr size_t kMostWord = 200;
// Longer than any `ready` the relay sends ({"op":"ready","who":<member>}).
constexpr size_t kMostReady = 4096;

// Strips ASCII white space only. The result is a view into the caller's text, so it must not
// outlive it; text of nothing but white space gives an empty view.
std::string_view trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The relay's own word for a refusal, cut short: it goes into log lines.
std::string error_word(const Json& body) {
  if (body.is_object() && body.contains("error") && body["error"].is_string())
    return utf8::cut(body["error"].get<std::string>(), kMostWord);
  return "?";
}

std::unexpected<Failed> refused_id(std::string_view what) {
  return std::unexpected(fmt::format("the {} id isn't 32 lowercase hexadecimal characters", what));
}

// Long enough to write the close frame out on a live link; a relay that
// stopped answering holds the caller no longer than this.
constexpr std::chrono::milliseconds kWriteCloseFor{200};

Failed socket_closed(const http::Error& error) { return fmt::format("the relay's socket closed ({})", error.detail); }

}  // namespace

std::optional<Json> frame(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The order of the checks matters: on a const value `[]` throws for anything but an object and is
// undefined for a missing key, so both are ruled out first.
bool is_ready(const Json& frame) {
  return frame.is_object() && frame.contains("op") && frame["op"].is_string() && frame["op"] == "ready";
}

// An id that passes holds no slash, dot or percent sign, so it stays one segment of the path it is
// put into. Uppercase is refused, not folded.
bool is_id(std::string_view id) {
  return id.size() == 32 &&
         std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::expected<std::optional<seal::Envelope>, Failed> pairing_reply(const Reply& reply) {
  // Must come before the body is looked at: a 204 has no body, which `exchange` turns into null
  // and the next check would report as a failure. No other status is looked at, so a 404 with
  // {"error":"x"} fails with the missing-field text.
  if (reply.status == 204) return std::nullopt;
  if (!reply.body.is_object()) return std::unexpected(Failed("invalid type: expected a map"));
  auto envelope = reply.body.find("envelope");
  if (envelope == reply.body.end()) return std::unexpected(Failed("missing field `envelope`"));
  auto read = json::decode<seal::Envelope>(*envelope);
  if (!read) return std::unexpected(read.error());
  return *read;
}

Relay::Relay(std::string_view base, std::optional<std::filesystem::path> trust, clocks::Clock& clock)
    : trust_(std::move(trust)), clock_(&clock) {
  // White space goes first, or a blank after the last "/" would hide the slash from the loop
  // below.
  auto text = trimmed(base);
  while (text.ends_with('/')) text.remove_suffix(1);
  // What the caller wrote has to be noted before the scheme is cut off, since the choice of
  // `plain_` depends on it.
  const bool saysPlain = text.starts_with("http://");
  const bool saysScheme = saysPlain || text.starts_with("https://");
  while (text.starts_with("https://")) text.remove_prefix(8);
  while (text.starts_with("http://")) text.remove_prefix(7);
  host_ = text;
  // A pairing link names its relay without a scheme: one on loopback is plain
  // there. Named with https://, loopback stays TLS (the stand-ins serve both).
  const bool loopback = host_.starts_with("127.0.0.1") || host_.starts_with("localhost") || host_.starts_with("[::1]");
  plain_ = saysPlain || (!saysScheme && loopback);
  // The same rule as every address a service names: plain only to this machine.
  if (!http::safe_address(address(plain_ ? "http" : "https", "")))
    unusable_ = plain_ ? "the relay's address can't be used (plain http only to 127.0.0.1, localhost or [::1])"
                       : "the relay's address can't be used";
}

std::string Relay::address(std::string_view scheme, std::string_view path) const {
  return fmt::format("{}://{}{}", scheme, host_, path);
}

// Any HTTP status counts as success here; only a request that got no response is an error. `path`
// is pasted into the URL as it is, so callers check the ids in it first.
std::expected<Reply, Failed> Relay::exchange(std::string_view method, std::string_view path,
                                             const std::optional<Json>& body) const {
  if (unusable_) return std::unexpected(*unusable_);
  http::Request request{.method = std::string(method),
                        .url = address(plain_ ? "http" : "https", path),
                        .body = body ? json::wire(*body) : std::string()};
  auto got = http::send(request, {.limit = kCallLimit, .trust = trust_});
  if (!got) {
    // An `unusable` failure is passed on in its own words, without the claim that the relay can't
    // be reached.
    if (got.error().kind == http::Failure::unusable) return std::unexpected(got.error().detail);
    return std::unexpected(fmt::format("the relay can't be reached ({})", got.error().detail));
  }
  // A body that isn't JSON is no failure of its own: a 502 with an HTML page still returns its
  // status, and `open_room` then reports "(502 ?)".
  auto value = json::parse(got->body);
  return Reply{got->status, value ? std::move(*value) : Json(nullptr)};
}

std::expected<Reply, Failed> Relay::post(std::string_view path, const Json& body) const {
  return exchange("POST", path, body);
}

std::expected<void, Failed> Relay::open_room(std::string_view room, std::string_view owner_hash, bool wake) const {
  if (!is_id(room)) return refused_id("room");
  auto got = post("/v1/rooms", {{"room", room}, {"owner_hash", owner_hash}, {"wake", wake}});
  if (!got) return std::unexpected(got.error());
  if (got->status != 200)
    return std::unexpected(fmt::format("the relay refused the room ({} {})", got->status, error_word(got->body)));
  return {};
}

std::expected<void, Failed> Relay::pair(std::string_view room, const Json& envelope) const {
  if (!is_id(room)) return refused_id("room");
  // The nested braces build an object, not an array: nlohmann takes a list of pairs that each
  // start with a string as keys and values.
  auto got = post(fmt::format("/v1/rooms/{}/pair", room), {{"envelope", envelope}});
  if (!got) return std::unexpected(got.error());
  if (got->status != 200)
    return std::unexpected(fmt::format("the relay refused the pairing ({} {})", got->status, error_word(got->body)));
  return {};
}

std::expected<std::optional<seal::Envelope>, Failed> Relay::pair_answer(std::string_view room,
                                                                        std::string_view pairing) const {
  if (!is_id(room)) return refused_id("room");
  if (!is_id(pairing)) return refused_id("pairing");
  auto got = exchange("GET", fmt::format("/v1/rooms/{}/pair/{}", room, pairing), std::nullopt);
  if (!got) return std::unexpected(got.error());
  return pairing_reply(*got);
}

std::expected<void, Failed> Relay::close_room(std::string_view room, std::string_view owner_secret) const {
  if (!is_id(room)) return refused_id("room");
  auto got = post(fmt::format("/v1/rooms/{}/close", room), {{"secret", owner_secret}});
  if (!got) return std::unexpected(got.error());
  // Letting 404 through means a caller whose first reply got lost can close again without an
  // error.
  if (got->status != 200 && got->status != 404)
    return std::unexpected(fmt::format("the relay refused ({})", got->status));
  return {};
}

std::expected<Socket, Failed> Relay::connect(std::string_view room, const Json& hello, unsigned* declined) const {
  // Cleared before the first return, so a bad id or an unusable address doesn't leave an older
  // status in the caller's variable.
  if (declined != nullptr) *declined = 0;
  if (!is_id(room)) return refused_id("room");
  if (unusable_) return std::unexpected(*unusable_);
  auto url = address(plain_ ? "ws" : "wss", fmt::format("/v1/rooms/{}/socket", room));
  // The opening gets 15 s, and the wait for `ready` below gets 15 s of its own, so one call can
  // take about 30 s.
  auto link = http::websocket::Connection::open(url, {.limit = kReadyWait, .trust = trust_, .redirects = kRedirects});
  if (!link) {
    if (declined != nullptr) *declined = link.error().declined;
    return std::unexpected(link.error().detail);
  }
  Socket socket(std::move(*link), *clock_);
  if (auto said = socket.send(hello); !said) return std::unexpected(said.error());
  // The wait is the link's own time, whatever clock the pings ask.
  auto until = std::chrono::steady_clock::now() + kReadyWait;
  size_t kept_bytes = 0;
  // `left` shrinks with each frame, so a steady stream can't stretch the wait. The cast drops
  // fractions, so less than 1 ms left ends the loop; with 3 ms left, the read still waits up to 10
  // ms.
  for (std::chrono::milliseconds left = kReadyWait; left > 0ms;
       left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())) {
    auto text = socket.read_text(left);
    if (!text) return std::unexpected(text.error());
    if (!*text) continue;
    // A relay that floods the wait gets its first frames kept, no more;
    // one past the bounds is read only when it may be the short `ready`.
    const bool room_left = socket.pending_.size() < kMostEarly && kept_bytes + (*text)->size() <= kMostEarlyBytes;
    if (!room_left && (*text)->size() > kMostReady) continue;
    auto got = frame(**text);
    if (!got) continue;
    // `ready` itself isn't queued. The frames kept so far move out with the socket.
    if (is_ready(*got)) return socket;
    if (!room_left) continue;
    // Counts the text's bytes, not the parsed value's memory. A frame that doesn't fit is dropped
    // alone: with 4,194,000 bytes kept, 500 more exceed the bound of 4,194,304, but a later frame
    // of 200 still fits.
    kept_bytes += (*text)->size();
    socket.pending_.push_back(std::move(*got));
  }
  return std::unexpected(Failed("the relay didn't answer"));
}

// Starting `pinged_` at now puts the first ping 30 s after the connection. The clock is kept as a
// pointer and has to outlive the socket.
Socket::Socket(http::websocket::Connection link, clocks::Clock& clock)
    : link_(std::move(link)), clock_(&clock), pinged_(clock.now()) {}

// None means that nothing usable came: the time ran out or a binary message arrived, which ends
// the read before `limit`. A close from the relay is an error, like a broken link.
std::expected<std::optional<std::string>, Failed> Socket::read_text(std::chrono::milliseconds limit) {
  auto got = link_.receive(std::max(limit, std::chrono::milliseconds(kShortestRead)));
  if (!got) return std::unexpected(socket_closed(got.error()));
  if (!*got) return std::nullopt;
  using Kind = http::websocket::Message::Kind;
  switch ((*got)->kind) {
    case Kind::closed:
      return std::unexpected(
          fmt::format("the relay closed the socket ({})", (*got)->code ? fmt::to_string(*(*got)->code) : ""));
    case Kind::binary:
      return std::nullopt;
    case Kind::text:
      break;
  }
  return std::move((*got)->data);
}

std::expected<std::optional<Json>, Failed> Socket::read(std::chrono::milliseconds limit) {
  auto text = read_text(limit);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  // Text that isn't JSON becomes none as well, so callers see it as silence and just read again.
  return frame(**text);
}

std::expected<std::optional<Json>, Failed> Socket::recv(std::chrono::milliseconds limit) {
  // Kept frames go out without a look at the clock or the link, so no ping is sent until the queue
  // is empty.
  if (!pending_.empty()) {
    auto oldest = std::move(pending_.front());
    pending_.pop_front();
    return oldest;
  }
  // Pings leave only from here, before the read. A `recv` of 60 s that starts 29 s after the last
  // ping sends none; the next call does.
  if (clock_->now() - pinged_ >= kPingEvery) {
    pinged_ = clock_->now();
    if (auto pinged = link_.ping(); !pinged) return std::unexpected(socket_closed(pinged.error()));
  }
  return read(limit);
}

void Socket::wake() { link_.wake(); }

std::expected<void, Failed> Socket::send(const Json& frame) {
  if (auto sent = link_.send(json::wire(frame)); !sent) return std::unexpected(socket_closed(sent.error()));
  return {};
}

std::expected<void, Failed> Socket::send_envelope(const Json& envelope, const std::optional<Json>& push) {
  Json frame = {{"op", "send"}, {"envelope", envelope}};
  // Without a push the key is left out, not sent as null.
  if (push) frame["push"] = *push;
  return send(frame);
}

void Socket::close() {
  link_.close(kWriteCloseFor);
  // Otherwise a `recv` after the close would still hand out frames from before `ready`.
  pending_.clear();
}

}  // namespace cloud::relay
