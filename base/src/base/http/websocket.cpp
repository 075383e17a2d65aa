#include "base/http/websocket.h"

#include <fmt/format.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <variant>

#include "base/http/internal/peer.h"

namespace http::websocket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Plain = beast::websocket::stream<beast::tcp_stream>;
// The TLS layer is Asio's own stream: Beast's wrapper declares its WebSocket
// teardown twice, which clang refuses as ambiguous.
using Secure = beast::websocket::stream<ssl::stream<beast::tcp_stream>>;
using Code = boost::system::error_code;

using Clock = std::chrono::steady_clock;

// A read started by `read` or `receive` and not taken yet: it outlives a
// `receive` whose wait passed, so its handler writes here.
struct Reading {
  beast::flat_buffer buffer;
  std::optional<Code> done;
  bool text = false;
};

// A pipe that a reader waiting for its socket outside the link's lock
// also waits on: rung by a wake, by a read that another thread's run of
// the context finished, and by the link's end.
class Bell {
 public:
  Bell() {
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;
  ~Bell() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  bool usable() const { return fds_[0] >= 0; }
  // A full pipe has rung already.
  void ring() { [[maybe_unused]] auto ignored = ::write(fds_[1], "", 1); }
  // Until `socket` (none: -1) has something to read, the bell rings or
  // `wait` passes; the rings so far are taken. Whether the socket had.
  bool wait(int socket, Clock::duration wait) {
    pollfd fds[] = {{.fd = socket, .events = POLLIN, .revents = 0}, {.fd = fds_[0], .events = POLLIN, .revents = 0}};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    ::poll(fds, 2, static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX)));
    char drained[64];
    if (fds[1].revents != 0)
      while (::read(fds_[0], drained, sizeof drained) > 0) {
      }
    return fds[0].revents != 0;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Every use of the stream and every run of its context holds `lock`, so
// one thread may read while others send. Operations are started on the
// link's own context and run until they complete or the limit passes; then
// the socket is closed and the link is broken for good. A reader gives the
// lock up while its socket has nothing for it (`await`).
struct Connection::Link {
  asio::io_context io;
  std::unique_ptr<ssl::context> tls_context;
  std::variant<std::monostate, Plain, Secure> stream;
  Options options;
  std::mutex lock;
  bool broken = false;
  std::unique_ptr<Reading> reading;
  bool reader_away = false;  // a reader waits for the socket, the lock given up
  std::atomic<bool> woken{false};
  Bell bell;

  template <class F>
  void with(F&& f) {
    if (auto* plain = std::get_if<Plain>(&stream)) f(*plain);
    if (auto* secure = std::get_if<Secure>(&stream)) f(*secure);
  }

  void shut() {
    broken = true;
    with([](auto& ws) {
      Code ignored;
      beast::get_lowest_layer(ws).socket().close(ignored);
    });
    bell.ring();
  }

  int socket() {
    int fd = -1;
    with([&](auto& ws) { fd = beast::get_lowest_layer(ws).socket().native_handle(); });
    return fd;
  }

  // Runs handlers until `done` is set or the deadline passes; a pending
  // read keeps the context busy, so running out of work can't be the sign.
  // Then runs what became ready meanwhile: a read's data taken from the
  // socket here, its handler left waiting, would never wake the reader.
  void settle(const std::optional<Code>& done, Clock::time_point deadline) {
    io.restart();
    while (!done && io.run_one_until(deadline) > 0) {
    }
    if (done && reading) io.poll();
  }

  // Runs what was started until `done` is set; a failure in `kind` when it fails.
  std::expected<void, Error> wait(const std::optional<Code>& done, Failure kind, std::string_view step) {
    settle(done, Clock::now() + options.limit);
    return verdict(done, kind, step);
  }

  std::expected<void, Error> verdict(const std::optional<Code>& done, Failure kind, std::string_view step) {
    if (!done) {
      // The operation's handler is never run: a broken link runs its context no more.
      shut();
      return std::unexpected(Error{Failure::timed_out, fmt::format("{} took too long", step)});
    }
    if (*done) {
      shut();
      return std::unexpected(Error{kind, fmt::format("{}: {}", step, done->message())});
    }
    return {};
  }

  // The read in flight, started when none is.
  Reading& read_on() {
    if (reading) return *reading;
    reading = std::make_unique<Reading>();
    with([this, r = reading.get()](auto& ws) {
      ws.async_read(r->buffer, [this, r, &ws](Code ec, std::size_t) {
        r->done = ec;
        r->text = ws.got_text();
        if (reader_away) bell.ring();
      });
    });
    return *reading;
  }

