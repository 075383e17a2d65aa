#include "base/http/http.h"

#include <fmt/format.h>
#include <poll.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "base/http/internal/peer.h"

namespace http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// A body of announced length is read in pieces this large: small enough
// that a piece is still in the cache when the sink writes it out.
constexpr size_t kPiece = 64 * 1024;

using internal::Target;

std::unexpected<Error> failed(Failure kind, std::string detail) {
  return std::unexpected(Error{kind, std::move(detail)});
}

Error error_of(Failure kind, const boost::system::error_code& ec, std::string_view step) {
  if (ec == beast::error::timeout) return {Failure::timed_out, fmt::format("{} took too long", step)};
  return {kind, fmt::format("{}: {}", step, ec.message())};
}

}  // namespace

// An open connection and the origin (scheme, host, port and trust) it was made to.
struct Open {
  std::string origin;
  std::unique_ptr<beast::tcp_stream> plain;
  std::unique_ptr<TlsStream> tls;

  beast::tcp_stream& tcp() { return tls ? tls->next_layer() : *plain; }
};

// The context exchanges run on, the TLS context and the connection left
// open. Declared in this order so that the connection goes first.
struct Connection::Kept {
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  std::unique_ptr<ssl::context> tls_context;
  std::optional<std::filesystem::path> trusted;
  std::unique_ptr<Open> open;
};

namespace {

// One exchange as the two public forms ask it.
struct Job {
  const Target& target;
  const Request& request;
  bhttp::verb verb;
  const Options& options;
  Clock::time_point deadline;
  const Upload* upload = nullptr;
  const Sink* sink = nullptr;
  bool reused = false;     // over a connection an earlier exchange left open
  bool delivered = false;  // the sink has had a piece

