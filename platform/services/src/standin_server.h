// What every stand-in server shares: a listening socket on 127.0.0.1, a
// fresh certificate when it speaks HTTPS, and one connection served over
// the plain or the TLS stream. Blocking sockets, one thread per connection
// (the stand-in's own).
#pragma once

#include <fmt/format.h>
#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "certificate.h"

namespace services {

struct Server {
  std::optional<Certificate> certificate;
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io};
  std::optional<boost::asio::ssl::context> tls;

  // Listens on 127.0.0.1:`port` (0: any free port).
  std::expected<void, std::string> open(bool with_tls, std::uint16_t port) {
    namespace asio = boost::asio;
    if (with_tls) {
      auto made = make_certificate();
      if (!made) return std::unexpected(made.error());
      certificate = std::move(*made);
      tls.emplace(asio::ssl::context::tls_server);
      auto* native = tls->native_handle();
      if (SSL_CTX_use_certificate(native, certificate->cert.get()) != 1 ||
          SSL_CTX_use_PrivateKey(native, certificate->key.get()) != 1)
        return std::unexpected(std::string("can't use the certificate"));
    }
    boost::system::error_code ec;
    asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
    acceptor.open(at.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(at, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(fmt::format("can't listen on 127.0.0.1:{}: {}", port, ec.message()));
    return {};
  }

  // Wakes an accept blocked on this listener: a connection that closes at once.
  void wake_accept() {
    boost::asio::io_context waker;
    boost::asio::ip::tcp::socket poke(waker);
    boost::system::error_code ignored;
    poke.connect(acceptor.local_endpoint(), ignored);
    poke.close(ignored);
  }

  std::string url() const {
    return fmt::format("{}://127.0.0.1:{}", tls ? "https" : "http", acceptor.local_endpoint().port());
  }
  std::string certificate_pem() const { return certificate ? certificate->pem() : ""; }

  // Hands the connection's stream, plain or TLS, to `talk`.
  template <class Talk>
  void serve(boost::asio::ip::tcp::socket socket, Talk&& talk) {
    if (!tls) return talk(socket);
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream(std::move(socket), *tls);
    boost::system::error_code ec;
    stream.handshake(boost::asio::ssl::stream_base::server, ec);
    if (ec) return;
    talk(stream);
    stream.shutdown(ec);
  }
};

// Answers requests on one connection until it ends: each request (its
// body up to 1 MiB) given to `answer`, whose `status` and `body` go back as
// JSON, the connection kept while the client asks for it.
template <class Stream, class Answer>
void answer_requests(Stream& stream, Answer&& answer) {
  namespace bhttp = boost::beast::http;
  boost::beast::flat_buffer buffer;
  for (;;) {
    boost::system::error_code ec;
    bhttp::request_parser<bhttp::string_body> parser;
    parser.body_limit(1 << 20);
    bhttp::read(stream, buffer, parser, ec);
    if (ec) return;
    const auto& request = parser.get();
    auto said = answer(request);
    bhttp::response<bhttp::string_body> response{static_cast<bhttp::status>(said.status), request.version()};
    response.set(bhttp::field::content_type, "application/json");
    response.keep_alive(request.keep_alive());
    response.body() = said.body;
    response.prepare_payload();
    bhttp::write(stream, response, ec);
    if (ec || !response.keep_alive()) return;
  }
}

}  // namespace services