  // Waits, `hold` held, until the read in flight is done, the link broke,
  // the deadline passed or (when `wakeable`) a wake came. While the socket
  // has nothing for it the lock is given up.
  void await(std::unique_lock<std::mutex>& hold, Clock::time_point deadline, bool wakeable) {
    for (bool readable = false;;) {
      if (broken) return;
      io.restart();
      const bool ran = io.poll() > 0;
      if (reading->done || broken || (wakeable && woken.exchange(false))) return;
      auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return;
      // A readable socket that ran nothing: the read waits for a write (a
      // pong behind a full send buffer), so the socket is looked at again
      // in a while rather than in a spin.
      const bool stalled = readable && !ran;
      if (stalled) left = std::min<Clock::duration>(left, std::chrono::milliseconds(10));
      const int fd = stalled ? -1 : socket();
      reader_away = true;
      hold.unlock();
      readable = bell.wait(fd, left);
      hold.lock();
      reader_away = false;
    }
  }

  // Where the handshake was redirected to, or none when it is done.
  template <class Ws>
  std::expected<std::optional<std::string>, Error> handshake(Ws& ws, const internal::Target& target) {
    std::optional<Code> done;
    auto& tcp = beast::get_lowest_layer(ws);
    tcp::resolver resolver(io);
    std::optional<tcp::resolver::results_type> found;
    resolver.async_resolve(target.host, target.port, [&](Code ec, tcp::resolver::results_type got) {
      done = ec;
      found = std::move(got);
    });
    if (auto ok = wait(done, Failure::unreachable, "finding the host"); !ok) return std::unexpected(ok.error());
    done.reset();
    tcp.async_connect(*found, [&](Code ec, const tcp::endpoint&) { done = ec; });
    if (auto ok = wait(done, Failure::unreachable, "connecting"); !ok) return std::unexpected(ok.error());
    // Frames are small and each is answered: held back for coalescing, a
    // frame written after an acknowledgement waits out the peer's delayed ACK.
    Code ignored;
    tcp.socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    if constexpr (std::is_same_v<Ws, Secure>) {
      if (!internal::pin_host(ws.next_layer().native_handle(), target.host))
        return std::unexpected(Error{Failure::unusable, "the host can't be checked"});
      done.reset();
      ws.next_layer().async_handshake(ssl::stream_base::client, [&](Code ec) { done = ec; });
      if (auto ok = wait(done, Failure::unreachable, "TLS handshake"); !ok) return std::unexpected(ok.error());
    }
    ws.set_option(beast::websocket::stream_base::decorator(
        [](beast::websocket::request_type& request) { request.set(beast::http::field::user_agent, "wendle"); }));
    ws.read_message_max(options.most_bytes);
    done.reset();
    beast::websocket::response_type response;
    ws.async_handshake(response, target.authority, target.path, [&](Code ec) { done = ec; });
    auto shook = wait(done, Failure::unreachable, "WebSocket handshake");
    auto location = response.find(beast::http::field::location);
    if (!shook && done && *done == beast::websocket::error::upgrade_declined && response.result_int() / 100 == 3 &&
        location != response.end() && options.redirects > 0)
      return std::string(location->value());
    if (!shook && done && *done == beast::websocket::error::upgrade_declined) {
      const unsigned status = response.result_int();
      return std::unexpected(
          Error{Failure::unreachable, fmt::format("WebSocket handshake: declined ({})", status), status});
    }
    if (!shook) return std::unexpected(shook.error());
    return std::nullopt;
  }

