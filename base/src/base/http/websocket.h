// The WebSocket client beside the HTTP(S) one, with the same peer checks:
// wss:// with the certificate chain and host name checked, ws:// only to
// this machine. One connection, used by one thread at a time: connect,
// send text, read one text message (a size cap and a time limit on each
// call), close. A call that fails or runs out of time leaves the
// connection closed.
//
//   auto link = http::websocket::Connection::open(url, {.limit = 5s});
//   if (link && link->send(R"({"hello":1})")) auto reply = link->read();
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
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
  // Says goodbye within the limit; the connection is closed afterwards either way.
  void close();

 private:
  struct Link;
  explicit Connection(std::unique_ptr<Link> link);
  std::unique_ptr<Link> link_;
};

}  // namespace http::websocket
