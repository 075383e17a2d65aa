// The two small replies the app reads beside the inbox: the readiness of the
// service's own terminals ("setup.status") and what quitting would leave
// running ("quit.check").
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <optional>
#include <string>

namespace VornShared {

struct Setup {
  enum class State { working, ready, failed };
  enum class Reason { panexMissing, failed };

  State state = State::working;
  std::string message;
  std::optional<Reason> reason;
  std::optional<std::string> note;

  bool operator==(const Setup&) const = default;
};

// What quitting the app does to the running agents.
enum class OnQuit { ask, keep, stop };

struct QuitCheck {
  std::int64_t runningAgents = 0;
  OnQuit onQuit = OnQuit::ask;
  bool operator==(const QuitCheck&) const = default;
};

constexpr auto json_enum(const Setup::State*) {
  return json::words<Setup::State>(
      {{"working", Setup::State::working}, {"ready", Setup::State::ready}, {"failed", Setup::State::failed}});
}
constexpr auto json_enum(const Setup::Reason*) {
  return json::words<Setup::Reason>(
      {{"panex_missing", Setup::Reason::panexMissing}, {"failed", Setup::Reason::failed}});
}
constexpr auto json_enum(const OnQuit*) {
  return json::words<OnQuit>({{"ask", OnQuit::ask}, {"keep", OnQuit::keep}, {"stop", OnQuit::stop}});
}

inline auto json_record(const Setup*) {
  return json::record("Setup", json::required("state", &Setup::state), json::required("message", &Setup::message),
                      json::field("reason", &Setup::reason), json::field("note", &Setup::note));
}

inline auto json_record(const QuitCheck*) {
  return json::record("QuitCheck", json::required("running_agents", &QuitCheck::runningAgents),
                      json::required("on_quit", &QuitCheck::onQuit));
}

}  // namespace VornShared
