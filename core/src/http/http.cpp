/*
 * Sends one HTTP/1.1 request and waits for the response, an error or the deadline. send() first
 * settles what needs no network (address, method, certificates), then drives the run() coroutine
 * on an io_context of its own. run() resolves, connects and, when given a TLS context, shakes
 * hands; exchange() then writes and reads over whichever stream results. One deadline, taken on
 * entry, is shared by the connect, handshake, write and read, so a slow step leaves less time for
 * the next.
 */
#include "http/http.h"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>
#include <exception>

namespace http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Got = std::expected<Response, Error>;

// Makes each awaited call return its error code as the first tuple element instead of throwing, so
// a failure can be reported with the name of its step.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

struct Target {
  bool tls = false;
  std::string host;  // a name or an IP address without brackets
  std::string port;
  std::string path;       // path and query
  std::string authority;  // the Host header
};

std::unexpected<Error> failed(Failure kind, std::string detail) {
  return std::unexpected(Error{kind, std::move(detail)});
}

std::expected<Target, Error> target_of(const std::string& url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return failed(Failure::unusable, "not an absolute address");
  const auto& u = *parsed;
  Target t;
  if (u.scheme_id() == boost::urls::scheme::https)
    t.tls = true;
  else if (u.scheme_id() != boost::urls::scheme::http)
    return failed(Failure::unusable, "only http and https are spoken");
  // Credentials in the address are refused, not silently dropped.
  if (u.has_userinfo() || u.encoded_host().empty()) return failed(Failure::unusable, "the address needs a plain host");
  t.host = u.host_address();
  t.port = u.has_port() ? std::string(u.port()) : (t.tls ? "443" : "80");
  t.path = u.encoded_target().empty() ? "/" : std::string(u.encoded_target());
  t.authority = u.encoded_host_and_port();
  return t;
}

// Makes the handshake check that the certificate names this host.
bool pin_host(SSL* tls, const std::string& host) {
  // The parse serves only to tell an IP address from a name.
  boost::system::error_code not_ip;
  asio::ip::make_address(host, not_ip);
  // An IP address is checked against the certificate's IP entries, and no server name is sent,
  // since that TLS extension carries DNS names only.
  if (!not_ip) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host.c_str()) == 1;
  // Two separate jobs: the first call tells the server which certificate to present, the second
  // makes verification compare the name. Both have to come before the handshake.
  return SSL_set_tlsext_host_name(tls, host.c_str()) == 1 && SSL_set1_host(tls, host.c_str()) == 1;
}

Error error_of(Failure kind, const boost::system::error_code& ec, std::string_view step) {
  // A timeout overrides the kind the caller passed, so an expired connect is timed_out rather than
  // unreachable.
  if (ec == beast::error::timeout) return {Failure::timed_out, fmt::format("{} took too long", step)};
  return {kind, fmt::format("{}: {}", step, ec.message())};
}

// `stream` carries the bytes while `tcp` owns the timer. For plain HTTP both are the same object;
// for TLS `tcp` is the layer beneath.
template <class Stream>
asio::awaitable<Got> exchange(Stream& stream, beast::tcp_stream& tcp, const Target& target, const Request& request,
                              bhttp::verb verb, const Options& options, Clock::time_point deadline) {
  bhttp::request<bhttp::string_body> out{verb, target.path, 11};
  out.set(bhttp::field::host, target.authority);
  out.set(bhttp::field::user_agent, "wendle");
  // set() replaces, so a caller's header wins over the Host and User-Agent above, while the
  // Content-Type below wins over the caller's when there is a body.
  for (const auto& [name, value] : request.headers) out.set(name, value);
  if (!request.body.empty()) {
    out.set(bhttp::field::content_type, "application/json");
    out.body() = request.body;
  }
  // Derives Content-Length from the body, so it has to follow the body's assignment.
  out.prepare_payload();
  tcp.expires_at(deadline);
  if (auto [ec, n] = co_await bhttp::async_write(stream, out, kTuple); ec)
    co_return std::unexpected(error_of(Failure::broken, ec, "sending"));

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(options.most_bytes);
  tcp.expires_at(deadline);
  auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, kTuple);
  // bad_version is used only to get hold of the HTTP parser's error category. Any error in it,
  // such as a body over most_bytes, is unreadable; socket errors and timeouts go on to the next
  // line.
  if (ec && ec.category() == bhttp::make_error_code(bhttp::error::bad_version).category())
    co_return std::unexpected(error_of(Failure::unreadable, ec, "reading"));
  if (ec) co_return std::unexpected(error_of(Failure::broken, ec, "reading"));
  // Any status is a success here: a 404 or a 302 is returned as it came, and no redirect is
  // followed.
  co_return Response{parser.get().result_int(), std::move(parser.get().body())};
}

