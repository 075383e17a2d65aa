#include "session/foreground.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "panex/verbs.h"
#include "proc/proc.h"

namespace session {
namespace {

// One pane of one pane-server session: its socket, its session name.
using PaneOf = std::tuple<std::string, std::string, std::string>;

struct Answer {
  std::vector<panex::ForegroundProcess> processes;
  std::vector<std::uint64_t> starts;  // each process's, in clock ticks after boot
};

// A bound on the panes remembered; past it every answer is let go.
constexpr std::size_t kMostPanes = 1024;

std::mutex& kept_lock() {
  static std::mutex lock;
  return lock;
}

std::map<PaneOf, Answer>& kept() {
  static std::map<PaneOf, Answer> answers;
  return answers;
}

// The starts of the processes, when each still runs and the first leads
// its terminal's foreground; none otherwise.
std::optional<std::vector<std::uint64_t>> still_running(const std::vector<panex::ForegroundProcess>& processes) {
  std::vector<std::uint64_t> starts;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    auto stat = proc::stat(processes[i].pid);
    if (!stat) return std::nullopt;
    if (i == 0 && (stat->tpgid <= 0 || stat->tpgid != stat->pgrp)) return std::nullopt;
    starts.push_back(stat->start_ticks);
  }
  if (starts.empty()) return std::nullopt;
  return starts;
}

}  // namespace

std::expected<std::vector<panex::ForegroundProcess>, panex::Error> foreground_processes(const panex::Flocket& flocket,
                                                                                        const std::string& pane) {
  const auto socket = flocket.socket_path();
  const PaneOf key{socket ? socket->string() : "", flocket.session_name.value_or(""), pane};
  std::optional<Answer> last;
  {
    std::lock_guard hold(kept_lock());
    if (auto it = kept().find(key); it != kept().end()) last = it->second;
  }
  if (last && still_running(last->processes) == last->starts) return last->processes;

  auto asked = panex::foreground_processes(flocket, pane);
  auto starts = asked ? still_running(*asked) : std::nullopt;
  std::lock_guard hold(kept_lock());
  if (!starts) {
    kept().erase(key);
  } else {
    if (kept().size() >= kMostPanes) kept().clear();
    kept().insert_or_assign(key, Answer{*asked, std::move(*starts)});
  }
  return asked;
}

}  // namespace session
