// The one HTTP(S) client of the service and the app: a blocking exchange of
// one request for one response, for the maker's web services, downloads and
// their loopback stand-ins. HTTPS checks the peer's certificate chain and
// that it names the host (name or IP address); plain HTTP is spoken only to
// this machine. The WebSocket client (base/http/websocket.h) makes the same
// checks.
//
//   auto got = http::send({.url = base + "/v1/label", .headers = {{"Authorization", bearer}}, .body = text},
//                         {.limit = std::chrono::seconds(2)});
//   if (!got) ... got.error().kind ...
//
// Thread rule: no state is shared between calls; every call owns its own
// connection and runs on the caller's thread, but for the calls of one
// `Connection`, which share the connection one left open and are made
// from one thread at a time. Nothing is logged, so header values
// (credentials) never leave the call.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace http {

struct Request {
  std::string method = "POST";
  std::string url;  // http:// or https://, with host, optional port and path
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent as application/json when not empty
};

struct Response {
  unsigned status = 0;
  std::string body;
};

struct Options {
  // The whole exchange: connect, send, read; none for no limit but `idle`.
  std::optional<std::chrono::milliseconds> limit{std::chrono::milliseconds(4000)};
  // How long each step may wait for bytes; none: only `limit` holds.
  std::optional<std::chrono::milliseconds> idle;
  // Certificates (PEM) to trust instead of the system's, for stand-ins.
  std::optional<std::filesystem::path> trust;
  std::size_t most_bytes = 1 << 20;  // a longer response body is unreadable
};

enum class Failure {
  unusable,     // the address or the TLS set-up can't be used; nothing was sent
  timed_out,    // no whole response within the limit
  unreachable,  // no connection (name, connect, TLS handshake or certificate)
  broken,       // the connection failed or ended while sending or reading
  unreadable,   // the response isn't HTTP, or is too long
};

struct Error {
  Failure kind;
  std::string detail;     // for logs; never holds header values
  unsigned declined = 0;  // the HTTP status a WebSocket handshake was declined with; 0 otherwise
};

// Interim (1xx) responses are passed over; the final one is the answer.
std::expected<Response, Error> send(const Request& request, const Options& options);

// HTTPS, or plain HTTP to 127.0.0.1, localhost or [::1]; no user or
// password in it. Addresses handed to us by a service must pass this
// before they are used or stored.
bool safe_address(std::string_view url);

// The streaming forms, for bodies too large to hold: the request body is
// pulled from `upload` (its size declared up front), and a 2xx response
// body is pushed to `sink` piece by piece instead of being collected.
struct Upload {
  uint64_t size = 0;
  // Puts up to `size` bytes in `buffer`; the count, or why it can't.
  std::function<std::expected<size_t, std::string>(char* buffer, size_t size)> read;
};
// Takes one piece of the body, with the size the response announced; false
// stops the exchange (`Streamed::stopped`). The pieces that came before a
// failure are handed over before the failure is returned.
using Sink = std::function<bool(std::string_view piece, std::optional<uint64_t> size)>;

struct Streamed {
  unsigned status = 0;
  bool stopped = false;                 // the sink asked to stop
  std::optional<std::string> location;  // a redirect's Location header
  std::optional<uint64_t> size;         // the announced Content-Length
};

// `request.body` is ignored when `upload` is given; with `sink`, a
// response body of a status outside 2xx is not read.
std::expected<Streamed, Error> stream(const Request& request, const Options& options, const Upload* upload,
                                      const Sink* sink);

// A connection kept for a run of streamed exchanges with one server, as a
// transfer's parts are stored or fetched one after another: each goes over
// the connection the one before left open (its response read whole, kept
// alive by the server) when it is to the same scheme, host, port and trust
// and the server hasn't closed it meanwhile; else over a new one. A fetch
// (GET, no upload) whose kept connection is reset or closed before any byte
// came is asked again once over a new one; an upload never is. Dropped with
// the value.
class Connection {
 public:
  Connection();
  ~Connection();

  // As `http::stream`.
  std::expected<Streamed, Error> stream(const Request& request, const Options& options, const Upload* upload,
                                        const Sink* sink);

  struct Kept;  // what the exchanges share; opaque

 private:
  std::unique_ptr<Kept> kept_;
};

}  // namespace http