  // When the next step must have had its bytes: the idle wait, within the whole limit.
  Clock::time_point step() const {
    if (!options.idle) return deadline;
    return std::min(deadline, Clock::now() + *options.idle);
  }
  // Times the next step on the stream only for an idle wait: the whole
  // limit is the context's run (`perform`), and a timer armed for each read
  // costs a download two system calls a TLS record.
  void time_step(beast::tcp_stream& tcp) const {
    if (options.idle)
      tcp.expires_at(step());
    else
      tcp.expires_never();
  }
};

struct Outcome {
  unsigned status = 0;
  std::string body;
  bool stopped = false;
  std::optional<std::string> location;
  std::optional<uint64_t> size;
  bool reusable = false;  // the response was read whole and the server keeps the connection
};
using Out = std::expected<Outcome, Error>;

template <class Message>
void set_headers(Message& out, const Job& job) {
  out.set(bhttp::field::host, job.target.authority);
  out.set(bhttp::field::user_agent, "wendle");
  for (const auto& [name, value] : job.request.headers) out.set(name, value);
}

template <class Stream>
asio::awaitable<std::expected<void, Error>> send_upload(Stream& stream, beast::tcp_stream& tcp, const Job& job) {
  bhttp::request<bhttp::buffer_body> out{job.verb, job.target.path, 11};
  set_headers(out, job);
  out.content_length(job.upload->size);
  out.body().data = nullptr;
  out.body().more = true;
  bhttp::request_serializer<bhttp::buffer_body> serializer{out};
  job.time_step(tcp);
  if (auto [ec, n] = co_await bhttp::async_write_header(stream, serializer, kTuple); ec)
    co_return std::unexpected(error_of(Failure::broken, ec, "sending"));
  std::vector<char> piece(256 * 1024);
  for (uint64_t left = job.upload->size; left > 0;) {
    auto got = job.upload->read(piece.data(), static_cast<size_t>(std::min<uint64_t>(left, piece.size())));
    if (!got) co_return failed(Failure::broken, "reading the body: " + got.error());
    if (*got == 0) co_return failed(Failure::broken, "the body ended early");
    left -= *got;
    out.body().data = piece.data();
    out.body().size = *got;
    out.body().more = left > 0;
    job.time_step(tcp);
    auto [ec, n] = co_await bhttp::async_write(stream, serializer, kTuple);
    if (ec && ec != bhttp::error::need_buffer) co_return std::unexpected(error_of(Failure::broken, ec, "sending"));
  }
  if (!serializer.is_done()) {
    out.body().data = nullptr;
    out.body().size = 0;
    out.body().more = false;
    auto [ec, n] = co_await bhttp::async_write(stream, serializer, kTuple);
    if (ec) co_return std::unexpected(error_of(Failure::broken, ec, "sending"));
  }
  co_return std::expected<void, Error>{};
}

template <class Stream>
asio::awaitable<std::expected<void, Error>> send_string(Stream& stream, beast::tcp_stream& tcp, const Job& job) {
  bhttp::request<bhttp::string_body> out{job.verb, job.target.path, 11};
  set_headers(out, job);
  if (!job.request.body.empty()) {
    out.set(bhttp::field::content_type, "application/json");
    out.body() = job.request.body;
  }
  out.prepare_payload();
  job.time_step(tcp);
  if (auto [ec, n] = co_await bhttp::async_write(stream, out, kTuple); ec)
    co_return std::unexpected(error_of(Failure::broken, ec, "sending"));
  co_return std::expected<void, Error>{};
}

// A connection that ended before the response did, with or without any byte
// of it, broke as a reset one does: that is how a server ends an idle kept
// connection. Bytes that aren't HTTP are unreadable.
Error read_error(const boost::system::error_code& ec) {
  if (ec.category() == bhttp::make_error_code(bhttp::error::bad_version).category() &&
      ec != bhttp::error::partial_message && ec != bhttp::error::end_of_stream)
    return error_of(Failure::unreadable, ec, "reading");
  return error_of(Failure::broken, ec, "reading");
}

// Interim (1xx) heads passed over before the final one; more is unreadable,
// so a server can't hold an exchange with them.
constexpr int kMostInterim = 8;

// Reads the final response's head into a new `parser`, passing over the
// interim heads before it. A switch of protocols is never asked for here.
template <class Stream, class Body>
asio::awaitable<std::expected<void, Error>> read_final_head(Stream& stream, beast::tcp_stream& tcp, const Job& job,
                                                            beast::flat_buffer& buffer,
                                                            std::optional<bhttp::response_parser<Body>>& parser,
                                                            boost::optional<uint64_t> body_limit) {
  for (int interim = 0;; ++interim) {
    parser.emplace();
    parser->body_limit(body_limit);
    job.time_step(tcp);
    if (auto [ec, n] = co_await bhttp::async_read_header(stream, buffer, *parser, kTuple); ec)
      co_return std::unexpected(read_error(ec));
    const unsigned status = parser->get().result_int();
    if (status < 100 || status > 199) co_return std::expected<void, Error>{};
    if (status == 101) co_return failed(Failure::unreadable, "reading: a switch of protocols nobody asked for");
    if (interim == kMostInterim) co_return failed(Failure::unreadable, "reading: too many interim responses");
  }
}

// A body of announced length read straight into the piece the sink is
// handed: what came in with the header first, then reads of the stream.
template <class Stream>
asio::awaitable<Out> read_announced(Stream& stream, beast::tcp_stream& tcp, Job& job, beast::flat_buffer& buffer,
                                    Outcome outcome, bool keep_alive) {
  std::unique_ptr<char[]> piece(new char[kPiece]);
  uint64_t left = *outcome.size;
  size_t have = static_cast<size_t>(std::min<uint64_t>(std::min(buffer.size(), kPiece), left));
  std::memcpy(piece.get(), buffer.data().data(), have);
  buffer.consume(have);
  left -= have;
  // More than the body came: this connection's next response can't be trusted.
  bool extra = buffer.size() > 0;
  for (;;) {
    boost::system::error_code failure;
    while (left > 0 && have < kPiece && !failure) {
      job.time_step(tcp);
      auto want = static_cast<size_t>(std::min<uint64_t>(kPiece - have, left));
      auto [ec, n] = co_await stream.async_read_some(asio::buffer(piece.get() + have, want), kTuple);
      have += n;
      left -= n;
      failure = ec;
    }
    if (have > 0) {
      job.delivered = true;
      if (!(*job.sink)(std::string_view(piece.get(), have), outcome.size)) {
        outcome.stopped = true;
        co_return outcome;
      }
      have = 0;
    }
    if (failure) co_return std::unexpected(read_error(failure));
    if (left == 0) break;
  }
  outcome.reusable = keep_alive && !extra;
  co_return outcome;
}

// A 2xx body handed to the sink in pieces of up to 64 KiB (one of
// announced length) or 256 KiB.
template <class Stream>
asio::awaitable<Out> read_to_sink(Stream& stream, beast::tcp_stream& tcp, Job& job) {
  beast::flat_buffer buffer;
  std::optional<bhttp::response_parser<bhttp::buffer_body>> head;
  if (auto read = co_await read_final_head(stream, tcp, job, buffer, head, boost::none); !read)
    co_return std::unexpected(read.error());
  auto& parser = *head;
  Outcome outcome{parser.get().result_int()};
  if (auto location = parser.get().find(bhttp::field::location); location != parser.get().end())
    outcome.location = std::string(location->value());
  if (auto size = parser.content_length()) outcome.size = *size;
  if (outcome.status < 200 || outcome.status > 299) {
    outcome.reusable = parser.is_done() && parser.keep_alive() && buffer.size() == 0;
    co_return outcome;
  }
  if (outcome.size)
    co_return co_await read_announced(stream, tcp, job, buffer, std::move(outcome), parser.keep_alive());
  // Chunked, or up to the end of the connection: through the parser.
  std::vector<char> piece(256 * 1024);
  while (!parser.is_done()) {
    parser.get().body().data = piece.data();
    parser.get().body().size = piece.size();
    job.time_step(tcp);
    auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, kTuple);
    auto got = piece.size() - parser.get().body().size;
    if (got > 0) job.delivered = true;
    if (got > 0 && !(*job.sink)(std::string_view(piece.data(), got), outcome.size)) {
      outcome.stopped = true;
      co_return outcome;
    }
    if (ec && ec != bhttp::error::need_buffer) co_return std::unexpected(read_error(ec));
  }
  outcome.reusable = parser.keep_alive() && buffer.size() == 0;
  co_return outcome;
}

