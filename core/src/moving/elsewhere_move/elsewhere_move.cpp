/*
 * Moves an agent by resuming its conversation in one of Vorn's terminals and only then dealing
 * with the old process. run waits in wait_free, looks up the conversation, opens a workspace and
 * resumes there; leave_old comes last, so a failure before it leaves the old copy untouched.
 * leave_old asks why_not_end whether the process may be ended, signals it through Hold, and
 * otherwise gives back the close_it sentence. The state reaches the app only through report, with
 * the list of moves locked just for that one change.
 */
#include "moving/elsewhere_move/elsewhere_move.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "elsewhere/elsewhere.h"
#include "panex/verbs.h"
#include "moving/rewire.h"
#include "process/process.h"
#include "start_waits/start_waits.h"
#include "text/text.h"

namespace moving::elsewhere_move {

using parts::Parts;

namespace {

constexpr auto kLongest = std::chrono::hours(4);
constexpr auto kRound = std::chrono::seconds(1);
constexpr auto kGone = std::chrono::seconds(5);
constexpr auto kLook = std::chrono::milliseconds(200);

using vorn::MoveState;

void report(Parts& service, const std::string& target, MoveState state,
            std::optional<std::string> message = std::nullopt) {
  service.moves().with([&](vorn::Moves& moves) { vorn::set_move(moves, target, state, std::move(message)); });
}

bool resting(panex::AgentState state) { return state == panex::AgentState::Idle || state == panex::AgentState::Done; }

// Idle or done, and no question, or one an allowance is about to answer.
bool free(const inbox::Entry& entry) { return resting(entry.reported) && (!entry.question || entry.covered()); }

// The process at `pid`, while it is still the one that started then.
bool still(elsewhere::Sources& sources, std::uint32_t pid, const std::string& started,
           std::optional<elsewhere::ProcessNow>* now = nullptr) {
  // Both start times have their whitespace collapsed, so a difference in spacing alone doesn't
  // make them differ. `now` is filled in even when the answer is false.
  auto seen = elsewhere::process_now(sources, pid);
  if (now) *now = seen;
  return seen && text::collapse(seen->started) == text::collapse(started);
}

// A hold on the old process, so the signal can't reach another process
// that reuses its pid (a pidfd where the system has them).
class Hold {
 public:
  explicit Hold(std::uint32_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    // When the system refuses, the descriptor is negative and end() falls back to the kill
    // command.
    fd_ = process::Fd(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
#endif
  }
  // SIGTERM; false when it couldn't be sent.
  bool end() const {
#ifdef SYS_pidfd_send_signal
    if (fd_.get() >= 0) return syscall(SYS_pidfd_send_signal, fd_.get(), SIGTERM, nullptr, 0) == 0;
#endif
    // This way has only the number to go by, so it relies on the caller having checked still()
    // just before.
    auto ran = panex::output(process::Command{.program = "kill", .args = {"-TERM", std::to_string(pid_)}});
    return ran && ran->success();
  }

 private:
  std::uint32_t pid_;
  process::Fd fd_;
};

// Steps 2: waits for the agent to be free; its entry, or none after a
// final report.
std::optional<inbox::Entry> wait_free(Parts& service, const std::string& target) {
  const auto deadline = service.clock().now() + kLongest;
  for (;;) {
    auto entry = entry_of(service, target);
    if (!entry) {
      report(service, target, MoveState::failed, "It stopped before it could move.");
      return std::nullopt;
    }
    // Looked at before the deadline, so an agent found free on the last round still moves.
    if (free(*entry)) return entry;
    if (service.clock().now() >= deadline) {
      report(service, target, MoveState::failed, "It was still busy after four hours, so it stayed where it was.");
      return std::nullopt;
    }
    service.clock().sleep(kRound);
  }
}

// Ends the old copy when that is safe; the message of the final report.
std::optional<std::string> leave_old(Parts& service, const inbox::Entry& moved, const elsewhere::Known& known,
                                     elsewhere::Sources& sources) {
  // Taken before the check below: the hold is on whichever process has the pid now, and still()
  // then shows that it is the right one. The other way round, the pid could change hands in
  // between.
  Hold hold(known.pid);
  std::optional<elsewhere::ProcessNow> now;
  if (!still(sources, known.pid, known.started, &now)) return std::nullopt;  // it ended by itself
  // Looked up afresh, since the person may have gone on using the old copy while the new one came
  // up. An entry that is gone counts as not idle.
  const bool idle = service.inbox().with([&](inbox::Inbox& in) {
    const inbox::Entry* entry = in.get(moved.origin, moved.pane_id);
    return entry && resting(entry->reported) && !entry->needs_you();
  });
  if (auto why = why_not_end(known.place, now->parent, idle, commands_running_under(known.pid).size())) return why;
  // The checks above ran other programs and took time, so the process is looked at once more right
  // before the signal.
  if (!still(sources, known.pid, known.started) || !hold.end()) return close_it(known.place);
  // SIGTERM may be handled slowly or ignored, so the process gets five seconds, looked at every
  // 200 ms, before the person is asked to close it.
  for (const auto until = service.clock().now() + kGone; service.clock().now() < until;) {
    service.clock().sleep(kLook);
    if (!still(sources, known.pid, known.started)) return std::nullopt;
  }
  return close_it(known.place);
}

}  // namespace

// Every condition must hold. In "Ghostty" with parent "-zsh", nothing running and idle, the dash
// is dropped, zsh is a known shell, and nothing is returned. With one command running, or a parent
// given as a path such as "/bin/zsh", the close_it sentence comes back instead.
std::optional<std::string> why_not_end(const std::optional<std::string>& place,
                                       const std::optional<std::string>& parent, bool idle, std::size_t running) {
  static constexpr std::array<std::string_view, 13> kApps = {"Zed",      "Warp",     "tmux",     "iTerm",   "kitty",
                                                             "Hyper",    "Cursor",   "Ghostty",  "WezTerm", "VS Code",
                                                             "Terminal", "Windsurf", "Alacritty"};
  static constexpr std::array<std::string_view, 8> kShells = {"sh", "nu", "zsh", "ksh", "bash", "fish", "dash", "tcsh"};
  if (!place) return close_it(place);
  // Login shells carry a leading dash in their name. With no parent the view is empty and
  // under_shell is false.
  std::string_view shell = parent ? std::string_view(*parent) : std::string_view();
  while (shell.starts_with('-')) shell.remove_prefix(1);
  const bool app = std::ranges::find(kApps, *place) != kApps.end();
  const bool under_shell = parent && std::ranges::find(kShells, shell) != kShells.end();
  if (app && under_shell && running == 0 && idle) return std::nullopt;
  return close_it(place);
}

std::string close_it(const std::optional<std::string>& place) {
  if (!place) return "It's running in Vorn. Its old copy is still open where you started it: close it there.";
  return fmt::format("It's running in Vorn. Its old copy is still open in {}: close it there.", *place);
}

void run(Parts service, const std::string& target, elsewhere::Sources& sources) {
  auto entry = wait_free(service, target);
  if (!entry) return;
  report(service, target, MoveState::moving);
  const auto fail = [&](std::string message) { report(service, target, MoveState::failed, std::move(message)); };
  if (!entry->cwd) return fail("Its folder couldn't be read.");
  // Looked up only after the wait, which may have lasted hours; the process may have ended or
  // changed since the move was asked for.
  auto known = elsewhere::lookup(entry->pane_id);
  if (!known) return fail("It stopped before it could move.");
  if (!known->session_id) return fail("Its conversation couldn't be found.");
  if (!known->transcript)
    return fail("Nothing has been said in it yet, so there's nothing to move. Start a new agent in Vorn instead.");
  const std::string& session = *known->session_id;
  // A target that isn't a valid name is replaced by one made from the session id: an id starting
  // "0a1b2c3d-" gives "moved-0a1b2c3d".
  const std::string name = panex::valid_agent_name(target) ? target : "moved-" + session.substr(0, 8);
  panex::Launcher& launcher = service.launcher();
  auto opened = launcher.open(*entry->cwd, name);
  if (!opened) return fail(fmt::format("Couldn't open a terminal for it in Vorn ({}).", opened.error().text()));
  auto resumed = launcher.resume_as(name, opened->root_pane, session, entry->kind);
  // A failed resume is turned into the same kind of outcome as a failed wait, so one branch below
  // closes the workspace for both.
  auto ready =
      resumed ? launcher.wait_ready(name, start_waits::ready_within) : panex::Done(std::unexpected(resumed.error()));
  if (!ready) {
    (void)launcher.close(*opened);
    return fail(fmt::format("It didn't come up in Vorn ({}), so it stayed where it was.", ready.error().text()));
  }
  // leave_old runs before the report, so "moved" appears only once the old copy has been dealt
  // with. It is "moved" even if that copy stays open; the message then says where to close it.
  report(service, target, MoveState::moved, leave_old(service, *entry, *known, sources));
}

}  // namespace moving::elsewhere_move
