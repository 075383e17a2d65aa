/*
 * Downloads one address into a file over HTTPS, or over plain HTTP when the host is this machine.
 * fetch runs the hops: targetOf checks and splits the address, then a fresh Exchange opens one
 * connection and sends one GET. An Exchange ends in a written file, a Redirect that fetch tries
 * next, or a Failure carrying the byte count so far. Redirects go back through the same address
 * check and must keep host and scheme. The calls block, and progress runs on the calling thread
 * between reads.
 */
#include "panex_setup/download.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fstream>
#include <variant>

namespace VornKit::Download {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

struct Target {
  bool tls = false;
  std::string host, port, path, authority;
};

bool loopback(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code bad;
  auto address = asio::ip::make_address(host, bad);
  return !bad && address.is_loopback();
}

std::expected<Target, std::string> targetOf(const std::string& url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return std::unexpected("not an absolute address");
  Target t;
  t.tls = parsed->scheme_id() == boost::urls::scheme::https;
  if (parsed->has_userinfo() || parsed->encoded_host().empty())
    return std::unexpected("the address needs a plain host");
  // host_address drops the brackets of an IPv6 literal, as make_address and the resolver need,
  // while authority keeps them for the Host header: "::1" here, "[::1]:8080" there.
  t.host = parsed->host_address();
  if (!t.tls && (parsed->scheme_id() != boost::urls::scheme::http || !loopback(t.host)))
    return std::unexpected("only HTTPS is spoken, and plain HTTP to this machine");
  t.port = parsed->has_port() ? std::string(parsed->port()) : (t.tls ? "443" : "80");
  t.path = parsed->encoded_target().empty() ? "/" : std::string(parsed->encoded_target());
  t.authority = parsed->encoded_host_and_port();
  return t;
}

// The redirect's address, only when it stays on the same host.
std::optional<std::string> sameHost(const Target& from, std::string_view location) {
  auto relative = boost::urls::parse_uri_reference(location);
  if (!relative) return std::nullopt;
  // Location may be relative, so it is resolved against the address just asked: from "/a/b.zip",
  // "c.zip" leads to "/a/c.zip".
  boost::urls::url base(std::string(from.tls ? "https://" : "http://") + from.authority + from.path);
  boost::urls::url next;
  if (!boost::urls::resolve(base, *relative, next)) return std::nullopt;
  auto moved = targetOf(std::string(next.buffer()));
  // Port and path may change, but a step from HTTPS down to HTTP is refused even on loopback.
  if (!moved || moved->host != from.host || moved->tls != from.tls) return std::nullopt;
  return std::string(next.buffer());
}

// Peer verification alone accepts a valid certificate for some other host; this ties it to the one
// asked for, so it must run before the handshake. An IP literal is matched against the
// certificate's addresses and sends no server name, because that TLS extension carries DNS names.
bool pinHost(SSL* tls, const std::string& host) {
  boost::system::error_code notIp;
  asio::ip::make_address(host, notIp);
  if (!notIp) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host.c_str()) == 1;
  return SSL_set_tlsext_host_name(tls, host.c_str()) == 1 && SSL_set1_host(tls, host.c_str()) == 1;
}

struct Redirect {
  std::string to;
};

// One request on one connection. It keeps references to its arguments, so they must outlive it, as
// fetch's locals and parameters do.
class Exchange {
 public:
  Exchange(const Target& target, const std::filesystem::path& into, const Options& options, const Progress& progress)
      : target_(target), into_(into), options_(options), progress_(progress) {}

  // The body written, a redirect to follow, or why not.
  std::expected<std::variant<std::monostate, Redirect>, Failure> run() {
    boost::system::error_code ec;
    tcp::resolver resolver(io_);
    auto found = resolver.resolve(target_.host, target_.port, ec);
    if (ec) return failed("looking up the host: " + ec.message());
    beast::tcp_stream tcp(io_);
    tcp.expires_after(options_.idle);
    tcp.connect(found, ec);
    if (ec) return failed("connecting: " + ec.message());
    // The plain case passes the same stream twice: once to read and write, once as the TCP layer
    // whose deadline is set.
    if (!target_.tls) return exchange(tcp, tcp);
    ssl::context context(ssl::context::tls_client);
    context.set_verify_mode(ssl::verify_peer);
    // A given trust file replaces the system's default certificates; the two are not combined.
    if (options_.trust)
      context.load_verify_file(options_.trust->string(), ec);
    else
      context.set_default_verify_paths(ec);
    if (ec) return failed("setting up TLS: " + ec.message());
    beast::ssl_stream<beast::tcp_stream&> stream(tcp, context);
    if (!pinHost(stream.native_handle(), target_.host)) return failed("setting up TLS for the host");
    stream.handshake(ssl::stream_base::client, ec);
    if (ec) return failed("checking the server: " + ec.message());
    return exchange(stream, tcp);
  }

