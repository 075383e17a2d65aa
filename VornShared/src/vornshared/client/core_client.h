// The app side's only road to the core service: one kept connection to its
// Unix socket, one JSON line per request and per reply. A client is used
// from many threads; its calls run one at a time and block their thread
// (run them on Background, never on the main queue).
#pragma once

#include "vornshared/client/timed_reply.h"
#include "vornshared/codable/reply_decode.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace VornShared {

// A failure of the socket road. Enumerations with payloads are a variant of
// one struct per case, named as the case:
//   if (auto* r = std::get_if<CoreError::refused>(&error.value)) ... r->code
struct CoreError {
  struct refused {
    std::string code;
    std::string message;
    bool operator==(const refused&) const = default;
  };
  struct badReply {
    std::string text;
    bool operator==(const badReply&) const = default;
  };
  struct notRunning {
    bool operator==(const notRunning&) const = default;
  };
  struct timedOut {
    bool operator==(const timedOut&) const = default;
  };
  struct closed {
    bool operator==(const closed&) const = default;
  };

  std::variant<refused, badReply, notRunning, timedOut, closed> value;

  bool operator==(const CoreError&) const = default;
  // The text shown to the person, in the person's language.
  std::string errorDescription() const;
};

// A refusal as the phone-answering side reports it: the service's own
// refusal unchanged, every other failure as "unreachable" with its text.
struct CoreRefusal {
  std::string code;
  std::string message;

  static CoreRefusal from(const CoreError& error);
  bool operator==(const CoreRefusal&) const = default;
};

namespace Profile {

// The information list's "VornProfile" when it is a non-empty string, taken unchanged.
std::optional<std::string> current();
// `base`, then "-" and the profile when there is one.
std::string named(std::string_view base, const std::optional<std::string>& profile);

}  // namespace Profile

using Environment = std::map<std::string, std::string, std::less<>>;
Environment processEnvironment();

// VORN_SOCKET when it is set and not empty; else "wendle" + "-profile" +
// ".sock" in the user's private folder, by the service's own rule (a
// profile counts only when it is 1 to 16 lower-case letters or digits), so
// both sides meet on one socket. Fails only when the private folder can't be had.
std::expected<std::string, std::string> defaultSocketPath(const Environment& environment);

class CoreClient {
 public:
  using Params = nlohmann::json::object_t;

  // `timeout`: seconds each send or receive may wait; 0 waits without limit.
  // A time-out that is negative, not finite or beyond 10^9 s makes every
  // connection attempt fail with notRunning.
  CoreClient(std::string socketPath, double timeout);
  ~CoreClient();
  CoreClient(const CoreClient&) = delete;
  CoreClient& operator=(const CoreClient&) = delete;

  const std::string& socketPath() const { return socketPath_; }
  double timeout() const { return timeout_; }

  // The reply's result decoded into T; a result that doesn't decode is
  // badReply with the method and the decoder's description.
  template <class T>
  std::expected<T, CoreError> call(std::string_view method, const Params& params = {}) {
    auto result = callJson(method, params);
    if (!result) return std::unexpected(std::move(result.error()));
    return decodeResult<T>(method, *result);
  }

  template <class T>
  static std::expected<T, CoreError> decodeResult(std::string_view method, const nlohmann::json& result) {
    auto decoded = decode<T>(result);
    if (!decoded)
      return std::unexpected(
          CoreError{CoreError::badReply{std::string(method) + ": " + decoded.error().description()}});
    return std::move(*decoded);
  }

  // A reply read against one before it (client/kept_call.h): either the
  // numbers where it differs from `before`, when that is all, or the line
  // as it came and its result.
  struct Recalled {
    std::optional<std::vector<TimedNumber>> timed;
    std::string line;
    nlohmann::json result;
  };
  std::expected<Recalled, CoreError> callRecalling(std::string_view method, const Params& params,
                                                   const TimedReply* before);

  // The reply's result as compact JSON bytes ("{}" when it has none).
  std::expected<std::string, CoreError> callRaw(std::string_view method, const Params& params = {});
  std::expected<void, CoreError> send(std::string_view method, const Params& params = {});

  // A second client for slow calls: same socket, its own connection and
  // lock, this client's secret as of now.
  std::shared_ptr<CoreClient> waiting(double timeout) const;

  void useSecret(std::optional<std::string> secret);

  // A service answers on the socket (even one that refuses this client).
  bool answers();
  // A service answers and accepts this client's secret.
  bool answersUs();

  void disconnect();

 private:
  struct Attempt;

  std::expected<nlohmann::json, CoreError> callJson(std::string_view method, const Params& params);
  // One call, sent again only when none of it went out; a reply is read
  // against `before` when there is one.
  Attempt request(std::string_view method, const Params& params, const TimedReply* before);
  Attempt exchange(std::string_view method, const Params& params, const TimedReply* before);
  std::expected<void, CoreError> connect();
  std::expected<void, CoreError> writeAll(const std::string& line, bool& written);
  std::expected<std::string, CoreError> readLine();
  void dropConnection();

  const std::string socketPath_;
  const double timeout_;
  mutable std::mutex lock_;
  int fd_ = -1;
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of pending_ known to hold no newline
  unsigned long long nextId_ = 0;
  std::optional<std::string> secret_;
};

}  // namespace VornShared
