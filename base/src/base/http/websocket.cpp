#include "base/http/websocket.h"

#include <fmt/format.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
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

// Every operation is started on the link's own context and run until it
// completes or the limit passes; then the socket is closed and the link is
// broken for good.
struct Connection::Link {
  asio::io_context io;
  std::unique_ptr<ssl::context> tls_context;
  std::variant<std::monostate, Plain, Secure> stream;
  Options options;
  bool broken = false;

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
  }

  // Runs what was started until `done` is set; a failure in `kind` when it fails.
  std::expected<void, Error> wait(const std::optional<Code>& done, Failure kind, std::string_view step) {
    io.restart();
    io.run_for(options.limit);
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

  template <class Ws>
  std::expected<void, Error> handshake(Ws& ws, const internal::Target& target) {
    std::optional<Code> done;
    auto& tcp = beast::get_lowest_layer(ws);
    tcp::resolver resolver(io);
    std::optional<tcp::resolver::results_type> found;
    resolver.async_resolve(target.host, target.port, [&](Code ec, tcp::resolver::results_type got) {
      done = ec;
      found = std::move(got);
    });
    if (auto ok = wait(done, Failure::unreachable, "finding the host"); !ok) return ok;
    done.reset();
    tcp.async_connect(*found, [&](Code ec, const tcp::endpoint&) { done = ec; });
    if (auto ok = wait(done, Failure::unreachable, "connecting"); !ok) return ok;
    if constexpr (std::is_same_v<Ws, Secure>) {
      if (!internal::pin_host(ws.next_layer().native_handle(), target.host))
        return std::unexpected(Error{Failure::unusable, "the host can't be checked"});
      done.reset();
      ws.next_layer().async_handshake(ssl::stream_base::client, [&](Code ec) { done = ec; });
      if (auto ok = wait(done, Failure::unreachable, "TLS handshake"); !ok) return ok;
    }
    ws.set_option(beast::websocket::stream_base::decorator(
        [](beast::websocket::request_type& request) { request.set(beast::http::field::user_agent, "wendle"); }));
    ws.read_message_max(options.most_bytes);
    done.reset();
    ws.async_handshake(target.authority, target.path, [&](Code ec) { done = ec; });
    return wait(done, Failure::unreachable, "WebSocket handshake");
  }

  std::expected<void, Error> usable() const {
    if (broken) return std::unexpected(Error{Failure::broken, "the connection is closed"});
    return {};
  }
};

Connection::Connection(std::unique_ptr<Link> link) : link_(std::move(link)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

std::expected<Connection, Error> Connection::open(const std::string& url, const Options& options) {
  auto target = internal::target_of(url, "wss", "ws");
  if (!target) return std::unexpected(Error{Failure::unusable, target.error()});
  auto link = std::make_unique<Link>();
  link->options = options;
  std::expected<void, Error> made;
  if (target->tls) {
    auto context = internal::tls_context(options.trust);
    if (!context) return std::unexpected(Error{Failure::unusable, context.error()});
    link->tls_context = std::move(*context);
    made = link->handshake(link->stream.emplace<Secure>(link->io, *link->tls_context), *target);
  } else {
    made = link->handshake(link->stream.emplace<Plain>(link->io), *target);
  }
  if (!made) return std::unexpected(made.error());
  return Connection(std::move(link));
}

std::expected<void, Error> Connection::send(std::string_view text) {
  if (auto ok = link_->usable(); !ok) return ok;
  std::optional<Code> done;
  link_->with([&](auto& ws) {
    ws.text(true);
    ws.async_write(asio::buffer(text), [&](Code ec, std::size_t) { done = ec; });
  });
  return link_->wait(done, Failure::broken, "sending");
}

std::expected<std::string, Error> Connection::read() {
  if (auto ok = link_->usable(); !ok) return std::unexpected(ok.error());
  std::optional<Code> done;
  beast::flat_buffer buffer;
  bool text = false;
  link_->with([&](auto& ws) {
    ws.async_read(buffer, [&, &ws = ws](Code ec, std::size_t) {
      done = ec;
      text = ws.got_text();
    });
  });
  if (auto ok = link_->wait(done, Failure::broken, "reading"); !ok) {
    if (done && *done == beast::websocket::error::message_too_big) return std::unexpected(Error{Failure::unreadable, "reading: the message is too long"});
    return std::unexpected(ok.error());
  }
  if (!text) {
    link_->shut();
    return std::unexpected(Error{Failure::unreadable, "reading: a binary message"});
  }
  return beast::buffers_to_string(buffer.data());
}

void Connection::close() {
  if (link_->broken) return;
  std::optional<Code> done;
  link_->with([&](auto& ws) { ws.async_close(beast::websocket::close_code::normal, [&](Code ec) { done = ec; }); });
  (void)link_->wait(done, Failure::broken, "closing");
  link_->shut();
}

}  // namespace http::websocket
