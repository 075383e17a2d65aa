/*
 * Sends requests to the core service over one kept Unix socket and turns the replies into results
 * or CoreError values. The public calls meet in request, which holds lock_ for the whole round
 * trip and runs exchange once, or a second time after a drop that came before any byte was sent.
 * exchange connects when fd_ is negative, writes the line, then reads lines until one carries its
 * id. lock_ guards fd_, pending_, scanned_, nextId_ and secret_, so exchange and the methods below
 * it expect it to be held. A failed write or read closes the connection, and the next call opens
 * another.
 */
#include "vornshared/client/core_client.h"

#include "base/env/env.h"
#include "base/json/write.h"
#include "base/utf8/utf8.h"
#include "common/failure_code.h"
#include "common/line_limit.h"
#include "common/profile.h"
#include "common/socket_path.h"
#include "vornshared/runtime/bundle.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace VornShared {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kReadSize = 65536;

CoreError failure(auto kase) { return CoreError{kase}; }

// Reads errno, so it must run straight after the failed send. EAGAIN here means the send time
// limit set in connect ran out.
CoreError sendFailure() {
  return errno == EAGAIN || errno == EWOULDBLOCK ? failure(CoreError::timedOut{}) : failure(CoreError::closed{});
}

}  // namespace

std::string CoreError::errorDescription() const {
  struct Describe {
    std::string operator()(const refused& r) const { return CoreWords::say(r.message); }
    std::string operator()(const badReply& b) const {
      return L("Vorn's service sent something unexpected: %@", {b.text});
    }
    std::string operator()(const notRunning&) const { return L("Vorn's service isn't running."); }
    std::string operator()(const timedOut&) const { return L("Vorn's service didn't answer in time."); }
    std::string operator()(const closed&) const { return L("The connection to Vorn's service dropped."); }
  };
  return std::visit(Describe{}, value);
}

CoreRefusal CoreRefusal::from(const CoreError& error) {
  if (const auto* refused = std::get_if<CoreError::refused>(&error.value)) return {refused->code, refused->message};
  return {std::string(failure_code::unreachable), error.errorDescription()};
}

