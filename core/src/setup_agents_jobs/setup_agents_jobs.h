// The agents' set-up as the app sees it, and its jobs: installs and
// sign-ins that run in a visible terminal of the service's own pane server,
// each followed by one watcher thread until it ends.
//
// State, process-wide: the jobs table (one entry per kind: a running job or
// the failure of the last one) behind "setup jobs"; the own pane-server
// handle, set once by the first "agents.setup" given one; the last Mistral
// Vibe sign-in answer behind "vibe sign-in". Locks are held only for map
// reads and writes, never while a program runs or the pane server is asked.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/clock/clock.h"
#include "panex/flocket.h"
#include "setup_agents/setup_agents.h"
#include "sync/sync.h"

namespace setup_agents {

// One kind's state as the app gets it.
struct AgentSetup {
  Kind kind = Kind::claude;
  std::string name;
  Step step = Step::missing;
  std::optional<std::string> version;
  std::string command;
  std::optional<std::string> link;
  std::optional<std::string> line;
  std::optional<std::string> why;
  bool operator==(const AgentSetup&) const = default;
};
nlohmann::json to_json(const AgentSetup& setup);

struct Job {
  bool downloading = false;
  std::uint64_t bytes = 0;
  std::string screen;
  clocks::Steady changed_at;
  clocks::Steady download_started;
  bool from_github = false;
  std::string workspace;
  std::string pane;
  std::optional<std::string> link;
  std::optional<std::string> line;
  clocks::Steady started;
  std::uint32_t attempt = 1;
  Step step = Step::installing;
  std::uint8_t screens_passed = 0;
};

struct Failure {
  std::string why;
};

using Entry = std::variant<Job, Failure>;
locks::Named<std::map<Kind, Entry>>& jobs();

// The clock of the jobs and their watchers; tests give a manual one.
void use_clock(clocks::Clock& clock);
clocks::Clock& clock();

// Every kind in table order; records `own` for the Vibe check when first given.
std::vector<AgentSetup> status(const std::optional<panex::Flocket>& own);
AgentSetup one(Kind kind);
// Refusals are sentences for the person, one of them a program found
// already. The terminal opens in `env`'s home folder.
std::expected<AgentSetup, std::string> install(const panex::Flocket& own, Kind kind,
                                               const env::Env& env = env::process());
std::expected<AgentSetup, std::string> sign_in(const panex::Flocket& own, Kind kind);
std::expected<AgentSetup, std::string> begin(const panex::Flocket& own, Kind kind, Step step,
                                             const std::string& command, const env::Env& env = env::process());
AgentSetup cancel(const panex::Flocket& own, Kind kind);
// Ends the job whose terminal is `workspace`: closes it, and keeps `why` as the failure.
void finish(const panex::Flocket& own, Kind kind, const std::string& workspace, std::optional<std::string> why);

// Yes, no, or none for can't tell; Mistral Vibe's answer comes from the cache.
std::optional<bool> signed_in(Kind kind, const std::filesystem::path& program);
std::optional<bool> vibe_signed_in_now(const panex::Flocket& own, const std::filesystem::path& program);
std::optional<bool> look_at_vibe(const panex::Flocket& own, const std::filesystem::path& program);
// Whether a background Vibe check runs now.
bool vibe_check_running();

// ---- the job watcher ----

// Runs until the kind's job ends; on its own thread, started by `begin`.
void watch(panex::Flocket own, Kind kind);
// The size of what the process is writing, from lsof.
std::optional<std::uint64_t> follow_download(std::uint32_t pid);
// "Still downloading · 12.3 MB · 1 min 15 s · no data for 31 s".
std::string progress_line(bool downloading, std::uint64_t bytes, double running_s, double stalled_s, bool from_github);
// Why an install whose command ended with a status other than 0 failed.
std::string install_failure(Kind kind, std::int32_t status, std::string_view screen);

}  // namespace setup_agents