// Takes references and a bare pointer, so the arguments have to outlive the coroutine; send()
// keeps them in its own frame, declared before the io_context. A null `tls_context` means plain
// HTTP.
asio::awaitable<Got> run(const Target& target, const Request& request, bhttp::verb verb, const Options& options,
                         Clock::time_point deadline, ssl::context* tls_context) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [rec, found] = co_await resolver.async_resolve(target.host, target.port, kTuple);
  if (rec) co_return std::unexpected(error_of(Failure::unreachable, rec, "finding the host"));
  beast::tcp_stream tcp(executor);
  tcp.expires_at(deadline);
  if (auto [ec, at] = co_await tcp.async_connect(found, kTuple); ec)
    co_return std::unexpected(error_of(Failure::unreachable, ec, "connecting"));
  if (!tls_context) co_return co_await exchange(tcp, tcp, target, request, verb, options, deadline);

  // The connected socket moves into the TLS stream, so from here on the timer is reached through
  // next_layer() and `tcp` is no longer used.
  beast::ssl_stream<beast::tcp_stream> tls(std::move(tcp), *tls_context);
  if (!pin_host(tls.native_handle(), target.host)) co_return failed(Failure::unusable, "the host can't be checked");
  tls.next_layer().expires_at(deadline);
  if (auto [ec] = co_await tls.async_handshake(ssl::stream_base::client, kTuple); ec)
    co_return std::unexpected(error_of(Failure::unreachable, ec, "TLS handshake"));
  co_return co_await exchange(tls, tls.next_layer(), target, request, verb, options, deadline);
}

std::expected<std::unique_ptr<ssl::context>, Error> tls_context_for(const Options& options) {
  try {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    context->set_verify_mode(ssl::verify_peer);
    boost::system::error_code ec;
    // A given trust file replaces the system's certificates for this request; it doesn't add to
    // them.
    if (options.trust)
      context->load_verify_file(options.trust->string(), ec);
    else
      context->set_default_verify_paths(ec);
    if (ec) return failed(Failure::unusable, fmt::format("trusted certificates: {}", ec.message()));
    return context;
  } catch (const std::exception& e) {
    return failed(Failure::unusable, e.what());
  }
}

}  // namespace

std::expected<Response, Error> send(const Request& request, const Options& options) {
  // Taken before any other work, so loading certificates also counts against the limit.
  auto deadline = Clock::now() + options.limit;
  auto target = target_of(request.url);
  if (!target) return std::unexpected(target.error());
  auto verb = bhttp::string_to_verb(request.method);
  if (verb == bhttp::verb::unknown) return failed(Failure::unusable, "unknown method");
  std::unique_ptr<ssl::context> tls_context;
  if (target->tls) {
    auto made = tls_context_for(options);
    if (!made) return std::unexpected(made.error());
    tls_context = std::move(*made);
  }

  // The exchange runs on a context of its own; whatever is still pending at
  // the deadline is dropped with it.
  asio::io_context io;
  std::optional<Got> result;
  asio::co_spawn(io, run(*target, request, verb, options, deadline, tls_context.get()),
                 [&result](std::exception_ptr thrown, Got got) {
                   // `thrown` is looked at first, because `got` is only a default value when the
                   // coroutine threw.
                   if (thrown)
                     result = failed(Failure::broken, "the exchange failed");
                   else
                     result = std::move(got);
                 });
  io.run_until(deadline);
  // Still empty means run_until() returned before the coroutine finished.
  if (!result) return failed(Failure::timed_out, "no response in time");
  return std::move(*result);
}

}  // namespace http