 private:
  // Takes the count from written_, so a failure before the body reports 0 and a later one reports
  // what reached the file stream.
  std::unexpected<Failure> failed(std::string detail) const {
    return std::unexpected(Failure{std::move(detail), written_});
  }

  template <class Stream>
  std::expected<std::variant<std::monostate, Redirect>, Failure> exchange(Stream& stream, beast::tcp_stream& tcp) {
    boost::system::error_code ec;
    http::request<http::empty_body> request{http::verb::get, target_.path, 11};
    request.set(http::field::host, target_.authority);
    request.set(http::field::user_agent, "Vorn");
    request.set(http::field::cache_control, "no-cache");
    tcp.expires_after(options_.idle);
    http::write(stream, request, ec);
    if (ec) return failed("sending: " + ec.message());
    beast::flat_buffer buffer;
    // buffer_body hands the body over piece by piece, so memory use stays at one piece whatever
    // the file's size. The limit is lifted because Beast otherwise refuses large bodies.
    http::response_parser<http::buffer_body> parser;
    parser.body_limit(boost::none);
    tcp.expires_after(options_.idle);
    http::read_header(stream, buffer, parser, ec);
    if (ec) return failed("reading the answer: " + ec.message());
    auto status = parser.get().result_int();
    if (status >= 300 && status < 400) {
      auto location = parser.get()[http::field::location];
      if (auto next = sameHost(target_, std::string_view(location.data(), location.size()))) return Redirect{*next};
      return failed("a redirect away from the host");
    }
    if (status < 200 || status > 299) return failed("the server answered " + std::to_string(status));
    // 0 tells progress that the length is unknown, as with a chunked answer.
    std::int64_t expected = parser.content_length() ? static_cast<std::int64_t>(*parser.content_length()) : 0;
    // Opened only after a 2xx status, so a redirect or an error answer leaves an existing file
    // untouched. From here on the old content is gone, and a later failure leaves a partial file.
    std::ofstream out(into_, std::ios::binary | std::ios::trunc);
    if (!out) return failed("can't write the file");
    std::vector<char> piece(64 * 1024);
    while (!parser.is_done()) {
      // The parser advances these two as it fills the piece, so they are reset before each read.
      // Afterwards size is the room left: 1,536 left of 65,536 means 64,000 bytes arrived.
      parser.get().body().data = piece.data();
      parser.get().body().size = piece.size();
      tcp.expires_after(options_.idle);
      http::read(stream, buffer, parser, ec);
      // need_buffer means the piece is full and more is to come, which is no failure.
      if (ec == http::error::need_buffer) ec = {};
      // What came before a failure still counts as received.
      if (auto got = piece.size() - parser.get().body().size; got > 0) {
        out.write(piece.data(), static_cast<std::streamsize>(got));
        if (!out) return failed("can't write the file");
        written_ += static_cast<std::int64_t>(got);
        if (progress_) progress_(written_, expected);
      }
      if (ec) return failed("reading the file: " + ec.message());
    }
    // Closing flushes the last buffered bytes, so a full disk may show up only now; hence the
    // second check.
    out.close();
    if (!out) return failed("can't write the file");
    return std::monostate{};
  }

  asio::io_context io_;
  const Target& target_;
  const std::filesystem::path& into_;
  const Options& options_;
  const Progress& progress_;
  std::int64_t written_ = 0;
};

}  // namespace

// redirects counts the extra hops: 3 allows up to four requests, and 0 allows one request whose
// redirect then ends in "too many redirects".
std::expected<void, Failure> fetch(const std::string& url, const std::filesystem::path& into, const Options& options,
                                   const Progress& progress) {
  std::string next = url;
  for (int hop = 0; hop <= options.redirects; ++hop) {
    auto target = targetOf(next);
    if (!target) return std::unexpected(Failure{target.error(), 0});
    Exchange exchange(*target, into, options, progress);
    auto done = exchange.run();
    if (!done) return std::unexpected(done.error());
    if (const auto* redirect = std::get_if<Redirect>(&*done)) {
      next = redirect->to;
      continue;
    }
    return {};
  }
  return std::unexpected(Failure{"too many redirects", 0});
}

}  // namespace VornKit::Download
