/*
 * Starts, cancels and ends one terminal job per kind and reports each kind's state as an
 * AgentSetup. A job begins in begin(), which opens a workspace, types the command with a done
 * marker, puts a Job in the table and starts a watch() thread; it leaves through finish() or
 * cancel(). one() merges the table's entry with what the installed program says of itself, and
 * most public calls answer with it. Mistral Vibe's sign-in can only be read off its screen, so
 * that answer is cached and refreshed by a background thread. Locks cover table and cache access
 * only, so the slow work happens on copies.
 */
#include "setup_agents_jobs/setup_agents_jobs.h"

#include <fmt/format.h>

#include <atomic>

#include "base/json/write.h"
#include "panex/verbs.h"
#include "question/parse.h"
#include "text/text.h"
#include "threads/threads.h"
#include "vibe/vibe.h"

namespace setup_agents {
namespace {

namespace fs = std::filesystem;

// Not owned: a clock given to use_clock must outlive each thread that may still read it, watchers
// included. It is atomic because those threads load it while another may swap it.
std::atomic<clocks::Clock*> used_clock{&clocks::real()};

// Empty until status() is first given a handle. signed_in() starts no background Vibe check before
// that.
locks::Named<std::optional<panex::Flocket>>& own_handle() {
  static locks::Named<std::optional<panex::Flocket>> handle{"own pane server"};
  return handle;
}

struct VibeSignIn {
  clocks::Steady at;
  bool yes = false;
};

// `last` stays empty until a check gives a definite answer. `running` covers only the background
// check that signed_in() starts, not a direct call of vibe_signed_in_now().
struct VibeCache {
  std::optional<VibeSignIn> last;
  bool running = false;
};

locks::Named<VibeCache>& vibe_sign_in() {
  static locks::Named<VibeCache> cache{"vibe sign-in"};
  return cache;
}

// The result is a format string picked at run time, which is why begin() wraps it in fmt::runtime.
std::string_view label_of(Step step) { return step == Step::installing ? "Installing {}" : "Signing in to {}"; }

// Waits up to five seconds for the new terminal's shell prompt.
void wait_for_prompt(const panex::Flocket& own, const std::string& pane) {
  // Running out of time is no error: the function just returns and begin() types its command
  // anyway. Trailing blanks are trimmed first, so a prompt such as "$ " still counts.
  auto until = clock().now() + std::chrono::seconds(5);
  while (clock().now() < until) {
    auto screen = panex::read_pane(own, pane, 5).value_or("");
    for (auto line : text::lines(screen)) {
      auto end = text::trim_end(line);
      if (end.ends_with('$') || end.ends_with('%') || end.ends_with('#') || end.ends_with('>')) return;
    }
    clock().sleep(std::chrono::milliseconds(150));
  }
}

void close_workspace(const panex::Flocket& own, const std::string& workspace) {
  (void)own.run({"workspace", "close", workspace});
}

}  // namespace

nlohmann::json to_json(const AgentSetup& s) {
  using json::or_null;
  return {{"kind", json::word(s.kind)},    {"name", s.name},       {"step", json::word(s.step)},
          {"version", or_null(s.version)}, {"command", s.command}, {"link", or_null(s.link)},
          {"line", or_null(s.line)},       {"why", or_null(s.why)}};
}

locks::Named<std::map<Kind, Entry>>& jobs() {
  static locks::Named<std::map<Kind, Entry>> table{"setup jobs"};
  return table;
}

void use_clock(clocks::Clock& c) { used_clock = &c; }
clocks::Clock& clock() { return *used_clock.load(); }

// Copies the kind's entry under the lock and lets go before any program is run. An entry outranks
// the program's own state: a running job shows its step, and a failure stays shown until begin()
// or cancel() removes it or a later job replaces it.
AgentSetup one(Kind kind) {
  std::optional<Entry> entry;
  {
    auto table = jobs().lock();
    if (auto found = table->find(kind); found != table->end()) entry = found->second;
  }
  AgentSetup out{.kind = kind, .name = std::string(name(kind)), .command = install_command(kind)};
  auto program = find(kind);
  if (program)
    if (auto ran = run_briefly(*program, {"--version"})) out.version = version_in(ran->second);
  if (entry) {
    if (const auto* job = std::get_if<Job>(&*entry)) {
      out.step = job->step;
      out.link = job->link;
      out.line = job->line;
    } else {
      out.step = Step::failed;
      out.why = std::get<Failure>(*entry).why;
    }
    return out;
  }
  // The step is still the default Step::missing here.
  if (!program) return out;
  // An unknown answer is an empty optional, which doesn't equal true, so "can't tell" is shown as
  // signed out.
  if (signed_in(kind, *program) == true) {
    out.step = Step::ready;
    if (kind == Kind::open_code && opencode_providers(*program) == 0u)
      out.line = "Free models. Add your own in OpenCode with /connect.";
    return out;
  }
  out.step = Step::signed_out;
  // Asked after signed_in(), since that call may be what started the check.
  if (kind == Kind::vibe && vibe_check_running()) out.line = "Checking whether it's signed in\u2026";
  return out;
}

std::vector<AgentSetup> status(const std::optional<panex::Flocket>& own) {
  // Has to come before the loop: one(Kind::vibe) reaches signed_in(), which needs the handle to
  // start its check. Later handles don't replace the first.
  if (own) {
    auto handle = own_handle().lock();
    if (!*handle) *handle = *own;
  }
  std::vector<AgentSetup> out;
  for (auto kind : kinds) out.push_back(one(kind));
  return out;
}

std::expected<AgentSetup, std::string> install(const panex::Flocket& own, Kind kind, const env::Env& env) {
  // Its installer run over a working program could only end in a failure
  // shown on a program that works.
  if (find(kind, env)) return std::unexpected(fmt::format("{} is installed already.", name(kind)));
  return begin(own, kind, Step::installing, install_line(kind), env);
}

std::expected<AgentSetup, std::string> sign_in(const panex::Flocket& own, Kind kind) {
  auto program = find(kind);
  if (!program) return std::unexpected(fmt::format("{} isn't installed yet.", name(kind)));
  return begin(own, kind, Step::signing_in, sign_in_command(kind, *program));
}

// Lets a kind have one job: with a Job in the table it starts nothing and returns the present
// state, while an old Failure is erased to make room. No entry is added until the command has been
// typed, so the earlier error returns have no job to take back.
std::expected<AgentSetup, std::string> begin(const panex::Flocket& own, Kind kind, Step step,
                                             const std::string& command, const env::Env& env) {
  bool running = false;
  {
    auto table = jobs().lock();
    auto found = table->find(kind);
    running = found != table->end() && std::holds_alternative<Job>(found->second);
    if (found != table->end() && !running) table->erase(found);
  }
  // one() locks the table itself, so it is called only after the block above has released it.
  if (running) return one(kind);
  auto home = env.get("HOME");
  if (!home) return std::unexpected("Vorn can't find your home folder.");
  auto opened = panex::open_workspace(own, *home, fmt::format(fmt::runtime(label_of(step)), name(kind)));
  if (!opened) return std::unexpected("Vorn couldn't open a terminal for it: " + opened.error().text());
  std::error_code ignored;
  // A link file left by an earlier sign-in would otherwise be read by the watcher as this job's
  // link, so it goes before the command is typed.
  fs::remove(link_file(kind, env), ignored);
  vibe::hide_pane(opened->root_pane, true);
  wait_for_prompt(own, opened->root_pane);
  // The 1 must equal the `attempt` stored in the Job below, because the watcher looks for the exit
  // status under that number.
  auto typed = own.run({"pane", "run", opened->root_pane, "--", with_done_marker(command, 1)});
  if (!typed) {
    vibe::hide_pane(opened->root_pane, false);
    close_workspace(own, opened->workspace_id);
    return std::unexpected("Vorn couldn't start it: " + typed.error().text());
  }
  auto now = clock().now();
  Job job{.changed_at = now,
          .download_started = now,
          .workspace = opened->workspace_id,
          .pane = opened->root_pane,
          .started = now,
          .attempt = 1,
          .step = step};
  // Must come before the thread starts, as watch() returns as soon as it finds no job for its
  // kind.
  jobs().lock()->insert_or_assign(kind, job);
  if (!threads::try_spawn([own, kind] { watch(own, kind); }))
    finish(own, kind, opened->workspace_id, "Vorn couldn't follow it: it has no thread to watch with.");
  return one(kind);
}

// Drops a running job or a remembered failure alike. The entry goes first and the terminal after
// it, outside the lock; the watcher isn't told, but ends its thread when it next finds the job
// gone from the table.
AgentSetup cancel(const panex::Flocket& own, Kind kind) {
  std::optional<Job> job;
  {
    auto table = jobs().lock();
    if (auto found = table->find(kind); found != table->end()) {
      if (const auto* running = std::get_if<Job>(&found->second)) job = *running;
      table->erase(found);
    }
  }
  if (job) {
    close_workspace(own, job->workspace);
    vibe::hide_pane(job->pane, false);
  }
  return one(kind);
}

// With a reason the entry becomes a Failure that one() reports; without one it is erased, so one()
// goes back to asking the program itself.
void finish(const panex::Flocket& own, Kind kind, const std::string& workspace, std::optional<std::string> why) {
  close_workspace(own, workspace);
  std::error_code ignored;
  fs::remove(link_file(kind), ignored);
  // Taken out before the entry is replaced, since the pane's id is lost with the Job. It is taken
  // only from a job that owns this workspace.
  std::optional<std::string> pane;
  {
    auto table = jobs().lock();
    if (auto found = table->find(kind); found != table->end())
      if (const auto* job = std::get_if<Job>(&found->second); job && job->workspace == workspace) pane = job->pane;
    if (why)
      table->insert_or_assign(kind, Failure{std::move(*why)});
    else
      table->erase(kind);
  }
  if (pane) vibe::hide_pane(*pane, false);
}

// ---- signed in ----

std::optional<bool> signed_in(Kind kind, const fs::path& program) {
  // Other kinds are asked directly on each call. For Vibe an answer younger than 600 seconds is
  // returned as it is; an older one is still returned, but a background check is started to
  // replace it. An answer from second 0 is thus served alone at 599 and triggers a check at 600.
  if (kind != Kind::vibe) return program_says_signed_in(kind, program);
  std::optional<panex::Flocket> own = *own_handle().lock();
  auto now = clock().now();
  auto cache = vibe_sign_in().lock();
  if (cache->last && now - cache->last->at < std::chrono::seconds(600)) return cache->last->yes;
  if (!cache->running && own) {
    // Set under the same lock as the test above, so two callers can't both start a check. The
    // thread takes this lock only after its look at Vibe is over.
    cache->running = true;
    bool started = threads::try_spawn([own = *own, program] {
      auto answer = look_at_vibe(own, program);
      auto after = vibe_sign_in().lock();
      after->running = false;
      // Without an answer the old one keeps its old time, so the next call may try again.
      if (answer) after->last = VibeSignIn{clock().now(), *answer};
    });
    if (!started) cache->running = false;
  }
  if (cache->last) return cache->last->yes;
  return std::nullopt;
}

bool vibe_check_running() { return vibe_sign_in().lock()->running; }

// Looks now and blocks until the look is over, for the watcher, which needs the state after an
// install or sign-in. Without an answer the cache is emptied, so signed_in() can't go on repeating
// one from before.
std::optional<bool> vibe_signed_in_now(const panex::Flocket& own, const fs::path& program) {
  auto answer = look_at_vibe(own, program);
  auto cache = vibe_sign_in().lock();
  if (answer)
    cache->last = VibeSignIn{clock().now(), *answer};
  else
    cache->last.reset();
  return answer;
}

// Starts Vibe in a hidden workspace and judges it by its first telling screen. None means the
// folder, the workspace or the start was lacking, or 20 seconds passed without such a screen.
std::optional<bool> look_at_vibe(const panex::Flocket& own, const fs::path& program) {
  auto folder = sign_in_folder();
  std::error_code failed;
  if (!fs::is_directory(folder, failed)) return std::nullopt;
  auto opened = panex::open_workspace(own, folder.string(), "Checking Mistral Vibe");
  if (!opened) return std::nullopt;
  vibe::hide_pane(opened->root_pane, true);
  std::optional<bool> answer;
  if (own.run({"pane", "run", opened->root_pane, "--", setup_agents::quoted(program.string())})) {
    auto until = clock().now() + std::chrono::seconds(20);
    while (clock().now() < until) {
      auto screen =
          own.run({"pane", "read", opened->root_pane, "--source", "visible", "--format", "ansi"}).value_or("");
      if (auto question = question::parse_with(question::Agent::vibe, screen)) {
        // A question that offers choices counts as signed in, one without choices as not signed
        // in.
        answer = !question->choices.empty();
        break;
      }
      if (vibe::start_state(screen) == vibe::StartState::ready) {
        answer = true;
        break;
      }
      clock().sleep(std::chrono::milliseconds(500));
    }
  }
  // Reached on success, timeout and failed start alike, so an opened workspace is closed in each
  // case.
  vibe::hide_pane(opened->root_pane, false);
  close_workspace(own, opened->workspace_id);
  return answer;
}

}  // namespace setup_agents
