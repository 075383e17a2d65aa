#include "launching/launching.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "agent_kind/agent_kind.h"
#include "base/clock/timings.h"
#include "launching_names/launching_names.h"
#include "panex/verbs.h"
#include "start_waits/start_waits.h"
#include "task/folders.h"
#include "text/text.h"
#include "threads/threads.h"

namespace launching {

using names::free_name;
using names::name_base;
using parts::Parts;

namespace {

nlohmann::json refused(std::string_view outcome, std::string message) {
  return {{"outcome", outcome}, {"message", std::move(message)}};
}

nlohmann::json kind_words() {
  nlohmann::json words = nlohmann::json::array();
  for (const auto& kind : agent_kind::kinds) words.push_back(kind.word);
  return words;
}

void set_state(Parts& service, const std::string& name, vorn::LaunchState state, std::string message) {
  service.launches().with([&](vorn::Launches& l) { vorn::update_launch(l, name, state, std::move(message)); });
}

std::optional<std::string> folder_for(Parts& service, const std::optional<std::string>& directory) {
  if (directory && !text::is_blank(*directory)) return *directory;
  if (auto pane = service.launcher().current_pane(); pane && pane->cwd) return *pane->cwd;
  if (auto home = service.env().get("HOME")) return *home;
  return std::nullopt;
}

// The inbox's targets and the names the ready-agent keeper holds: names a
// new agent can't take.
std::set<std::string, std::less<>> names_in_use(Parts& service) {
  auto names = service.inbox().with([](inbox::Inbox& in) {
    std::set<std::string, std::less<>> out;
    for (const auto& [key, entry] : in.entries()) out.insert(entry.target);
    return out;
  });
  names.merge(service.ready().names());
  return names;
}

// Under "launches lock": the folder's first name that neither `used` nor a
// launch record holds.
std::string pick_name(const vorn::Launches& launches, const std::set<std::string, std::less<>>& used,
                      std::string_view folder) {
  return free_name(name_base(folder), [&](const std::string& n) {
    return used.contains(n) || std::ranges::find(launches, n, &vorn::Launch::name) != launches.end();
  });
}

// The launch record of a new agent, made in the same hold of "launches
// lock" as the check that its name is free (or the pick of a free one when
// none was asked for), so two launches at once never share a name. None
// when the asked name is taken.
//
// The keeper picks its agent's name under its own lock, which this one
// can't take inside "launches lock": a name it took between the look at
// what is in use and the record is seen once the record is made, given
// back, and another picked (an asked one is taken).
std::optional<std::string> reserve(Parts& service, const std::string& asked, const std::string& folder) {
  auto used = asked.empty() ? names_in_use(service) : std::set<std::string, std::less<>>{};
  for (;;) {
    auto name = service.launches().with([&](vorn::Launches& launches) -> std::optional<std::string> {
      std::string name = asked.empty() ? pick_name(launches, used, folder) : asked;
      if (std::ranges::any_of(
              launches, [&](const vorn::Launch& l) { return l.name == name && l.state != vorn::LaunchState::failed; }))
        return std::nullopt;
      vorn::set_launch(launches, {.name = name, .directory = folder, .state = vorn::LaunchState::starting});
      return name;
    });
    if (!name || !service.ready().names().contains(*name)) return name;
    service.launches().with([&](vorn::Launches& launches) { vorn::end_launch(launches, *name); });
    if (!asked.empty()) return std::nullopt;
    used.insert(*name);
  }
}

}  // namespace

std::string default_agent_name(Parts& service, std::string_view folder) {
  const auto used = names_in_use(service);
  return service.launches().with([&](vorn::Launches& launches) { return pick_name(launches, used, folder); });
}

nlohmann::json launch_new(Parts& service, const std::string& text, bool confirm,
                          const std::optional<std::string>& name_in, const std::optional<std::string>& kind_in,
                          const std::optional<std::string>& directory, const std::optional<std::string>& model) {
  auto setup = service.setup().with([](vorn::Setup& s) { return s; });
  if (setup.state != vorn::SetupState::ready) return refused("not_ready", setup.message);
  const auto folder = folder_for(service, directory);
  if (!folder) return refused("no_folder", "There's no folder to start the agent in.");
  if (!confirm)
    return {{"outcome", "needs_confirm"},
            {"message", "Start a new agent for this request?"},
            {"name", default_agent_name(service, *folder)},
            {"kind", agent_kind::word(agent_kind::Kind::claude)},
            {"kinds", kind_words()},
            {"directory", *folder}};
  const std::string asked(name_in ? text::trim(*name_in) : "");
  std::string kind(kind_in ? text::trim(*kind_in) : "");
  if (kind.empty()) kind = agent_kind::word(agent_kind::Kind::claude);
  if (!task::known_kind(kind))
    return refused("unknown_kind", fmt::format("Can't start a \"{}\" agent yet \u2014 its questions aren't "
                                               "understood, so you couldn't answer it.",
                                               kind));
  if (auto missing = service.launcher().missing(kind)) return refused("not_installed", *missing);
  // A name of our own picking always keeps the rules.
  if (!asked.empty() && !panex::valid_agent_name(asked))
    return refused("name_invalid",
                   "Names use lowercase letters, digits, - or _, start with a letter, and are at most 32 characters.");
  const auto taken = [](const std::string& name) {
    return refused("name_taken", fmt::format("An agent named \"{}\" is already running. Pick another name.", name));
  };
  if (!asked.empty() && service.inbox().with([&](inbox::Inbox& in) { return in.find(asked) != nullptr; }))
    return taken(asked);
  const auto reserved = reserve(service, asked, *folder);
  if (!reserved) return taken(asked);
  const std::string name = *reserved;
  threads::spawn([service, folder = *folder, name, kind, model, text]() mutable {
    run_launch(service, folder, name, kind, model, text);
  });
  return {{"outcome", "starting"}, {"target", name}};
}

void run_launch(Parts service, std::string folder, std::string name, std::string kind, std::optional<std::string> model,
                std::string text) {
  clocks::Timings timings(name, service.clock());
  panex::Launcher& launcher = service.launcher();
  auto opened = launcher.open(folder, name);
  if (!opened)
    return set_state(service, name, vorn::LaunchState::failed,
                     fmt::format("Couldn't open a terminal for it ({}).", opened.error().text()));
  timings.mark("terminal opened");
  auto asking = launcher.start_model(name, kind, opened->root_pane, model);
  if (!asking) {
    (void)launcher.close(*opened);
    return set_state(service, name, vorn::LaunchState::failed,
                     fmt::format("Couldn't start it ({}). Closed its terminal.", asking.error().text()));
  }
  timings.mark("agent started");
  if (*asking) {
    set_state(service, name, vorn::LaunchState::asking, std::string(start_waits::asking_first));
    if (auto ready = launcher.wait_ready(name, start_waits::answered_within); !ready)
      return set_state(
          service, name, vorn::LaunchState::failed,
          fmt::format("Your request wasn't sent: it never became ready ({}). Send it again from the inbox.",
                      ready.error().text()));
  } else if (auto ready = launcher.wait_ready(name, start_waits::ready_within); !ready) {
    (void)launcher.close(*opened);
    return set_state(service, name, vorn::LaunchState::failed,
                     fmt::format("It didn't become ready ({}). Closed its terminal.", ready.error().text()));
  }
  timings.mark("agent ready");
  if (!text::is_blank(text)) {
    if (auto typed = launcher.prompt(name, text); !typed)
      return set_state(
          service, name, vorn::LaunchState::failed,
          fmt::format("Your request wasn't sent ({}). Send it again from the inbox.", typed.error().text()));
    timings.mark("request sent");
  }
  // Before the record goes: the pane watcher may list the agent only later.
  service.ready().keep_free(name);
  service.launches().with([&](vorn::Launches& launches) { vorn::end_launch(launches, name); });
}

}  // namespace launching
