/*
 * Accepts connections on one port, sorts each request by its path and answers it from one of three
 * inner servers. `run` gives each connection a thread, whose `talk` reads a request, has `answer`
 * choose the server, and writes the reply back on the same connection. Control requests are a
 * direct call in this process, while the rest are copied over a new loopback connection by
 * `pass_on`. `start` brings the inner servers up before the front's own port opens, because their
 * ports and the callback between them have to be settled by then. One State is shared by the
 * connection threads.
 */
#include "services_standin.h"

#include <fmt/format.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>

#include "ai_standin.h"
#include "standin_server.h"
#include "transfer_standin.h"

namespace services::all {
namespace {

namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = boost::asio::ip::tcp;

using Request = bhttp::request<bhttp::string_body>;
using Response = bhttp::response<bhttp::string_body>;

// Bounds both the body read from a client and the answer read from an inner server. A client body
// above it ends the connection with no answer; an inner answer above it becomes the 502.
constexpr std::uint64_t kMostBytes = 256ull << 20;

// Takes a path without its query. Names are matched whole or with a trailing slash, so
// "/v1/cloud/machines" is not control's and falls through to the AI.
bool for_control(std::string_view path) {
  return path.starts_with("/control/") || path == "/v1/cloud/machine" || path.starts_with("/v1/cloud/machine/") ||
         path == "/v1/cloud/host/ready" || path == "/v1/cloud/host/idle" || path == "/v1/cloud/host/pairing" ||
         path.starts_with("/v1/cloud/host/away/");
}

bool for_transfer(std::string_view path) {
  for (std::string_view root : {"/v1/cloud/transfers", "/v1/cloud/changes", "/v1/cloud/host/transfers",
                                "/v1/cloud/host/changes", "/parts/", "/sink"})
    if (path.starts_with(root)) return true;
  return false;
}

// The port an inner stand-in's "http://127.0.0.1:<port>" names.
std::uint16_t port_of(const std::string& url) {
  return static_cast<std::uint16_t>(std::stoul(url.substr(url.rfind(':') + 1)));
}

}  // namespace

struct Standin::State {
  Options options;
  Server server;
  std::unique_ptr<control::Standin> control;
  std::unique_ptr<ai::Standin> ai;
  std::unique_ptr<transfer::Standin> transfer;
  // Both ports are set once in `start` and only read afterwards, so connection threads use them
  // without a lock.
  std::uint16_t ai_port = 0;
  std::uint16_t transfer_port = 0;

  // The request handed to an inner stand-in and its answer; a 502 when it
  // can't be reached.
  Response pass_on(const Request& request, std::uint16_t port) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    // The request belongs to the caller's parser, so a copy is changed. The inner server is told
    // to close after its answer, and the length is set anew from the body already read whole.
    Request forwarded = request;
    forwarded.keep_alive(false);
    forwarded.prepare_payload();
    // Each step runs only while `ec` is clear, so the first failure, whether connecting, writing
    // or reading, drops through to the 502.
    if (!ec) bhttp::write(socket, forwarded, ec);
    beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    parser.body_limit(kMostBytes);
    if (!ec) bhttp::read(socket, buffer, parser, ec);
    if (ec) {
      Response failed{bhttp::status::bad_gateway, request.version()};
      failed.body() = R"({"error":"unreachable"})";
      return failed;
    }
    return parser.release();
  }

  Response answer(const Request& request) {
    std::string target(request.target());
    std::string path = target.substr(0, target.find('?'));
    // Must come before `for_control`, whose "/control/" prefix would claim these two paths as
    // well.
    if (path == "/control/transfer/stall" || path == "/control/transfer/release") {
      if (path.ends_with("stall"))
        transfer->stall_part(0);
      else
        transfer->release();
      Response response{bhttp::status::ok, request.version()};
      response.set(bhttp::field::content_type, "application/json");
      response.body() = "{}";
      return response;
    }
    if (for_control(path)) {
      auto said = control->answer(std::string(request.method_string()), target,
                                  std::string(request[bhttp::field::authorization]), request.body());
      Response response{static_cast<bhttp::status>(said.status), request.version()};
      response.set(bhttp::field::content_type, "application/json");
      response.body() = said.body;
      return response;
    }
    return pass_on(request, for_transfer(path) ? transfer_port : ai_port);
  }

  template <class Stream>
  void talk(Stream& stream) {
    // Outlives the single request: bytes read past one message stay here for the next, while the
    // parser serves one message and is made anew.
    beast::flat_buffer buffer;
    for (;;) {
      boost::system::error_code ec;
      bhttp::request_parser<bhttp::string_body> parser;
      parser.body_limit(kMostBytes);
      bhttp::read(stream, buffer, parser, ec);
      if (ec) return;
      const auto& request = parser.get();
      auto response = answer(request);
      // The answer may come from an inner server that was told to close, so the version and
      // keep-alive are set back to what this client asked for.
      response.version(request.version());
      response.keep_alive(request.keep_alive());
      response.prepare_payload();
      bhttp::write(stream, response, ec);
      if (ec || !request.keep_alive()) return;
    }
  }
};

Standin::Standin(std::shared_ptr<State> state) : state_(std::move(state)) {}
Standin::~Standin() = default;

std::expected<std::unique_ptr<Standin>, std::string> Standin::start(const Options& options) {
  auto state = std::make_shared<State>();
  state->options = options;
  auto control =
      control::Standin::start({.tls = false, .token = options.token, .machine_token = options.machine_token});
  if (!control) return std::unexpected(control.error());
  state->control = std::move(*control);
  auto ai = ai::Standin::start({.tls = false, .token = options.token});
  if (!ai) return std::unexpected(ai.error());
  state->ai = std::move(*ai);
  state->ai_port = port_of(state->ai->url());
  // The transfer server compares the whole Authorization header, so the scheme word is added here:
  // token "abc" becomes "Bearer abc". With no token the value stays empty and nothing is checked.
  std::optional<std::string> credential;
  if (options.token) credential = "Bearer " + *options.token;
  std::optional<std::string> host_credential;
  if (options.machine_token) host_credential = "Machine " + *options.machine_token;
  auto transfer =
      transfer::Standin::start({.tls = false, .credential = credential, .host_credential = host_credential});
  if (!transfer) return std::unexpected(transfer.error());
  state->transfer = std::move(*transfer);
  state->transfer_port = port_of(state->transfer->url());
  // Lets the control server list the finished objects the transfer server holds. It is set before
  // the front takes its first request.
  state->control->objects_from([transfer = state->transfer.get()] { return transfer->objects(); });
  state->transfer->serve_in_background();
  std::thread([ai = state->ai.get()] { ai->run(); }).detach();
  if (auto opened = state->server.open(options.tls, options.port); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<Standin>(new Standin(std::move(state)));
}

std::string Standin::url() const { return state_->server.url(); }
std::string Standin::certificate_pem() const { return state_->server.certificate_pem(); }
control::Standin& Standin::control() { return *state_->control; }

void Standin::run() {
  for (;;) {
    tcp::socket socket(state_->server.io);
    boost::system::error_code ec;
    state_->server.acceptor.accept(socket, ec);
    if (ec) continue;
    // The copied `state` keeps the State alive for as long as the connection lasts, and the lambda
    // is mutable so the socket can be moved out of it.
    std::thread([state = state_, socket = std::move(socket)]() mutable {
      state->server.serve(std::move(socket), [&](auto& stream) { state->talk(stream); });
    }).detach();
  }
}

}  // namespace services::all