namespace Profile {

std::optional<std::string> current() {
  auto value = Bundle::main()->info("VornProfile");
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

std::string named(std::string_view base, const std::optional<std::string>& profile) {
  std::string out(base);
  if (profile) out += "-" + *profile;
  return out;
}

}  // namespace Profile

Environment processEnvironment() {
  Environment out;
  for (auto& [name, value] : env::process().all()) out.emplace(std::move(name), std::move(value));
  return out;
}

std::expected<std::string, std::string> defaultSocketPath(const Environment& environment) {
  auto given = environment.find("VORN_SOCKET");
  auto name = Profile::current();
  // A profile that isn't valid counts as none, which gives the plain "wendle" name.
  auto profileName = name ? profile::valid(*name) : std::nullopt;
  // An unset VORN_SOCKET is passed as an empty string, so unset and empty are treated alike.
  return socket_path::in_private_dir(given != environment.end() ? given->second : "",
                                     Profile::named("wendle", profileName));
}

struct CoreClient::Attempt {
  // Holds a null Json, still a success, when timed is set.
  std::expected<Json, CoreError> outcome;
  bool written = false;                           // some byte of the request reached the socket
  std::optional<std::vector<TimedNumber>> timed;  // the reply is `before` but for these
  std::string line;                               // the reply as it came
};

CoreClient::CoreClient(std::string socketPath, double timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout) {}

CoreClient::~CoreClient() { disconnect(); }

std::expected<std::string, CoreError> CoreClient::callRaw(std::string_view method, const Params& params) {
  auto result = callJson(method, params);
  if (!result) return std::unexpected(std::move(result.error()));
  // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
  return result->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Waits for the reply like any other call and drops only its result, so a refusal still reaches
// the caller.
std::expected<void, CoreError> CoreClient::send(std::string_view method, const Params& params) {
  auto result = callJson(method, params);
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

std::expected<Json, CoreError> CoreClient::callJson(std::string_view method, const Params& params) {
  return std::move(request(method, params, nullptr).outcome);
}

std::expected<CoreClient::Recalled, CoreError> CoreClient::callRecalling(std::string_view method, const Params& params,
                                                                         const TimedReply* before) {
  Attempt attempt = request(method, params, before);
  if (!attempt.outcome) return std::unexpected(std::move(attempt.outcome.error()));
  return Recalled{std::move(attempt.timed), std::move(attempt.line), std::move(*attempt.outcome)};
}

CoreClient::Attempt CoreClient::request(std::string_view method, const Params& params, const TimedReply* before) {
  std::lock_guard guard(lock_);
  Attempt first = exchange(method, params, before);
  // Only closed with nothing written leads to a second try. If the service restarted between two
  // calls, the kept socket is stale: the first send fails, dropConnection resets fd_, and the
  // second exchange connects anew. A notRunning or timedOut failure is returned at once.
  if (first.outcome || first.written || !std::holds_alternative<CoreError::closed>(first.outcome.error().value))
    return first;
  // The connection had dropped before any of the request went out: the
  // service never saw it, so sending it on a new connection is safe. A
  // request that was written is never sent twice.
  return exchange(method, params, before);
}

namespace {

// Builds the whole line, newline included, because the newline is what ends a message. With id
// "7", method "setup.status", no params and no secret it gives
// {"id":"7","method":"setup.status","params":{}}.
std::string requestLine(std::string_view id, std::string_view method, const CoreClient::Params& params,
                        const std::optional<std::string>& secret) {
  // Written around the params, not copied into a new object: the app polls
  // for as long as it runs. The keys are in byte order, as a Json object's.
  std::string line = "{\"id\":" + json::wire(id) + ",\"method\":" + json::wire(method) + ",\"params\":{";
  bool first = true;
  for (const auto& [key, value] : params) {
    if (!first) line += ',';
    first = false;
    line += json::wire(key);
    line += ':';
    line += json::wire(value);
  }
  line += '}';
  if (secret) line += ",\"secret\":" + json::wire(*secret);
  line += "}\n";
  return line;
}

}  // namespace

CoreClient::Attempt CoreClient::exchange(std::string_view method, const Params& params, const TimedReply* before) {
  if (fd_ < 0)
    if (auto connected = connect(); !connected) return {std::unexpected(connected.error())};

  // The count goes on across reconnections, so an id isn't used again by this client. It is sent
  // as a string, and the reply must carry it as a string too.
  std::string id = std::to_string(++nextId_);
  std::string line = requestLine(id, method, params, secret_);

  bool written = false;
  if (auto sent = writeAll(line, written); !sent) {
    // A half-written line would spoil the next request: start afresh.
    dropConnection();
    return {std::unexpected(sent.error()), written};
  }

  while (true) {
    auto reply = readLine();
    if (!reply) return {std::unexpected(reply.error()), true};
    // The raw line is compared with the earlier reply first, which spares a full parse when only
    // numbers differ. If numbersIn gives nothing, the same line goes on to the parser below.
    if (before)
      if (auto timed = before->numbersIn(*reply, id)) return {Json(), true, std::move(timed)};
    // With exceptions turned off, bad JSON comes back as a discarded value. The connection stays
    // open after a badReply, since a whole line was taken from it.
    Json parsed = Json::parse(*reply, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
      return {std::unexpected(failure(CoreError::badReply{utf8::lossy(*reply)})), true};
    auto replyId = parsed.find("id");
    // Skips a line that answers another request. If call "7" ended on a bad line and its real
    // reply comes later, call "8" reads that reply and passes over it. Each receive has its own
    // time limit, so skipped lines can make a call last longer than timeout_.
    if (replyId == parsed.end() || !replyId->is_string() || replyId->get_ref<const std::string&>() != id) continue;

    auto error = parsed.find("error");
    // An "error" that isn't an object, such as null, doesn't count as a refusal. A missing or
    // non-string code or message gets a stand-by value, so a refusal is reported either way.
    if (error != parsed.end() && error->is_object()) {
      auto code = error->find("code");
      auto message = error->find("message");
      return {
          std::unexpected(failure(CoreError::refused{
              code != error->end() && code->is_string() ? code->get<std::string>() : std::string(failure_code::unknown),
              message != error->end() && message->is_string() ? message->get<std::string>()
                                                              : L("The service refused.")})),
          true};
    }
    auto result = parsed.find("result");
    return {result != parsed.end() ? std::move(*result) : Json::object(), true, std::nullopt, std::move(*reply)};
  }
}

// Works on a local descriptor and sets fd_ only after every check has passed. Each early exit
// after the socket is made goes through refuse, which closes it, so a failure leaves fd_ negative
// and leaks nothing.
std::expected<void, CoreError> CoreClient::connect() {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(failure(CoreError::notRunning{}));
  auto refuse = [fd] {
    ::close(fd);
    return std::unexpected(failure(CoreError::notRunning{}));
  };

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte leaves room for the terminating zero, which the zeroed address already holds. A
  // longer path is refused, not cut, since a cut path would name another socket.
  if (socketPath_.size() + 1 > sizeof(address.sun_path)) return refuse();
  std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return refuse();

  // The secret goes only to a service of this user.
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) return refuse();

  // Checked before the casts below, because converting NaN or an out-of-range double to an integer
  // is undefined.
  if (!std::isfinite(timeout_) || timeout_ < 0 || timeout_ > 1e9) return refuse();
  timeval limit{};
  // Splits the seconds in two: 2.5 gives tv_sec 2 and tv_usec 500000. Zero in both means no limit
  // to the kernel.
  limit.tv_sec = static_cast<time_t>(timeout_);
  limit.tv_usec = static_cast<suseconds_t>((timeout_ - static_cast<double>(limit.tv_sec)) * 1'000'000);
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) != 0)
    return refuse();

  fd_ = fd;
  pending_.clear();
  scanned_ = 0;
  return {};
}

// Loops because send may take only part of the line. written turns true with the first accepted
// byte and stays so even if a later send fails; request relies on it to decide whether a second
// try is allowed.
std::expected<void, CoreError> CoreClient::writeAll(const std::string& line, bool& written) {
  std::size_t done = 0;
  while (done < line.size()) {
    // MSG_NOSIGNAL: a vanished peer is an error here, not a signal.
    ssize_t n = ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      written = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return std::unexpected(sendFailure());
  }
  return {};
}

// Returns one line without its newline and leaves whatever follows it in pending_ for the next
// call. Bytes already searched are not searched again: with 70000 bytes held and no newline, the
// next search starts at 70000. After a line is taken scanned_ returns to 0, because the rest
// hasn't been searched.
std::expected<std::string, CoreError> CoreClient::readLine() {
  while (true) {
    auto newline = pending_.find('\n', scanned_);
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      scanned_ = 0;
      return line;
    }
    scanned_ = pending_.size();
    // Reached only when no newline was found, so it bounds how much an unfinished line can pile
    // up.
    if (scanned_ > line_limit::kMaxLine) {
      dropConnection();
      return std::unexpected(failure(CoreError::badReply{"The reply is longer than 16 MiB."}));
    }

    char buffer[kReadSize];
    ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
    if (n > 0) {
      pending_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // errno is read before dropConnection, whose close could change it. A receive of 0 bytes means
    // the peer closed, and is reported as closed. Dropping the connection on a time-out also keeps
    // the late reply from reaching a later call.
    bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    dropConnection();
    return std::unexpected(timedOut ? failure(CoreError::timedOut{}) : failure(CoreError::closed{}));
  }
}

void CoreClient::dropConnection() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
  scanned_ = 0;
}

// The lock is for reading this client's secret_; the new client needs none, as no other thread can
// reach it yet. A later useSecret here doesn't change the copy.
std::shared_ptr<CoreClient> CoreClient::waiting(double timeout) const {
  auto slow = std::make_shared<CoreClient>(socketPath_, timeout);
  std::lock_guard guard(lock_);
  slow->secret_ = secret_;
  return slow;
}

// Waits for a running call to finish, then applies from the next request on, over the same
// connection if one is open.
void CoreClient::useSecret(std::optional<std::string> secret) {
  std::lock_guard guard(lock_);
  secret_ = std::move(secret);
}

bool CoreClient::answers() {
  auto result = callJson("setup.status", {});
  // A refusal proves that something replied. A time-out, a drop or an unreadable reply counts as
  // no answer.
  return result || std::holds_alternative<CoreError::refused>(result.error().value);
}

bool CoreClient::answersUs() { return callJson("setup.status", {}).has_value(); }

// Can't interrupt a call in progress: it waits for lock_ until that call ends. The client stays
// usable, as the next call connects again.
void CoreClient::disconnect() {
  std::lock_guard guard(lock_);
  dropConnection();
}

}  // namespace VornShared
