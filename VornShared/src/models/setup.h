// The two small replies the app reads beside the inbox: the readiness of the
// service's own terminals ("setup.status") and what quitting would leave
// running ("quit.check").
#pragma once

#include "client/json_decode.h"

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

template <>
struct EnumWords<Setup::State> {
  static constexpr std::array words{std::pair{Setup::State::working, "working"},
                                    std::pair{Setup::State::ready, "ready"}, std::pair{Setup::State::failed, "failed"}};
};
template <>
struct EnumWords<Setup::Reason> {
  static constexpr std::array words{std::pair{Setup::Reason::panexMissing, "panex_missing"},
                                    std::pair{Setup::Reason::failed, "failed"}};
};
template <>
struct EnumWords<OnQuit> {
  static constexpr std::array words{std::pair{OnQuit::ask, "ask"}, std::pair{OnQuit::keep, "keep"},
                                    std::pair{OnQuit::stop, "stop"}};
};

inline auto jsonRecord(const Setup*) {
  return record(required("state", &Setup::state), required("message", &Setup::message),
                optional("reason", &Setup::reason), optional("note", &Setup::note));
}

inline auto jsonRecord(const QuitCheck*) {
  return record(required("running_agents", &QuitCheck::runningAgents), required("on_quit", &QuitCheck::onQuit));
}
inline Json encode(OnQuit onQuit) { return rawValue(onQuit); }

}  // namespace VornShared
