/*
 * Serves the rules over HTTP, with a control side where a test queues scripted replies, reads back
 * what was asked and cuts delays short. Each accepted connection gets its own thread, and its
 * requests are split by path prefix between control and service. All threads share one State,
 * whose mutex guards the scripts, the record and the release count.
 */
#include "ai_standin.h"

#include <fmt/format.h>
#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ai_rules.h"
#include "standin_server.h"

namespace services::ai {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using nlohmann::json;

struct Scripted {
  std::string path;
  // Zero means no scripted reply: the delay still applies, then the rules answer.
  unsigned status = 0;
  std::string body;
  std::chrono::milliseconds delay{0};
  int times = 1;
};

struct Seen {
  std::string path;
  std::string authorization;
  std::string body;
};

// Recorded bodies are raw request bytes, so they may not be valid UTF-8; replace keeps listing
// them from throwing.
std::string wire(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

struct Standin::State {
  Options options;
  Server server;

  std::mutex mutex;
  std::condition_variable released;
  // A count rather than a flag: a waiter that began at 3 leaves once it reads 4, while a wait
  // begun after that release starts from 4 and isn't cut short.
  std::uint64_t releases = 0;
  std::deque<Scripted> scripts;
  std::vector<Seen> seen;

  Answer control(std::string_view path, bhttp::verb method, const std::string& body) {
    std::lock_guard hold(mutex);
    if (path == "/control/requests" && method == bhttp::verb::get) {
      json list = json::array();
      for (const auto& s : seen)
        list.push_back({{"path", s.path}, {"authorization", s.authorization}, {"body", s.body}});
      return {200, wire({{"requests", list}})};
    }
    if (path == "/control/release" && method == bhttp::verb::post) {
      ++releases;
      released.notify_all();
      return {200, "{}"};
    }
    if (path == "/control/script" && method == bhttp::verb::post) {
      // Unparsable text gives a discarded value, which isn't an object, so it gets the same 400.
      auto asked = json::parse(body, nullptr, false);
      if (!asked.is_object() || !asked.contains("path") || !asked["path"].is_string())
        return {400, wire({{"error", "bad_request"}})};
      // {"path": "/v1/label", "delay_ms": 200} holds one label request for 200 ms, then lets the
      // rules answer.
      scripts.push_back({asked["path"].get<std::string>(), asked.value("status", 0u), asked.value("body", ""),
                         std::chrono::milliseconds(asked.value("delay_ms", 0)), asked.value("times", 1)});
      return {200, "{}"};
    }
    return {404, wire({{"error", "not_found"}})};
  }

  // Takes one use of the first script for the path.
  std::optional<Scripted> script_for(std::string_view path) {
    // The caller must hold the mutex. Queue order decides, so an earlier "*" is used before a
    // later exact path.
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (it->path != path && it->path != "*") continue;
      // Copied first, because the erase below destroys the entry on its last use.
      Scripted use = *it;
      if (--it->times <= 0) scripts.erase(it);
      return use;
    }
    return std::nullopt;
  }

  Answer service(std::string_view path, const std::string& authorization, const std::string& body) {
    std::optional<Scripted> scripted;
    {
      std::unique_lock hold(mutex);
      // Recorded before the token check, so refused requests are listed too; they return before
      // taking a script.
      seen.push_back({std::string(path), authorization, body});
      if (options.token && authorization != "Bearer " + *options.token) return {401, wire({{"error", "unauthorized"}})};
      scripted = script_for(path);
      if (scripted && scripted->delay.count() > 0) {
        auto at = releases;
        // The wait gives up the mutex, which lets the release request and other connections in;
        // the predicate ignores spurious wakes.
        released.wait_for(hold, scripted->delay, [&] { return releases != at; });
      }
    }
    // A scripted reply goes out as written, before the request's body is even parsed.
    if (scripted && scripted->status != 0) return {scripted->status, scripted->body};
    auto asked = json::parse(body, nullptr, false);
    if (asked.is_discarded()) return {400, wire({{"error", "bad_request"}})};
    return from_rules(path, asked);
  }

  Answer answer(const bhttp::request<bhttp::string_body>& request) {
    std::string path(request.target());
    // Control requests branch off here, so they are neither recorded nor matched against scripts.
    if (path.starts_with("/control/")) return control(path, request.method(), request.body());
    return service(path, std::string(request[bhttp::field::authorization]), request.body());
  }

  void serve(tcp::socket socket) {
    server.serve(std::move(socket), [this](auto& stream) {
      services::answer_requests(stream, [this](const auto& request) { return answer(request); });
    });
  }
};

Standin::Standin(std::shared_ptr<State> state) : state_(std::move(state)) {}
Standin::~Standin() = default;

std::expected<std::unique_ptr<Standin>, std::string> Standin::start(const Options& options) {
  auto state = std::make_shared<State>();
  state->options = options;
  if (auto opened = state->server.open(options.tls, options.port); !opened) return std::unexpected(opened.error());
  return std::unique_ptr<Standin>(new Standin(std::move(state)));
}

std::string Standin::url() const { return state_->server.url(); }

std::string Standin::certificate_pem() const { return state_->server.certificate_pem(); }

// Loops without returning; a failed accept just leads to the next one.
void Standin::run() {
  for (;;) {
    tcp::socket socket(state_->server.io);
    boost::system::error_code ec;
    state_->server.acceptor.accept(socket, ec);
    if (ec) continue;
    // The detached thread holds its own reference to the state, so a connection can outlast the
    // Standin.
    std::thread([state = state_, socket = std::move(socket)]() mutable { state->serve(std::move(socket)); }).detach();
  }
}

}  // namespace services::ai
