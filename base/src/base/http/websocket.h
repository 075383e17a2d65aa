// The WebSocket client beside the HTTP(S) one, with the same peer checks:
// wss:// with the certificate chain and host name checked, ws:// only to
// this machine: connect, send text, read one text message (a size cap and
// a time limit on each call), close. A call that fails or runs out of
// time leaves the connection closed, except `receive`, whose wait may pass
// and the read go on at the next call. Threads: one reads at a time; while
// it waits, others may send, ping, close or wake at once (one after another
// among themselves): a reader holds the connection's lock only while its
// socket has something, so a send never waits for the reader's turn.
//
//   auto link = http::websocket::Connection::open(url, {.limit = 5s});
//   if (link && link->send(R"({"hello":1})")) auto reply = link->read();
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/http/http.h"

namespace http::websocket {

struct Options {
  std::chrono::milliseconds limit{4000};  // each call: open, send, read, close
  // Certificates (PEM) to trust instead of the system's, for stand-ins.
  std::optional<std::filesystem::path> trust;
  std::size_t most_bytes = 1 << 20;  // a longer message is unreadable
  // How many redirects (a 3xx with a Location) the opening handshake
  // follows, each only to the same scheme, host and port: one elsewhere is
  // refused before anything is sent there.
  int redirects = 0;
};

// One message as `receive` gives it.
struct Message {
  enum class Kind { text, binary, closed };
  Kind kind = Kind::text;
  std::string data;                   // a text or binary message's bytes
  std::optional<std::uint16_t> code;  // closed: the code the peer's close frame held
};

class Connection {
 public:
  // Connects and makes the WebSocket handshake; failures as http::send's.
  static std::expected<Connection, Error> open(const std::string& url, const Options& options);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  std::expected<void, Error> send(std::string_view text);
  // The next message; a binary one or one over `most_bytes` is unreadable.
  std::expected<std::string, Error> read();
  // The next message within `wait`, or none when `wait` passes first: the
  // connection stays usable and the read goes on at the next call. The
  // peer's close frame is a `closed` message, and the connection is closed
  // afterwards. Pings are answered while it waits.
  std::expected<std::optional<Message>, Error> receive(std::chrono::milliseconds wait);
  // Makes the `receive` waiting now, or else the next one, return none at
  // once. Any thread may call it while the connection lives.
  void wake();
  // A ping frame with an empty payload.
  std::expected<void, Error> ping();
  // Says goodbye within `wait` (else the limit): the close frame is sent
  // and the peer's awaited no longer. The connection is closed afterwards
  // either way.
  void close(std::optional<std::chrono::milliseconds> wait = std::nullopt);

 private:
  struct Link;
  explicit Connection(std::unique_ptr<Link> link);
  std::unique_ptr<Link> link_;
};

}  // namespace http::websocket
