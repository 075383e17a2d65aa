/*
 * Starts a task with a suitable agent and answers which idle agents and project folders the
 * service knows. start_task_as checks the request, records the task, and only then hands the
 * prompt to an agent, so the snapshot precedes the agent's first change. If no agent takes the
 * prompt, the record and the commit notes are removed again. Data shared with other threads is
 * copied out under its own lock before it is used.
 */
#include "task_start/task_start.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "base/clock/timings.h"
#include "base/utf8/utf8.h"
#include "git/marks.h"
#include "launching/launching.h"
#include "panex/verbs.h"
#include "session/project.h"
#include "text/text.h"

namespace task_start {

using parts::Parts;
using service::Failure;

namespace {

namespace fs = std::filesystem;

// Resolves links so that two spellings of one folder compare equal. A folder that can't be
// resolved is compared as written.
std::string folder_key(const std::string& folder) {
  std::error_code ec;
  auto real = fs::canonical(folder, ec);
  return ec ? folder : utf8::lossy(real.string());
}

std::string last_component(const std::string& folder) { return utf8::lossy(fs::path(folder).filename().string()); }

// Gives the request to the agent chosen: its target and how.
struct Chosen {
  std::string agent;
  // "reused", "ready" or "new"; start_task_as treats anything but "new" as an agent that was
  // already running.
  std::string how;
};

// Tries the agent the person named, then a ready one, then a new launch. A named agent that is
// busy or can't be reached is an error and doesn't fall through to the others.
std::expected<Chosen, std::string> choose(Parts& service, const task::Start& start, const std::string& folder,
                                          const std::optional<std::string>& model, clocks::Timings& timings) {
  if (start.reuse && !text::is_blank(*start.reuse)) {
    const std::string name(text::trim(*start.reuse));
    // Checked again now, because the agent may have become busy or left since the person picked
    // it.
    const auto idle = idle_agents_in(service, folder, start.agent_kind);
    const auto found = std::ranges::find(idle, name, &Idle::target);
    if (found == idle.end())
      return std::unexpected(
          fmt::format("{} isn't free in {} any more. Start a new agent instead.", name, last_component(folder)));
    // An agent of Vorn's own gets the prompt through the launcher, any other through the person's
    // own socket.
    auto sent = found->origin == panex::Origin::Vorn
                    ? service.launcher().prompt(found->target, start.prompt)
                    : panex::prompt(service.flockets().yours, found->target, start.prompt);
    if (!sent)
      return std::unexpected(fmt::format("Your request wasn't sent to {} ({}).", found->target, sent.error().text()));
    timings.mark("request sent to an idle agent");
    return Chosen{found->target, "reused"};
  }
  // Three outcomes: a failure ends the start, a name means a ready agent took the prompt, and
  // neither means a new agent must be launched.
  auto claimed = service.ready().claim(folder, start.agent_kind, model, start.prompt);
  if (claimed.failure) return std::unexpected(*claimed.failure);
  if (claimed.name) return Chosen{*claimed.name, "ready"};
  auto reply = launching::launch_new(service, start.prompt, true, std::nullopt, start.agent_kind, folder, model);
  // Compared as JSON, so an outcome that is absent or not a string counts as not starting instead
  // of throwing.
  if (reply.value("outcome", nlohmann::json()) == "starting") {
    auto target = reply.find("target");
    // A launch that reports no target still counts as started, with an empty agent name.
    return Chosen{target != reply.end() && target->is_string() ? target->get<std::string>() : "", "new"};
  }
  auto message = reply.find("message");
  return std::unexpected(message != reply.end() && message->is_string() ? message->get<std::string>()
                                                                        : "The task couldn't start.");
}

}  // namespace

std::string task_root(const env::Env& env) { return env.value("VORN_TASK_ROOT").value_or(home_root(env)); }

std::string home_root(const env::Env& env) { return env.get("HOME").value_or(""); }

// The checks that can refuse cheaply come before task::start, which takes the snapshot. From there
// on, every failure must go through forget_and_fail, or the list would keep a task that no agent
// works on.
std::expected<task::Started, std::string> start_task_as(Parts& service, const task::Start& start,
                                                        const std::string& root, bool remember) {
  if (!task::known_kind(start.agent_kind))
    return std::unexpected(fmt::format("Vorn can't start a \"{}\" agent.", start.agent_kind));
  auto folder = task::checked_folder(start.folder, root);
  if (!folder) return std::unexpected(folder.error());
  if (!task::inside(*folder, root))
    return std::unexpected("Vorn starts tasks in folders inside your home folder. Pick one there.");
  // Copies the setup, so its lock isn't held during the snapshot and the launch.
  const auto setup = service.setup().with([](vorn::Setup& s) { return s; });
  if (setup.state != vorn::SetupState::ready)
    return std::unexpected(setup.message.empty() ? "Vorn's terminals aren't ready yet. Try again in a moment."
                                                 : setup.message);
  clocks::Timings timings("task.start", service.clock());
  task::Start resolved = start;
  resolved.folder = *folder;
  auto started = task::start(resolved);
  if (!started) return std::unexpected(started.error());
  commit::note_start(started->task_id, *folder, service.env());
  timings.mark("snapshot, listing and git status taken");
  const auto forget_and_fail = [&](std::string message) -> std::expected<task::Started, std::string> {
    task::forget(started->task_id);
    commit::forget(started->task_id);
    return std::unexpected(std::move(message));
  };
  // task::start checks the model but doesn't hand back the result, which is needed here for
  // choosing the agent.
  auto model = task::checked_model(start.agent_kind, start.model);
  if (!model) return forget_and_fail(model.error());
  auto chosen = choose(service, start, *folder, *model, timings);
  if (!chosen) return forget_and_fail(chosen.error());
  const auto now = service.clock().now();
  // Sets only these fields of the current record, so marks that a recap made since the task was
  // recorded survive.
  task::update(started->task_id, [&](task::Task& record) {
    record.agent = chosen->agent;
    // Starts the 20 seconds in which an idle look of an already running agent isn't taken for the
    // task's end.
    if (chosen->how != "new") record.started = now;
  });
  // Reached only after an agent took the task, so failed starts don't shape the preferences or the
  // ready agents.
  if (remember) {
    task::note_use(task::Prefs::path(), *folder, start.agent_kind);
    service.ready().want(*folder, start.agent_kind, *model);
  }
  started->agent = chosen->agent;
  started->how = chosen->how;
  return std::move(*started);
}

// The order is the preference: the first entry suits best.
std::vector<Idle> idle_agents_in(Parts& service, const std::string& folder, const std::string& kind) {
  const std::string key = folder_key(folder);
  const auto launching = service.launches().with([](vorn::Launches& launches) {
    std::set<std::string> out;
    for (const auto& l : launches) out.insert(l.name);
    return out;
  });
  const auto talking = service.talk().with([](talk::Talk& t) {
    std::set<std::string> out;
    for (const auto& m : t.waiting()) out.insert(m.from.name);
    return out;
  });
  const auto listed = service.inbox().with([](inbox::Inbox& in) { return in.listed(); });
  std::vector<std::pair<int, Idle>> ranked;
  for (const auto& e : listed) {
    // Leaves out agents with an open question and those whose folder isn't known.
    if (e.kind != kind || e.question || e.origin == panex::Origin::Elsewhere || !e.cwd) continue;
    if (e.reported != panex::AgentState::Idle && e.reported != panex::AgentState::Done) continue;
    // An agent that is still launching, or whose message is waiting in the talk, isn't free even
    // if it reports idle.
    if (launching.contains(e.target) || talking.contains(e.target)) continue;
    const std::string cwd = folder_key(*e.cwd);
    const bool same_folder = cwd == key;
    // An agent deeper in a project also fits when the requested folder is that project's root.
    if (!same_folder && session::project_of(cwd).root != key) continue;
    // The origin outweighs the folder: Vorn's agent in the folder itself ranks 0, Vorn's elsewhere
    // in the project 1, another's in the folder 2, another's elsewhere 3.
    const int rank = (e.origin == panex::Origin::Vorn ? 0 : 2) + (same_folder ? 0 : 1);
    ranked.push_back({rank, Idle{e.target, e.origin}});
  }
  // Stable, so agents of equal rank keep the inbox's order.
  std::ranges::stable_sort(ranked, {}, &std::pair<int, Idle>::first);
  std::vector<Idle> out;
  for (auto& [rank, idle] : ranked) out.push_back(std::move(idle));
  return out;
}

// Checks against the home folder itself, so VORN_TASK_ROOT has no effect here.
std::expected<std::string, Failure> branch_folder(const std::string& folder, const env::Env& env) {
  const std::string home = home_root(env);
  auto checked = task::checked_folder(folder, home);
  if (!checked) return std::unexpected(Failure{std::string(failure_code::bad_folder), checked.error()});
  if (!task::inside(*checked, home))
    return std::unexpected(Failure{std::string(failure_code::bad_folder),
                                   "Vorn opens pull requests only for projects inside your home folder."});
  return *checked;
}

// Each root appears once, in the order the inbox first names it. exclude is compared as plain
// text, so it must be spelled the way project_of returns roots.
std::vector<std::string> project_roots(Parts& service, const std::string& exclude) {
  const auto listed = service.inbox().with([](inbox::Inbox& in) { return in.listed(); });
  std::vector<std::string> roots;
  for (const auto& e : listed) {
    if (!e.cwd) continue;
    std::string root = session::project_of(*e.cwd).root;
    if (root != exclude && std::ranges::find(roots, root) == roots.end()) roots.push_back(std::move(root));
  }
  return roots;
}

}  // namespace task_start
