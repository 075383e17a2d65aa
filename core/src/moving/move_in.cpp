/*
 * Moves an agent from the person's own pane server into Vorn's, on a thread started by start_move.
 * run_move waits until the agent is free, finds its conversation and resumes it in a new
 * workspace; the old process is ended after the new copy is ready, except for Vibe, whose old copy
 * must leave first. That order decides which failure sentences may say the agent stayed where it
 * was. start_elsewhere_move only starts the thread for elsewhere_move::run, which has its own
 * steps.
 */
#include "moving/moving.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent_kind/agent_kind.h"
#include "agent_view/agent_view.h"
#include "elsewhere/elsewhere.h"
#include "grok/grok.h"
#include "moving/elsewhere_move/elsewhere_move.h"
#include "opencode/opencode.h"
#include "panex/verbs.h"
#include "session/locate.h"
#include "start_waits/start_waits.h"
#include "threads/threads.h"
#include "vibe_names/vibe_names.h"

namespace moving {

using agent_view::state_word;
using parts::Parts;

namespace {

using namespace std::chrono_literals;

constexpr auto kBusyFor = 14400s;
constexpr auto kExitFor = 15s;
constexpr auto kEndFor = 5s;
constexpr auto kLook = 200ms;
constexpr auto kLimit = 5s;

bool free_now(const inbox::Entry& entry) {
  const std::string_view word = state_word(entry);
  return word == "idle" || word == "done";
}

// Kinds that aren't known are treated as claude and reach running_in at the end. The switch has no
// default, so the compiler can warn when a new kind isn't handled.
std::expected<session::Running, std::string> conversation(const panex::Flocket& yours, const inbox::Entry& entry) {
  switch (agent_kind::parse_or_claude(entry.kind)) {
    case agent_kind::Kind::codex:
      return session::running_codex(yours, entry.pane_id);
    case agent_kind::Kind::opencode:
      return session::running_opencode(yours, entry.pane_id, entry.cwd);
    case agent_kind::Kind::vibe:
      return session::running_vibe(yours, entry.pane_id);
    case agent_kind::Kind::grok:
      return session::running_grok(yours, entry.pane_id);
    case agent_kind::Kind::claude:
      break;
  }
  return session::running_in(yours, entry.pane_id, entry.cwd);
}

// claude and codex agents keep their name; for the other three the kind's own module makes one
// from the old name and the conversation's id.
std::string moved_name(const inbox::Entry& entry, const std::string& id) {
  switch (agent_kind::parse_or_claude(entry.kind)) {
    case agent_kind::Kind::vibe:
      return vibe::move_name(entry.target, id);
    case agent_kind::Kind::grok:
      return grok::move_name(entry.target, id);
    case agent_kind::Kind::opencode:
      return opencode::move_name(entry.target, id);
    case agent_kind::Kind::claude:
    case agent_kind::Kind::codex:
      break;
  }
  return entry.target;
}

// Whether the process still runs in the pane; a pane that can't be read
// counts as left.
bool still_in(const panex::Flocket& yours, const std::string& pane, std::uint32_t pid) {
  auto processes = panex::foreground_processes(yours, pane);
  return processes && std::ranges::any_of(*processes, [&](const auto& p) { return p.pid == pid; });
}

// Waits until the process has left the pane; false when it is still
// there at the deadline.
bool left(Parts& service, const std::string& pane, std::uint32_t pid, clocks::Duration limit) {
  // The pane is looked at before the clock, so there is at least one look, and a process that left
  // during the last sleep still counts as gone.
  for (const auto until = service.clock().now() + limit;;) {
    if (!still_in(service.flockets().yours, pane, pid)) return true;
    if (service.clock().now() >= until) return false;
    service.clock().sleep(kLook);
  }
}

}  // namespace

void run_move(Parts service, std::string name) {
  const auto set = [&](vorn::MoveState state, std::optional<std::string> message) {
    service.moves().with([&](vorn::Moves& moves) { vorn::set_move(moves, name, state, std::move(message)); });
  };
  const auto fail = [&](std::string message) { set(vorn::MoveState::failed, std::move(message)); };
  const panex::Flocket& yours = service.flockets().yours;
  inbox::Entry entry;
  for (const auto until = service.clock().now() + kBusyFor;;) {
    // The entry is fetched anew each round, so the folder, pane and kind used below are those of
    // the look that found the agent free.
    auto found = entry_of(service, name);
    if (!found) return fail("It stopped before it could move.");
    entry = std::move(*found);
    if (free_now(entry)) break;
    if (service.clock().now() >= until) return fail("It was still busy after four hours, so it stayed where it was.");
    service.clock().sleep(1s);
  }
  set(vorn::MoveState::moving, std::nullopt);
  if (!entry.cwd) return fail("Its folder couldn't be read.");
  auto running = conversation(yours, entry);
  if (!running) return fail(fmt::format("Its conversation couldn't be found: {}.", running.error()));
  // parse, unlike parse_or_claude, can come back empty; an unknown kind is then simply not Vibe
  // and takes the path that ends the old copy last.
  const bool vibe = agent_kind::parse(entry.kind) == agent_kind::Kind::vibe;
  if (vibe) {
    // Nothing has been opened yet, so if the prompt can't be delivered or the process hasn't left
    // within 15 seconds, the move ends with the old copy in place.
    if (auto told = panex::prompt(yours, entry.target, "/exit"); !told)
      return fail(
          fmt::format("Its old copy couldn't be told to stop ({}), so it stayed where it was.", told.error().text()));
    if (!left(service, entry.pane_id, running->pid, kExitFor))
      return fail("Its old copy didn't stop, so it stayed where it was.");
  }
  const std::string new_name = moved_name(entry, running->id);
  panex::Launcher& launcher = service.launcher();
  auto opened = launcher.open(*entry.cwd, new_name);
  if (!opened) return fail(fmt::format("Couldn't open a terminal for it in Vorn ({}).", opened.error().text()));
  auto resumed = launcher.resume_as(new_name, opened->root_pane, running->id, entry.kind);
  // A failed resume takes the shape of a failed wait, so the branch below closes the new workspace
  // for both.
  auto ready = resumed ? launcher.wait_ready(new_name, start_waits::ready_within)
                       : panex::Done(std::unexpected(resumed.error()));
  if (!ready) {
    (void)launcher.close(*opened);
    if (vibe)
      return fail(fmt::format("It didn't come up in Vorn ({}). Resume it with: vibe --resume {}", ready.error().text(),
                              running->id));
    // True for the other kinds because their old process hasn't been signalled yet. Vibe's has
    // already left, so the message above gives the command to resume it instead.
    return fail(fmt::format("It didn't come up in Vorn ({}), so it stayed where it was.", ready.error().text()));
  }
  if (!vibe) {
    // Checked again right before the signal: a process id the old copy
    // left behind may belong to another program by now.
    if (still_in(yours, entry.pane_id, running->pid)) {
      // Sent only now that the new copy is ready, so the conversation has a running agent
      // throughout.
      auto ended = panex::output(
          process::Command{.program = "kill", .args = {"-TERM", std::to_string(running->pid)}, .timeout = kLimit});
      // From here on a failure is about the old copy only: the record says "failed" though the new
      // one is running and stays open, which is why the sentences say so.
      if (!ended || !ended->success())
        return fail("It's running in Vorn, but its old copy couldn't be ended. Close it yourself.");
      if (!left(service, entry.pane_id, running->pid, kEndFor))
        return fail("It's running in Vorn, but its old copy didn't end. Close it yourself.");
    }
  }
  set(vorn::MoveState::moved, std::nullopt);
}

void start_move(Parts service, std::string name) {
  // The thread holds its own Parts and name, since start_move may return, and its arguments be
  // gone, before the move is over.
  threads::spawn([service, target = std::move(name)]() mutable { run_move(service, target); });
}

void start_elsewhere_move(Parts service, std::string target) {
  threads::spawn([service, target = std::move(target)]() mutable {
    // Lives on the new thread's stack: run takes it by reference and returns only when the move is
    // over.
    elsewhere::Mac sources;
    elsewhere_move::run(service, target, sources);
  });
}

}  // namespace moving