  std::expected<void, Error> usable() const {
    if (broken) return std::unexpected(Error{Failure::broken, "the connection is closed"});
    return {};
  }
};

namespace {

// Where a redirect from `from` leads, when it stays on the same scheme,
// host and port: a path, or a whole address in the WebSocket or the HTTP
// form of the same scheme.
std::expected<internal::Target, Error> redirected(const internal::Target& from, std::string_view location) {
  auto elsewhere = [] { return std::unexpected(Error{Failure::unusable, "a redirect to another address"}); };
  if (location.starts_with("/") && !location.starts_with("//")) {
    auto to = from;
    to.path = location;
    return to;
  }
  auto to = location.starts_with("http") ? internal::target_of(location, "https", "http")
                                         : internal::target_of(location, "wss", "ws");
  if (!to || to->tls != from.tls || to->host != from.host || to->port != from.port) return elsewhere();
  return *to;
}

}  // namespace

Connection::Connection(std::unique_ptr<Link> link) : link_(std::move(link)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

std::expected<Connection, Error> Connection::open(const std::string& url, const Options& options) {
  auto target = internal::target_of(url, "wss", "ws");
  if (!target) return std::unexpected(Error{Failure::unusable, target.error()});
  auto link = std::make_unique<Link>();
  if (!link->bell.usable()) return std::unexpected(Error{Failure::unusable, "the system gave no pipe"});
  link->options = options;
  if (target->tls) {
    auto context = internal::tls_context(options.trust);
    if (!context) return std::unexpected(Error{Failure::unusable, context.error()});
    link->tls_context = std::move(*context);
  }
  for (int hops = 0;; ++hops) {
    link->broken = false;
    auto made = target->tls ? link->handshake(link->stream.emplace<Secure>(link->io, *link->tls_context), *target)
                            : link->handshake(link->stream.emplace<Plain>(link->io), *target);
    if (!made) return std::unexpected(made.error());
    if (!*made) break;
    if (hops == options.redirects)
      return std::unexpected(Error{Failure::unreachable, "WebSocket handshake: too many redirects"});
    auto next = redirected(*target, **made);
    if (!next) return std::unexpected(next.error());
    *target = std::move(*next);
  }
  return Connection(std::move(link));
}

std::expected<void, Error> Connection::send(std::string_view text) {
  std::lock_guard hold(link_->lock);
  if (auto ok = link_->usable(); !ok) return ok;
  std::optional<Code> done;
  link_->with([&](auto& ws) {
    ws.text(true);
    ws.async_write(asio::buffer(text), [&](Code ec, std::size_t) { done = ec; });
  });
  return link_->wait(done, Failure::broken, "sending");
}

std::expected<std::string, Error> Connection::read() {
  std::unique_lock hold(link_->lock);
  if (auto ok = link_->usable(); !ok) return std::unexpected(ok.error());
  link_->read_on();
  link_->await(hold, Clock::now() + link_->options.limit, false);
  if (auto ok = link_->usable(); !ok) return std::unexpected(ok.error());
  auto waited = link_->verdict(link_->reading->done, Failure::broken, "reading");
  auto got = std::move(link_->reading);
  if (!waited) {
    if (got->done && *got->done == beast::websocket::error::message_too_big)
      return std::unexpected(Error{Failure::unreadable, "reading: the message is too long"});
    return std::unexpected(waited.error());
  }
  if (!got->text) {
    link_->shut();
    return std::unexpected(Error{Failure::unreadable, "reading: a binary message"});
  }
  return beast::buffers_to_string(got->buffer.data());
}

std::expected<std::optional<Message>, Error> Connection::receive(std::chrono::milliseconds wait) {
  std::unique_lock hold(link_->lock);
  if (auto ok = link_->usable(); !ok) return std::unexpected(ok.error());
  link_->read_on();
  link_->await(hold, Clock::now() + wait, true);
  if (auto ok = link_->usable(); !ok) return std::unexpected(ok.error());
  if (!link_->reading->done) return std::nullopt;
  auto got = std::move(link_->reading);
  auto ec = *got->done;
  if (ec == beast::websocket::error::closed) {
    Message closed{.kind = Message::Kind::closed};
    link_->with([&](auto& ws) {
      if (ws.reason().code != beast::websocket::close_code::none) closed.code = ws.reason().code;
    });
    link_->shut();
    return closed;
  }
  if (ec) {
    link_->shut();
    if (ec == beast::websocket::error::message_too_big)
      return std::unexpected(Error{Failure::unreadable, "reading: the message is too long"});
    return std::unexpected(Error{Failure::broken, fmt::format("reading: {}", ec.message())});
  }
  return Message{.kind = got->text ? Message::Kind::text : Message::Kind::binary,
                 .data = beast::buffers_to_string(got->buffer.data())};
}

void Connection::wake() {
  link_->woken = true;
  link_->bell.ring();
}

std::expected<void, Error> Connection::ping() {
  std::lock_guard hold(link_->lock);
  if (auto ok = link_->usable(); !ok) return ok;
  std::optional<Code> done;
  link_->with([&](auto& ws) { ws.async_ping({}, [&](Code ec) { done = ec; }); });
  return link_->wait(done, Failure::broken, "pinging");
}

void Connection::close(std::optional<std::chrono::milliseconds> wait) {
  std::lock_guard hold(link_->lock);
  if (link_->broken) return;
  std::optional<Code> done;
  link_->with([&](auto& ws) { ws.async_close(beast::websocket::close_code::normal, [&](Code ec) { done = ec; }); });
  link_->settle(done, Clock::now() + wait.value_or(link_->options.limit));
  link_->shut();
}

}  // namespace http::websocket
