// One member's client of the relay for one room, on base's HTTPS and
// WebSocket clients (the ones the service's relay client uses): over HTTP
// it opens and closes the room and carries the two halves of a pairing;
// over the room's socket it says hello, hands the relay's frames to its
// owner as events and sends the relay's operations. It pings the socket
// every 30 s on its clock. It never reconnects: when the socket ends the
// events end with `closed`, and the owner makes a new link.
//
// The base is HTTPS, or plain HTTP only to this machine (http::safe_address),
// with no user information, query or fragment; room and pairing ids are 32
// lower-case hexadecimal characters. Anything else is refused before a
// byte is sent. No redirect is followed and nothing (cookie, credential)
// is kept between requests.
//
//   RelayLink link(base, room);
//   if (auto ok = link.connect(deviceId, token); !ok) ...   // notAllowed: not known here now
//   while (auto event = link.events().next(std::chrono::seconds(1))) ...
//
// Thread rule: the owner calls the operations one at a time; the link's
// own thread reads the socket and pings it, and a send goes out on the
// owner's thread at once, while that thread waits. `events()` has one reader.
#pragma once

#include "base/clock/clock.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/relay/cloud_wire.h"
#include "vornshared/relay/envelope.h"
#include "vornshared/relay/push_notice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace VornShared {

struct RelayEvent {
  struct ready {
    std::string who;
    bool operator==(const ready&) const = default;
  };
  struct deliver {
    Envelope envelope;
    bool operator==(const deliver&) const = default;
  };
  struct queued {
    std::string id;
    bool operator==(const queued&) const = default;
  };
  struct added {
    std::string deviceId;
    bool operator==(const added&) const = default;
  };
  struct removed {
    std::string deviceId;
    bool operator==(const removed&) const = default;
  };
  struct seen {
    std::string deviceId;
    std::int64_t at = 0;
    bool operator==(const seen&) const = default;
  };
  struct devices {
    std::map<std::string, std::int64_t> lastSeen;  // by device id
    bool operator==(const devices&) const = default;
  };
  struct error {
    std::string text;
    std::optional<std::string> id;
    bool operator==(const error&) const = default;
  };
  struct closed {
    std::optional<int> code;  // the relay's close code; none when the link closed itself
    bool operator==(const closed&) const = default;
  };
  struct host {
    HostPresence presence;
    bool operator==(const host&) const = default;
  };

  std::variant<ready, deliver, queued, added, removed, seen, devices, error, closed, host> value;

  // A relay frame as an event; none for one that isn't JSON, names no
  // known op, or (for "deliver") holds no envelope. Missing fields take
  // their defaults.
  static std::optional<RelayEvent> parse(std::string_view frame);
  bool operator==(const RelayEvent&) const = default;
};

// The WebSocket close codes the relay uses.
namespace RelayClose {
inline constexpr int notAllowed = 4401;  // the hello's secret or token wasn't accepted
inline constexpr int revoked = 4403;     // the device was removed from the room
inline constexpr int replaced = 4409;    // another socket of the same member took over
inline constexpr int roomClosed = 4410;
}  // namespace RelayClose

struct RelayLinkError {
  enum class Case {
    refused,      // an HTTP status other than the expected one (0: not an HTTP reply)
    notReady,     // no socket to send on, or the first frame wasn't "ready"
    badReply,     // for the link's owners; never raised by the link
    notAllowed,   // the relay refused this member, or the room is gone
    unusable,     // the base or an id can't be used: nothing was sent
    transport,    // the connection failed; `detail` says how
    undecodable,  // a reply body that doesn't read; `detail` is the decoder's text
  };
  Case kind = Case::notReady;
  unsigned status = 0;
  std::string detail;  // for logs; never holds a secret

  bool operator==(const RelayLinkError& other) const { return kind == other.kind && status == other.status; }
};

// The link's events in arrival order; after `closed` nothing more comes.
class RelayEvents {
 public:
  // The next event within `wait`; none when the wait passes or the events have ended.
  std::optional<RelayEvent> next(std::chrono::milliseconds wait);
  // The events have ended and every one was taken.
  bool ended() const;

 private:
  friend class RelayLink;
  void yield(RelayEvent event);
  void finish(std::optional<int> code);

  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<RelayEvent> queue_;
  bool finished_ = false;
};

struct RelayLinkOptions {
  std::optional<std::filesystem::path> trust;  // certificates to trust instead of the system's (stand-ins)
  clocks::Clock* clock = &clocks::real();      // the pings' period
};

class RelayLink {
 public:
  using Options = RelayLinkOptions;
  using Done = std::expected<void, RelayLinkError>;

  static constexpr std::chrono::seconds pingEvery{30};

  RelayLink(std::string base, std::string room, Options options = {});
  RelayLink(const RelayLink&) = delete;
  RelayLink& operator=(const RelayLink&) = delete;
  ~RelayLink();

  const std::string& base() const { return base_; }
  const std::string& room() const { return room_; }
  RelayEvents& events() { return events_; }

  // "v1/rooms" {room, owner_hash: RelayHash of the secret}.
  Done open(std::string_view ownerSecret);
  Done closeRoom(std::string_view ownerSecret);
  Done sendPairRequest(const Envelope& envelope);
  // The owner's reply to a pairing; none while there is none yet (204).
  std::expected<std::optional<Envelope>, RelayLinkError> fetchPairReply(std::string_view pairing);

  // Opens the room's socket and says hello as `who` ("mac" with the owner
  // secret, else a device id with its token); done once "ready" came.
  Done connect(std::string_view who, std::string_view secret);
  Done ack(std::string_view id);
  Done send(const Envelope& envelope, const std::optional<PushRequest>& push = std::nullopt);
  Done addDevice(std::string_view id, std::string_view tokenHash, const std::optional<std::string>& pushToken);
  Done removeDevice(std::string_view id);
  // No token clears it.
  Done setPushToken(const std::optional<std::string>& token, PushEnvironment environment);
  Done wake();
  // Ends the socket (code 1000) and the events; never fails.
  void close();

  // A POST of `body` to `path` under the base, wanting 200.
  Done post(std::string_view path, const Json& body);
  // One text frame on the socket, keys sorted.
  Done sendOp(const Json& frame);

  // The room's socket address: https becomes wss, http (to this machine) ws.
  static std::optional<std::string> socketAddress(std::string_view base, std::string_view room);

 private:
  struct Socket;

  std::expected<unsigned, RelayLinkError> exchange(std::string_view method, std::string_view path,
                                                   const std::optional<Json>& body, std::string* reply);
  RelayLinkError connectFailed(RelayLinkError failure, std::optional<int> code);
  bool roomGone();
  void readLoop();

  std::string base_;
  std::string room_;
  Options options_;
  RelayEvents events_;
  std::unique_ptr<Socket> socket_;  // none until connect and after close
  std::thread reader_;
  std::atomic<bool> stopping_{false};
};

}  // namespace VornShared