template <class Stream>
asio::awaitable<Out> exchange(Stream& stream, beast::tcp_stream& tcp, Job& job) {
  // Two statements, not one conditional expression: g++ 12 destroys the
  // result of a co_await inside ?: twice when the awaited step failed.
  std::expected<void, Error> sent;
  if (job.upload)
    sent = co_await send_upload(stream, tcp, job);
  else
    sent = co_await send_string(stream, tcp, job);
  if (!sent) co_return std::unexpected(sent.error());
  if (job.sink) co_return co_await read_to_sink(stream, tcp, job);
  beast::flat_buffer buffer;
  std::optional<bhttp::response_parser<bhttp::string_body>> head;
  if (auto read = co_await read_final_head(stream, tcp, job, buffer, head, job.options.most_bytes); !read)
    co_return std::unexpected(read.error());
  auto& parser = *head;
  job.time_step(tcp);
  auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, kTuple);
  if (ec) co_return std::unexpected(read_error(ec));
  Outcome outcome{parser.get().result_int(), std::move(parser.get().body())};
  outcome.reusable = parser.keep_alive() && buffer.size() == 0;
  co_return outcome;
}

asio::awaitable<std::expected<std::unique_ptr<Open>, Error>> connect(const Job& job, ssl::context* tls_context,
                                                                     std::string origin) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [rec, found] = co_await resolver.async_resolve(job.target.host, job.target.port, kTuple);
  if (rec) co_return std::unexpected(error_of(Failure::unreachable, rec, "finding the host"));
  auto open = std::make_unique<Open>();
  open->origin = std::move(origin);
  open->plain = std::make_unique<beast::tcp_stream>(executor);
  open->plain->expires_at(job.step());
  if (auto [ec, at] = co_await open->plain->async_connect(found, kTuple); ec)
    co_return std::unexpected(error_of(Failure::unreachable, ec, "connecting"));
  // Small writes go at once: the TLS handshake's last flight and the
  // request after it would otherwise wait out the peer's delayed ack.
  boost::system::error_code unset;
  open->plain->socket().set_option(asio::ip::tcp::no_delay(true), unset);
  if (!tls_context) co_return open;

  open->tls = std::make_unique<TlsStream>(std::move(*open->plain), *tls_context);
  open->plain.reset();
  if (!internal::pin_host(open->tls->native_handle(), job.target.host))
    co_return failed(Failure::unusable, "the host can't be checked");
  open->tcp().expires_at(job.step());
  if (auto [ec] = co_await open->tls->async_handshake(ssl::stream_base::client, kTuple); ec)
    co_return std::unexpected(error_of(Failure::unreachable, ec, "TLS handshake"));
  co_return open;
}

// Nothing waits to be read on an idle connection that the server still keeps.
bool still_open(Open& open) {
  pollfd polled{open.tcp().socket().native_handle(), POLLIN, 0};
  return ::poll(&polled, 1, 0) == 0;
}

