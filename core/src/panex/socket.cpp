/*
 * Carries each operation to the pane server as a JSON request line and decodes the line that comes
 * back. The public operations go through `ask`, `list` or `call`, and those three rest on
 * `exchange`, which opens a fresh connection for each request or works over `line_` when `keep_`
 * is set. The kept connection and the last listings are mutable members changed inside const
 * methods without a lock, so even two const calls on one kept client must not overlap.
 */
#include "panex/socket.h"

#include <fmt/format.h>

#include <cerrno>

#include "base/json/write.h"
#include "panex/internal/line_socket.h"

namespace panex::socket {
namespace {

Error io(const LineSocket::Fault& f) { return Error::io(f.text()); }

// One request and its reply line over a kept connection, opened first when
// there is none; a connection that fails is dropped.
std::expected<std::string, LineSocket::Fault> over_kept(std::unique_ptr<LineSocket>& kept,
                                                        const std::filesystem::path& path,
                                                        std::chrono::milliseconds limit, const std::string& request) {
  // The socket is stored in `kept` only after its read limit is set, so a failure on the way
  // leaves `kept` null and the next call connects afresh.
  if (!kept) {
    auto s = LineSocket::connect(path, limit);
    if (!s) return std::unexpected(s.error());
    if (auto r = s->set_read_limit(limit); !r) return std::unexpected(r.error());
    kept = std::make_unique<LineSocket>(std::move(*s));
  }
  // A failed write skips the read and travels on as the same kind of fault, so one reset below
  // covers both steps.
  auto written = kept->write_line(request);
  auto line = written ? kept->read_line() : std::unexpected(written.error());
  if (line && !line->ends_with('\n')) line = std::unexpected(LineSocket::Fault{ECONNRESET});  // gone before it answered
  if (!line) kept.reset();  // a reply half read would answer the next request
  return line;
}

}  // namespace

// The doubled braces print as single ones: id "a", method "pane.list" and empty params give
// {"id":"a","method":"pane.list","params":{}}. The id and method pass through json::wire too, as
// they need quoting and escaping like any JSON string.
std::string request_line(std::string_view id, std::string_view method, const nlohmann::json& params) {
  // Written around the params rather than copying them into a new object:
  // a watcher sends a few lines a second for as long as it runs.
  return fmt::format(R"({{"id":{},"method":{},"params":{}}})", json::wire(id), json::wire(method), json::wire(params));
}

Client::Client(std::filesystem::path path, std::chrono::milliseconds limit) : path_(std::move(path)), limit_(limit) {}

// Nothing is connected here; the first exchange finds `line_` null and opens it.
Client Client::kept(std::filesystem::path path, std::chrono::milliseconds limit) {
  Client client(std::move(path), limit);
  client.keep_ = true;
  return client;
}

// `line_`, `panes_` and `agents_` are left out on purpose. Two clients reading replies from one
// connection could take each other's lines.
Client::Client(const Client& other) : path_(other.path_), limit_(other.limit_), keep_(other.keep_) {}

// Copies into a temporary and moves that in, so the target's own connection and listings are
// replaced by the temporary's empty ones, even when both paths are equal.
Client& Client::operator=(const Client& other) {
  if (this != &other) *this = Client(other);
  return *this;
}

// The moves and the destructor are defaulted here because the header only declares LineSocket, and
// destroying a unique_ptr needs the complete type.
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

// Gives the raw reply line or an error; reading the envelope is left to the callers. A time-out
// becomes timed_out(limit_), so the caller learns the limit that ran out, while other faults keep
// their own text through `io`.
Result<std::string> Client::exchange(std::string_view id, std::string_view method, const nlohmann::json& params) const {
  if (keep_) {
    // Must be read before over_kept, which fills `line_` itself. Without it a failure on a
    // brand-new connection would be tried a second time as well.
    const bool reused = line_ != nullptr;
    const auto request = request_line(id, method, params);
    auto reply = over_kept(line_, path_, limit_, request);
    // A connection kept from before may have gone with the server that had
    // it (restarted since): one try on a new one. A time-out isn't tried again.
    if (!reply && reused && !reply.error().timed_out()) reply = over_kept(line_, path_, limit_, request);
    if (!reply) return std::unexpected(reply.error().timed_out() ? timed_out(limit_) : io(reply.error()));
    return std::move(*reply);
  }
  // Without `keep_` the socket is a local that lives for this exchange only, and a failure isn't
  // tried again.
  auto s = LineSocket::connect(path_, limit_);
  if (!s) return std::unexpected(s.error().timed_out() ? timed_out(limit_) : io(s.error()));
  if (auto r = s->set_read_limit(limit_); !r) return std::unexpected(io(r.error()));
  if (auto w = s->write_line(request_line(id, method, params)); !w)
    return std::unexpected(w.error().timed_out() ? timed_out(limit_) : io(w.error()));
  auto line = s->read_line();
  if (!line) return std::unexpected(line.error().timed_out() ? timed_out(limit_) : io(line.error()));
  return std::move(*line);
}

template <class T>
Result<T> Client::ask(std::string_view method, const nlohmann::json& params) const {
  auto line = exchange("inbox:" + std::string(method), method, params);
  if (!line) return std::unexpected(line.error());
  return decode<T>(*line);
}

// The caller picks the id here, unlike in `ask`, and gets the result as plain JSON without a
// record type.
Result<nlohmann::json> Client::call(std::string_view id, std::string_view method, const nlohmann::json& params) const {
  auto line = exchange(id, method, params);
  if (!line) return std::unexpected(line.error());
  return decode<nlohmann::json>(*line);
}

// Compares the whole reply line with the last one before decoding. That works because the id is
// built from the method alone, so it is the same on each call and can't make two equal listings
// differ.
template <class T>
Result<T> Client::list(std::string_view method, std::optional<Listed<T>>& last) const {
  auto line = exchange("inbox:" + std::string(method), method, nlohmann::json::object());
  if (!line) return std::unexpected(line.error());
  if (last && last->line == *line) return last->value;
  auto value = decode<T>(*line);
  // Only a reply that decoded is remembered, so an error reply leaves the last good listing in
  // place. The value is copied because it's also returned; the line is moved, as this is its last
  // use.
  if (value && keep_) last = Listed<T>{std::move(*line), *value};
  return value;
}

Result<std::vector<ListedPane>> Client::list_panes() const {
  // `this->` is needed, since the local `list` already hides the method of that name in its own
  // initializer.
  auto list = this->list<PaneList>("pane.list", panes_);
  if (!list) return std::unexpected(list.error());
  // Moves out of the local result, which is a copy, so the listing remembered in `panes_` stays
  // whole.
  return std::move(list->panes);
}

Result<std::vector<Agent>> Client::list_agents() const {
  auto list = this->list<AgentList>("agent.list", agents_);
  if (!list) return std::unexpected(list.error());
  return std::move(list->agents);
}

// `strip_ansi` is the opposite of `ansi`, and `format` is sent only for coloured text. A plain
// read of "a1" sends {"source":"visible","strip_ansi":true,"target":"a1"}.
Result<std::string> Client::read_visible(const std::string& target, bool ansi) const {
  nlohmann::json params = {{"source", "visible"}, {"strip_ansi", !ansi}, {"target", target}};
  if (ansi) params["format"] = "ansi";
  auto got = ask<ReadResult>("agent.read", params);
  if (!got) return std::unexpected(got.error());
  return std::move(got->read.text);
}

Result<std::string> Client::read_pane_visible(const std::string& pane_id, bool ansi) const {
  auto got = ask<ReadResult>(
      "pane.read",
      {{"format", ansi ? "ansi" : "text"}, {"pane_id", pane_id}, {"source", "visible"}, {"strip_ansi", !ansi}});
  if (!got) return std::unexpected(got.error());
  return std::move(got->read.text);
}

Result<std::vector<ForegroundProcess>> Client::foreground_processes(const std::string& pane_id) const {
  auto info = ask<ProcessInfoResult>("pane.process_info", {{"pane_id", pane_id}});
  if (!info) return std::unexpected(info.error());
  return std::move(info->process_info.foreground_processes);
}

// The reply is decoded as plain JSON just to find out whether it is an error; its value is
// dropped.
Result<void> Client::report_agent(const std::string& pane_id, const std::string& agent, const std::string& state,
                                  uint64_t seq) const {
  auto r = ask<nlohmann::json>(
      "pane.report_agent",
      {{"agent", agent}, {"pane_id", pane_id}, {"seq", seq}, {"source", "custom:vorn"}, {"state", state}});
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<void> Client::release_agent(const std::string& pane_id, const std::string& agent, uint64_t seq) const {
  auto r = ask<nlohmann::json>("pane.release_agent",
                               {{"agent", agent}, {"pane_id", pane_id}, {"seq", seq}, {"source", "custom:vorn"}});
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace panex::socket
