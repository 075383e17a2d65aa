// The relay's client: its HTTP calls (open a room, post and poll a
// pairing, close a room) and a member's room socket, all through base's
// HTTP(S) and WebSocket clients. Envelopes pass through as JSON values;
// sealing and reading them is the caller's.
//
//   cloud::relay::Relay relay(base);
//   if (auto opened = relay.open_room(room, owner_hash, true); !opened) log(opened.error());
//   auto socket = relay.connect(room, {{"op", "hello"}, {"who", "mac"}, {"secret", secret}});
//   while (socket) if (auto frame = socket->recv(250ms); frame && *frame) ...
//
// The address is spoken to over TLS unless it says http:// and names this
// machine exactly (127.0.0.1, localhost or [::1]); http:// to any other
// host is refused before anything is sent, so no owner secret or token
// crosses the network in the clear. Room and pairing ids enter a path only
// as 32 lowercase hexadecimal characters.
//
// Thread rule: a `Relay` holds no shared state, so its HTTP calls may run
// on any threads at once; a `Socket` is used by one thread at a time. Every
// call blocks its thread for at most its limit. Failures are texts for the
// log and the callers' messages; nothing is retried here.
#pragma once

#include <chrono>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/clock/clock.h"
#include "base/http/websocket.h"
#include "cloud/seal/seal.h"

namespace cloud::relay {

using Failed = std::string;

// A relay text frame's value; none when the text isn't JSON.
std::optional<nlohmann::json> frame(std::string_view text);
// Whether a frame is the relay's `ready`.
bool is_ready(const nlohmann::json& frame);
// A room or pairing id as a path may hold it: 32 lowercase hexadecimal characters.
bool is_id(std::string_view id);

// A reply to one of the relay's HTTP calls; a body that isn't JSON is null.
struct Reply {
  unsigned status = 0;
  nlohmann::json body;
};

// What a pairing poll's reply says: none while nothing came yet (204), else
// the reply's `envelope` read as an envelope; a reply that isn't one fails
// with the reader's text.
std::expected<std::optional<seal::Envelope>, Failed> pairing_reply(const Reply& reply);

class Socket;

class Relay {
 public:
  // `trust`: certificates to trust instead of the system's (stand-ins).
  explicit Relay(std::string_view base, std::optional<std::filesystem::path> trust = std::nullopt,
                 clocks::Clock& clock = clocks::real());

  // The base address without white space, trailing "/" and its scheme;
  // any port and path prefix kept.
  const std::string& host() const { return host_; }
  // http and ws rather than https and wss.
  bool plain() const { return plain_; }

  std::expected<void, Failed> open_room(std::string_view room, std::string_view owner_hash, bool wake) const;
  std::expected<void, Failed> pair(std::string_view room, const nlohmann::json& envelope) const;
  std::expected<std::optional<seal::Envelope>, Failed> pair_answer(std::string_view room,
                                                                   std::string_view pairing) const;
  // A room already gone (404) counts as closed.
  std::expected<void, Failed> close_room(std::string_view room, std::string_view owner_secret) const;
  std::expected<Reply, Failed> post(std::string_view path, const nlohmann::json& body) const;

  // Opens the room's socket, says `hello` and waits up to 15 s for `ready`;
  // frames before it are kept for the socket's first `recv` calls, up to
  // `kMostEarly` frames and `kMostEarlyBytes` bytes (later ones dropped).
  // `declined`, when given, gets the HTTP status the relay declined the
  // socket with (404: it doesn't know the room), 0 for any other outcome.
  std::expected<Socket, Failed> connect(std::string_view room, const nlohmann::json& hello,
                                        unsigned* declined = nullptr) const;
  static constexpr size_t kMostEarly = 256;
  static constexpr size_t kMostEarlyBytes = size_t{4} << 20;

 private:
  std::expected<Reply, Failed> exchange(std::string_view method, std::string_view path,
                                        const std::optional<nlohmann::json>& body) const;
  std::string address(std::string_view scheme, std::string_view path) const;

  std::string host_;
  bool plain_ = false;
  std::optional<Failed> unusable_;  // why the address can't be spoken to
  std::optional<std::filesystem::path> trust_;
  clocks::Clock* clock_;
};

class Socket {
 public:
  // A frame, none (nothing within `limit`, at least 10 ms), or why the
  // socket is of no further use. Frames kept by `connect` come first.
  // Pings the relay when 30 s passed since the last ping.
  std::expected<std::optional<nlohmann::json>, Failed> recv(std::chrono::milliseconds limit);
  // Makes the `recv` waiting now, or else the next, return none at once.
  // Any thread may call it while the socket lives.
  void wake();
  std::expected<void, Failed> send(const nlohmann::json& frame);
  std::expected<void, Failed> send_envelope(const nlohmann::json& envelope,
                                            const std::optional<nlohmann::json>& push = std::nullopt);
  // Starts the closing handshake without waiting for the relay; drops what was kept.
  void close();

 private:
  friend class Relay;
  Socket(http::websocket::Connection link, clocks::Clock& clock);
  // One message from the link itself, as `recv` reads it: its text, or
  // read as JSON.
  std::expected<std::optional<std::string>, Failed> read_text(std::chrono::milliseconds limit);
  std::expected<std::optional<nlohmann::json>, Failed> read(std::chrono::milliseconds limit);

  http::websocket::Connection link_;
  std::deque<nlohmann::json> pending_;  // the frames before `ready`, bounded by `connect`
  clocks::Clock* clock_;
  clocks::Steady pinged_;
};

}  // namespace cloud::relay