// The connection left open when it goes to the same origin and is still
// up, else a new one; left open again after an exchange that allows it.
asio::awaitable<Out> run(Job& job, Connection::Kept& kept, std::string origin) {
  auto open = std::move(kept.open);
  if (open && (open->origin != origin || !still_open(*open))) open.reset();
  job.reused = open != nullptr;
  if (!open) {
    auto made = co_await connect(job, kept.tls_context.get(), origin);
    if (!made) co_return std::unexpected(made.error());
    open = std::move(*made);
  }
  Out out;
  if (open->tls)
    out = co_await exchange(*open->tls, open->tcp(), job);
  else
    out = co_await exchange(*open->plain, open->tcp(), job);
  if (out && out->reusable) kept.open = std::move(open);
  co_return out;
}

// Readies the TLS context for this trust; a connection made with another goes first.
std::expected<void, Error> ready_tls(Connection::Kept& kept, const Options& options) {
  if (kept.tls_context && kept.trusted == options.trust) return {};
  kept.open.reset();
  auto made = internal::tls_context(options.trust);
  if (!made) return failed(Failure::unusable, made.error());
  kept.tls_context = std::move(*made);
  kept.trusted = options.trust;
  return {};
}

Out perform(Connection::Kept& kept, const Request& request, const Options& options, const Upload* upload,
            const Sink* sink) {
  auto deadline = options.limit ? Clock::now() + *options.limit : Clock::time_point::max();
  auto target = internal::target_of(request.url, "https", "http");
  if (!target) return failed(Failure::unusable, target.error());
  auto verb = bhttp::string_to_verb(request.method);
  if (verb == bhttp::verb::unknown) return failed(Failure::unusable, "unknown method");
  if (target->tls)
    if (auto ready = ready_tls(kept, options); !ready) return std::unexpected(ready.error());
  auto origin =
      fmt::format("{} {} {} {}", target->tls, target->host, target->port, options.trust ? options.trust->string() : "");

  for (int attempt = 0;; ++attempt) {
    Job job{*target, request, verb, options, deadline, upload, sink};
    std::optional<Out> result;
    kept.io->restart();
    asio::co_spawn(*kept.io, run(job, kept, origin), [&result](std::exception_ptr thrown, Out got) {
      if (thrown)
        result = failed(Failure::broken, "the exchange failed");
      else
        result = std::move(got);
    });
    if (options.limit)
      kept.io->run_until(deadline);
    else
      kept.io->run();
    if (!result) {
      // Whatever is still pending at the deadline is dropped with its context.
      kept.io = std::make_unique<asio::io_context>();
      return failed(Failure::timed_out, "no response in time");
    }
    // A kept connection the server reset or closed as it was used: a fetch
    // is asked again once, over a new one, when nothing of it was handed on
    // yet. Only a fetch: an upload or a post may have been acted on.
    bool again = attempt == 0 && !*result && job.reused && !job.delivered && !upload && verb == bhttp::verb::get &&
                 result->error().kind == Failure::broken;
    if (!again) return std::move(*result);
  }
}

}  // namespace

Connection::Connection() : kept_(std::make_unique<Kept>()) {}
Connection::~Connection() = default;

std::expected<Streamed, Error> Connection::stream(const Request& request, const Options& options, const Upload* upload,
                                                  const Sink* sink) {
  auto out = perform(*kept_, request, options, upload, sink);
  if (!out) return std::unexpected(out.error());
  return Streamed{out->status, out->stopped, std::move(out->location), out->size};
}

std::expected<Response, Error> send(const Request& request, const Options& options) {
  Connection::Kept kept;
  auto out = perform(kept, request, options, nullptr, nullptr);
  if (!out) return std::unexpected(out.error());
  return Response{out->status, std::move(out->body)};
}

std::expected<Streamed, Error> stream(const Request& request, const Options& options, const Upload* upload,
                                      const Sink* sink) {
  return Connection().stream(request, options, upload, sink);
}

bool safe_address(std::string_view url) {
  // Narrower than what the client speaks: a service names only these loopback forms.
  auto parsed = internal::absolute(url);
  if (!parsed || parsed->has_userinfo() || parsed->encoded_host().empty()) return false;
  if (parsed->scheme_id() == boost::urls::scheme::https) return true;
  if (parsed->scheme_id() != boost::urls::scheme::http) return false;
  auto host = parsed->host_address();
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

}  // namespace http
