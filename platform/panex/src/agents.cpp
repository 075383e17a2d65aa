/*
 * Works out what kind of agent a pane runs and its status, from detection and from reports sent by
 * named sources. report and release change the stored reports, and settle then merges them with
 * what was detected and says what changed. A source's sequence numbers must rise, or its message
 * is ignored.
 */
#include "agents.h"

#include <array>

namespace panex::agents {

bool valid_state(std::string_view word) {
  static constexpr std::array<std::string_view, 5> states = {"idle", "working", "blocked", "done", "unknown"};
  for (auto state : states)
    if (word == state) return true;
  return false;
}

// Forgetting the sequence numbers lets sources start low again. Kind and status stay, so the next
// settle can still see the change.
void new_foreground(Track& track, pid_t foreground) {
  track.foreground = foreground;
  track.detected.reset();
  track.reports.clear();
  track.last_seq.clear();
}

namespace {

bool fresh(Track& track, const std::string& source, uint64_t seq) {
  auto last = track.last_seq.find(source);
  // After 5, another 5 or a 4 is refused and 6 is taken.
  if (last != track.last_seq.end() && seq <= last->second) return false;
  track.last_seq[source] = seq;
  return true;
}

}  // namespace

bool report(Track& track, const std::string& source, const std::string& agent, const std::string& state, uint64_t seq,
            uint64_t order) {
  if (!fresh(track, source, seq)) return false;
  track.reports[source] = Report{agent, state, order};
  return true;
}

bool release(Track& track, const std::string& source, const std::string& agent, uint64_t seq) {
  if (!fresh(track, source, seq)) return false;
  auto it = track.reports.find(source);
  // A report that names another agent stays, yet the call returns true and its number is used up.
  if (it != track.reports.end() && it->second.agent == agent) track.reports.erase(it);
  return true;
}

Settled settle(Track& track, uint64_t& counter) {
  std::optional<std::string> kind = track.detected;
  std::string raw = "unknown";
  const Report* latest = nullptr;
  for (const auto& [source, r] : track.reports)
    if (latest == nullptr || r.order > latest->order) latest = &r;
  if (latest != nullptr) {
    kind = latest->agent;
    raw = latest->state;
  }

  // The earlier status counts only while the kind stays the same, so a new agent's first idle
  // isn't taken for finished work.
  std::optional<std::string> before = track.kind == kind ? track.status : std::nullopt;
  std::optional<std::string> status;
  // Idle after working becomes done, and further idles keep it done; blocked followed by idle is
  // plain idle.
  if (kind) status = raw == "idle" && (before == "working" || before == "done") ? "done" : raw;

  Settled settled{kind != track.kind, status != track.status};
  // Losing the status is reported as a change but doesn't advance the counter.
  if (settled.status_changed && status) {
    track.state_change_seq = ++counter;
    if (*status == "done") track.completion_seq = track.state_change_seq;
  }
  track.kind = kind;
  track.status = status;
  return settled;
}

}  // namespace panex::agents
