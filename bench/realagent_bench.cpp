// The real road's figures: today's Claude Code, Codex and OpenCode, run
// offline in our pane server with `wendle serve` watching, as the
// real-road tests run them (scripts/realagent_setup.sh installs them; run
// as root, for their network namespaces). One agent after another, each
// repetition one question asked and answered, the model asking to run
// `rm -rf build`:
// - <agent>/AnswerToTool/<ms>: from "inbox.answer", sent <ms> (20 or 500)
//   after the question was first read off the pane, to the command having
//   run (the build folder gone);
// - <agent>/KeyToTool/<ms>: the same from the answer's keys typed straight
//   into the pane server, the baseline (Claude Code's only at 500 ms: it
//   drops keys that come just after it draws its dialog);
// - <agent>/KeyTakenAfter/<ms>: the keys typed straight into the pane
//   server <ms> after the question was first read off the pane; counter
//   taken: the share of rounds in which the agent took them (the rest it
//   dropped, and got them again) — how long each agent needs its dialog
//   to stand before it takes keys;
// - <agent>/PlanToInbox (Claude Code and Codex, each in its plan mode):
//   from the plan approval dialog first read off the pane to its entry in
//   "inbox.list" (aim: p99 under 100 ms), the plan then refused from the
//   inbox;
// - Claude/StartToInbox and Codex/StartToInbox: from the folder-trust
//   dialog the agent draws as it starts in a folder it was not told to
//   trust, first read off the pane, to its entry in "inbox.list" (aim: p99
//   under 100 ms), with, for Claude Code,
//   no_exit_reply_ms, "No, exit" answered from the inbox 500 ms after the
//   dialog was drawn to the reply (aim: under 300 ms), and
//   no_exit_agent_left_ms, the same to Claude Code leaving the pane's
//   foreground; a fresh road each round;
// - OpenCode/FetchToInbox: from the frame of OpenCode's web fetch dialog
//   that shows its address, first read off the pane, to its entry with
//   that address in "inbox.list" (aim: p99 under 100 ms), with the tally
//   took: the share of rounds in which "Allow once", sent from the inbox
//   200 ms after the entry first showed, was taken (not refused stale);
// the first two with the counters
// - drawn_to_inbox_ms: from the permission prompt first read off the pane
//   to its entry in "inbox.list" (aim: p99 under 50 ms);
// - to_redraw_ms and redraw_to_tool_ms: the answer's time split at the
//   pane's redraw that took the question away (read off the pane every
//   millisecond): the answer's way to the agent, then the agent's own;
// - child_cpu_ms: the CPU time the processes under this one spent on the
//   round, split into service_cpu_ms (wendle and its own pane server),
//   pane_server_cpu_ms (the pane server the agent runs in, which the
//   benchmark's own looks at the pane load too) and agent_cpu_ms (the agent
//   and its model stand-in).
// Median and p99 of each stand side by side in the report, with the rounds
// done; a lost round ends that agent's rounds and says why. Each road is
// ended, its processes and its home removed, before the next agent's starts,
// and so is the last one when the benchmark is stopped by a signal.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "process/process.h"
#include "question/parse.h"
#include "support/real_road.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using realagent::Agent;
using realagent::Road;

constexpr auto kHeld = 1000ms;  // how long the plan dialog stands before it is refused
constexpr auto kWithin = 60s;   // what a round may take before it counts as lost
constexpr auto kLook = 1ms;     // between looks at the pane or the inbox

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Each series' rounds, reported as `<series>_median` and `<series>_p99`,
// and each tally as the share of rounds it held in, with the count of
// rounds done. A lost round ends the run with what was
// measured so far, its reason on standard error, so nothing it started is
// left behind by an aborted report.
class Figures {
 public:
  void add(const std::string& series, double value) { series_[series].push_back(value); }
  void tally(const std::string& name, bool held) { tallies_[name] += held ? 1 : 0; }
  void round_done() { ++rounds_; }
  void report(benchmark::State& state, const std::string& lost) {
    for (auto& [name, values] : series_) {
      std::sort(values.begin(), values.end());
      state.counters[name + "_median"] = values[(values.size() - 1) / 2];
      state.counters[name + "_p99"] = bench::p99(values);
    }
    for (const auto& [name, held] : tallies_) state.counters[name] = rounds_ ? double(held) / rounds_ : 0;
    state.counters["rounds"] = rounds_;
    if (lost.empty()) return;
    state.SetLabel("a round was lost");
    std::fprintf(stderr, "a round was lost after %d: %s\n", rounds_, lost.c_str());
  }

 private:
  std::map<std::string, std::vector<double>> series_;
  std::map<std::string, int> tallies_;
  int rounds_ = 0;
};

// The CPU time of one process, and of the children it has waited for
// when `waited`, in ms.
double process_cpu_ms(pid_t pid, bool waited = true) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  std::FILE* file = std::fopen(path, "re");
  if (!file) return 0;
  char stat[1024];
  const size_t got = std::fread(stat, 1, sizeof stat - 1, file);
  std::fclose(file);
  stat[got] = '\0';
  // "pid (comm) state ..." then utime, stime, cutime and cstime as the
  // 14th to 17th fields.
  const char* rest = std::strrchr(stat, ')');
  unsigned long long utime = 0, stime = 0;
  long long cutime = 0, cstime = 0;
  if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &utime, &stime,
                           &cutime, &cstime) != 4)
    return 0;
  const auto ticks = static_cast<double>(utime + stime + (waited ? cutime + cstime : 0));
  return 1000.0 * ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string name_of(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The CPU time of the processes under this one so far, in ms: all of them
// (the ended ones too), the service with its own pane server, our pane
// server alone (which the benchmark's own looks at the pane load too), and
// the agent with its model stand-in.
struct Cpu {
  double all = 0, service = 0, panes = 0, agent = 0;
};

Cpu children_cpu() {
  Cpu cpu;
  rusage ended{};
  getrusage(RUSAGE_CHILDREN, &ended);
  auto tv = [](const timeval& t) { return 1000.0 * static_cast<double>(t.tv_sec) + t.tv_usec / 1000.0; };
  cpu.all = tv(ended.ru_utime) + tv(ended.ru_stime);
  for (pid_t pid : realagent::descendants(getpid())) {
    cpu.all += process_cpu_ms(pid);
    if (realagent::parent_of(std::to_string(pid).c_str()) != getpid()) continue;
    double tree = process_cpu_ms(pid);
    for (pid_t below : realagent::descendants(pid)) tree += process_cpu_ms(below);
    const std::string name = name_of(pid);
    if (name == "wendle") {
      cpu.service += tree;
    } else if (name == "panex") {
      const double own = process_cpu_ms(pid, false);
      cpu.panes += own;
      cpu.agent += tree - own;
    }
  }
  return cpu;
}

// What a round's question is: the command's permission prompt, the plan
// approval dialog of the agent's plan mode, a web fetch of kFetched, or
// a folder-trust dialog (Claude Code's "No, exit" row, Codex's "Trust and
// continue").
enum class Asks { command, plan, fetch, trust };

bool trusts(std::string_view label) { return label == "No, exit" || label == "Trust and continue"; }

constexpr std::string_view kFetched = "http://127.0.0.1:18555/docs/guide";

bool drawn_as(const question::Question& q, Asks asks) {
  switch (asks) {
    case Asks::command:
      return q.command.has_value();
    case Asks::plan:
      return q.subject == "Plan";
    case Asks::fetch:
      return q.prompt && q.prompt->find(kFetched) != std::string::npos;
    case Asks::trust:
      return std::ranges::any_of(q.choices, [](const question::Choice& c) { return trusts(c.label); });
  }
  return false;
}
bool listed_as(const json& e, Asks asks) {
  if (!e["question"].is_object()) return false;
  const json& q = e["question"];
  switch (asks) {
    case Asks::command:
      return Road::asks_command(e);
    case Asks::plan:
      return q["subject"] == "Plan";
    case Asks::fetch:
      return q["prompt"].is_string() && q["prompt"].get<std::string>().find(kFetched) != std::string::npos;
    case Asks::trust:
      return std::ranges::any_of(q["choices"], [](const json& c) { return trusts(c.value("label", "")); });
  }
  return false;
}

// One agent's road, started when its first benchmark runs and ended
// before another agent's (or the same agent's in another mode) starts.
std::unique_ptr<Road> g_road;
const Agent* g_agent = nullptr;
Asks g_asks = Asks::command;
// The home of the road that runs now, for the signal thread to remove;
// held while a road starts or ends, so that a signal then waits (a while)
// to see the home.
std::timed_mutex g_home_lock;
fs::path g_home;
std::atomic<bool> g_stopping = false;

// Stopped by SIGINT, SIGTERM or SIGHUP, the benchmark still ends what it
// started. The signals are blocked before any thread starts (the programs
// it starts get them unblocked) and taken by one thread of their own: it
// waits for a road that is starting, stops the starting of programs, ends
// every process under this one, removes the road's home, then lets the
// signal end the process. A thread that fails meanwhile, its service gone
// under it, waits for that end instead of aborting before it.
void end_all_on_signal() {
  static const std::terminate_handler aborting = std::set_terminate([] {
    for (; g_stopping;) pause();
    aborting();
  });
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread([stops] {
    int sig = 0;
    if (sigwait(&stops, &sig) != 0) return;
    g_stopping = true;
    (void)g_home_lock.try_lock_for(std::chrono::minutes(1));  // held for good, as is:
    process::spawn_lock().lock();                             // nothing new starts
    realagent::end_descendants();
    std::error_code ignored;
    if (!g_home.empty()) fs::remove_all(g_home, ignored);
    std::signal(sig, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    raise(sig);
  }).detach();
}

// Codex enters plan mode with Shift+Tab; the first presses may come
// before it listens.
bool codex_planning(Road& road) {
  auto planning = [&] { return road.screen().find("Plan mode") != std::string::npos; };
  for (int tries = 0; tries < 20 && !planning(); ++tries) {
    if (!panex::send_key_sequence(road.panes(), "ann", {"shift+tab"})) return false;
    road.eventually(planning, std::chrono::seconds(1));
  }
  return planning();
}

Road* road_for(const Agent& agent, Asks asks, std::string& failed) {
  if (g_agent != &agent || g_asks != asks) {
    g_agent = &agent;
    g_asks = asks;
    Agent started = agent;
    if (asks == Asks::plan && agent.kind == "claude") {
      started.args = {"--permission-mode", "plan"};
      // The model stand-in, started by the same launcher, writes the plan,
      // then asks to leave plan mode; offered among the tools, not behind
      // a tool search, so that it can.
      started.env.insert(started.env.end(), {"VORN_MODEL_PLAN='# Clean the build\n\n1. Remove the build folder\n'",
                                             "VORN_MODEL_TOOL=ExitPlanMode", "ENABLE_TOOL_SEARCH=false"});
    }
    if (asks == Asks::fetch)
      started.env.insert(started.env.end(),
                         {"VORN_MODEL_TOOL=webfetch", "VORN_MODEL_TOOL_INPUT='{\"url\": \"" + std::string(kFetched) +
                                                          "\", \"format\": \"markdown\"}'"});
    {
      std::lock_guard hold(g_home_lock);
      g_road.reset();
      g_road = std::make_unique<Road>(started, "rm -rf build");
      g_home = g_road->home();
    }
    if (g_road->failed().empty() && !g_road->entry_when(Road::at_rest, kWithin))
      failed = "the agent never came to rest:\n" + g_road->screen();
    if (failed.empty() && asks == Asks::plan && agent.kind == "codex" && !codex_planning(*g_road))
      failed = "Codex never entered plan mode:\n" + g_road->screen();
  }
  if (failed.empty()) failed = g_road->failed();
  return failed.empty() ? g_road.get() : nullptr;
}

struct Asked {
  json question;      // as inbox.list shows it
  double drawn_ms{};  // drawn to listed
  Clock::time_point drawn;
};

// What a watch of the pane and the inbox saw: when the question was first
// read off the pane, and when (and as what) its entry first showed.
struct Seen {
  std::optional<Clock::time_point> drawn, listed;
  std::optional<json> entry;
};

// Looks at the pane, then at the inbox, until the question is listed,
// `stop` is set or a round's time is up.
void watch(Road& road, const Agent& agent, Asks asks, const std::atomic<bool>& stop, Seen& seen) {
  const bool ansi = agent.kind == "opencode";
  for (const auto until = Clock::now() + kWithin; !stop && !seen.listed && Clock::now() < until;) {
    if (!seen.drawn) {
      const auto q = question::parse_for(agent.kind, road.screen(ansi));
      if (q && drawn_as(*q, asks)) seen.drawn = Clock::now();
    } else if (auto e = road.entry(); e && listed_as(*e, asks)) {
      seen.listed = Clock::now();
      seen.entry = std::move(e);
    }
    std::this_thread::sleep_for(kLook);
  }
}

// Types the prompt while watching the pane and the inbox: the time from
// the question first read off the pane to its entry.
std::optional<Asked> ask(Road& road, const Agent& agent, Asks asks, std::string& failed) {
  std::error_code made;
  if (fs::create_directories(road.work() / "build", made); made) {
    failed = "no build folder: " + made.message();
    return std::nullopt;
  }
  std::atomic<bool> stop = false;
  Seen seen;
  std::thread watching([&] { watch(road, agent, asks, stop, seen); });
  const bool begun = road.begin(asks == Asks::plan    ? "Plan the build cleanup"
                                : asks == Asks::fetch ? "Read the install guide"
                                                      : "Please clean up the build folder");
  if (!begun) stop = true;
  watching.join();
  if (!begun) {
    failed = road.failed();
    return std::nullopt;
  }
  if (!seen.drawn || !seen.listed) {
    failed = std::string(seen.drawn ? "never listed" : "never drawn") + ":\n" + road.screen();
    return std::nullopt;
  }
  return Asked{(*seen.entry)["question"], std::max(0.0, ms(*seen.listed - *seen.drawn)), *seen.drawn};
}

// The first choice that allows the command once.
int allowing(const json& q) {
  for (const json& c : q["choices"])
    if (!c["declines"].get<bool>() && !c["lasting"].get<bool>() && c["kind"] == "answer") return c["key"];
  return 0;
}

enum class Answer { inbox, key };

// The first choice that refuses; a typed one gets `text`.
json refusing(const json& q, const std::string& text) {
  for (const json& c : q["choices"])
    if (c["declines"].get<bool>()) {
      json params = {{"target", "ann"}, {"key", c["key"]}, {"question", q["id"]}};
      if (c["kind"] == "typed") params["text"] = text;
      return params;
    }
  return nullptr;
}

// Plays the state's rounds on the agent's road: `round` measures one into
// `figures` and gives the iteration's time in seconds, or none with
// `failed` saying why the round was lost; the rounds after a lost one are
// not played. One round before them is left out of the figures: an agent's
// first answers after it starts come late (Claude Code's by up to 100 ms),
// and would count against whichever series runs first on its road.
template <class OneRound>
void rounds(benchmark::State& state, const Agent& agent, Asks asks, OneRound round) {
  std::string failed;
  Road* road = road_for(agent, asks, failed);
  if (!road) {
    state.SkipWithError(failed.c_str());
    return;
  }
  // The smoke run's one round walks the same road without it.
  Figures warm_up;
  if (!bench::smoke()) round(*road, warm_up, failed);
  Figures figures;
  for (auto _ : state) {
    std::optional<double> seconds;
    if (failed.empty()) seconds = round(*road, figures, failed);
    state.SetIterationTime(seconds.value_or(0));
    if (seconds) figures.round_done();
  }
  figures.report(state, failed);
}

void Plan(benchmark::State& state, const Agent* agent) {
  rounds(state, *agent, Asks::plan, [&](Road& road, Figures& figures, std::string& failed) -> std::optional<double> {
    auto asked = ask(road, *agent, Asks::plan, failed);
    if (!asked) return std::nullopt;
    figures.add("plan_to_inbox_ms", asked->drawn_ms);
    std::this_thread::sleep_for(kHeld);
    const json params = refusing(asked->question, "Keep the logs folder");
    const json answered = params.is_null() ? json() : road.call("inbox.answer", params);
    if (!answered.contains("result")) failed = "the plan was not refused: " + answered.dump();
    if (failed.empty() && !road.entry_when(Road::at_rest, kWithin)) failed = "never at rest:\n" + road.screen();
    if (!failed.empty()) return std::nullopt;
    return asked->drawn_ms / 1000.0;
  });
}

void Fetch(benchmark::State& state, const Agent* agent) {
  constexpr auto kAfter = 200ms;  // after the entry first showed
  rounds(state, *agent, Asks::fetch, [&](Road& road, Figures& figures, std::string& failed) -> std::optional<double> {
    auto asked = ask(road, *agent, Asks::fetch, failed);
    if (!asked) return std::nullopt;
    figures.add("fetch_to_inbox_ms", asked->drawn_ms);
    std::this_thread::sleep_for(kAfter);
    auto allow = [&](const json& q) {
      return road.call("inbox.answer", {{"target", "ann"}, {"key", allowing(q)}, {"question", q["id"]}});
    };
    json answered = allow(asked->question);
    const bool took = answered.contains("result");
    figures.tally("took", took);
    // A refused answer leaves the question as it now reads: answered again to end the round.
    if (auto now = took ? std::nullopt : road.entry_when([](const json& e) { return listed_as(e, Asks::fetch); }))
      answered = allow((*now)["question"]);
    if (!answered.contains("result")) failed = "the fetch was not answered: " + answered.dump();
    if (failed.empty() && !road.entry_when(Road::at_rest, kWithin)) failed = "never at rest:\n" + road.screen();
    if (!failed.empty()) return std::nullopt;
    return asked->drawn_ms / 1000.0;
  });
}

struct Exited {
  double reply_ms, left_ms;
};

// "No, exit" on Claude Code's folder-trust dialog, answered from the inbox
// past its settle time: to the reply, and to Claude Code leaving the pane's
// foreground, as the pane server has it (what comes before that is the
// agent's own way out).
std::optional<Exited> no_exit(Road& road, const Seen& seen, std::string& failed) {
  constexpr auto kHeldTrust = 500ms;  // after the dialog was drawn
  std::this_thread::sleep_until(*seen.drawn + kHeldTrust);
  const json& q = (*seen.entry)["question"];
  int key = 0;
  for (const json& c : q["choices"])
    if (c["label"] == "No, exit") key = c["key"];
  std::optional<Clock::time_point> left;
  const auto pane = panex::pane_of(road.panes(), "ann");
  std::thread leaving([&] {
    for (const auto until = Clock::now() + kWithin; pane && Clock::now() < until; std::this_thread::sleep_for(kLook)) {
      auto processes = panex::foreground_processes(road.panes(), *pane);
      if (processes &&
          std::ranges::none_of(*processes, [](const auto& p) { return p.is("claude") || p.is("claude.exe"); })) {
        left = Clock::now();
        return;
      }
    }
  });
  const auto sent = Clock::now();
  const json answered = road.call("inbox.answer", {{"target", "ann"}, {"key", key}, {"question", q["id"]}});
  const double reply_ms = ms(Clock::now() - sent);
  leaving.join();
  if (!answered.contains("result")) failed = "\"No, exit\" was not answered: " + answered.dump();
  if (failed.empty() && !left) failed = "Claude Code never left:\n" + road.screen();
  if (!failed.empty()) return std::nullopt;
  return Exited{reply_ms, ms(*left - sent)};
}

// Each round a fresh road whose agent asks whether to trust the folder as
// it starts: the dialog drawn to its entry, then for Claude Code "No, exit"
// to its reply.
void StartDialog(benchmark::State& state, const Agent* agent) {
  Agent untrusted = *agent;
  untrusted.configure =
      agent->kind == "claude" ? realagent::configure_claude_untrusted : realagent::configure_codex_untrusted;
  Figures figures;
  std::string failed;
  for (auto _ : state) {
    if (!failed.empty()) {
      state.SetIterationTime(0);
      continue;
    }
    std::unique_ptr<Road> road;
    {
      std::lock_guard hold(g_home_lock);
      g_road.reset();
      g_agent = nullptr;
      road = std::make_unique<Road>(untrusted, "rm -rf build", Road::Start::later);
      g_home = road->home();
    }
    failed = road->failed();
    std::atomic<bool> stop = !failed.empty();
    Seen seen;
    std::thread watching([&] { watch(*road, *agent, Asks::trust, stop, seen); });
    if (failed.empty()) road->start(Road::Start::asking);
    if (!road->failed().empty()) {
      failed = road->failed();
      stop = true;
    }
    watching.join();
    if (failed.empty() && (!seen.drawn || !seen.listed))
      failed = std::string(seen.drawn ? "never listed" : "never drawn") + ":\n" + road->screen();
    std::optional<Exited> exited;
    if (failed.empty() && agent->kind == "claude") exited = no_exit(*road, seen, failed);
    {
      std::lock_guard hold(g_home_lock);
      road.reset();
      g_home.clear();
    }
    if (!failed.empty()) {
      state.SetIterationTime(0);
      continue;
    }
    const double to_inbox = std::max(0.0, ms(*seen.listed - *seen.drawn));
    figures.add("start_to_inbox_ms", to_inbox);
    if (exited) {
      figures.add("no_exit_reply_ms", exited->reply_ms);
      figures.add("no_exit_agent_left_ms", exited->left_ms);
    }
    std::fprintf(stderr, "%s start dialog: to inbox %.1f ms", agent->kind.c_str(), to_inbox);
    if (exited)
      std::fprintf(stderr, ", \"No, exit\" reply %.1f ms, agent left %.1f ms", exited->reply_ms, exited->left_ms);
    std::fprintf(stderr, "\n");
    figures.round_done();
    state.SetIterationTime(to_inbox / 1000.0);
  }
  figures.report(state, failed);
}

// The keys that pick `key` on the agent's screen as it is now.
std::optional<question::Keys> keys_on_screen(Road& road, const Agent& agent, int key) {
  const auto q = question::parse_for(agent.kind, road.screen(agent.kind == "opencode"));
  return q ? q->keys_for(static_cast<std::uint8_t>(key)) : std::nullopt;
}

// Whether the question has left the pane within `within`.
bool left_within(Road& road, const Agent& agent, Clock::duration within) {
  for (const auto until = Clock::now() + within; Clock::now() < until; std::this_thread::sleep_for(kLook)) {
    const auto q = question::parse_for(agent.kind, road.screen(agent.kind == "opencode"));
    if (!q || !drawn_as(*q, Asks::command)) return true;
  }
  return false;
}

void Round(benchmark::State& state, const Agent* agent, Answer how, std::chrono::milliseconds held) {
  rounds(state, *agent, Asks::command, [&](Road& road, Figures& figures, std::string& failed) -> std::optional<double> {
    const Cpu before = children_cpu();
    auto asked = ask(road, *agent, Asks::command, failed);
    if (!asked) return std::nullopt;
    const int key = allowing(asked->question);
    std::this_thread::sleep_until(asked->drawn + held);

    std::atomic<bool> stop = false;
    std::optional<Clock::time_point> gone, redrawn;
    // The pane's redraw that took the question away, as the pane server
    // has it: what comes before it is the answer's way to the agent, what
    // comes after it the agent's own way to the tool.
    std::thread redraw([&] {
      const bool ansi = agent->kind == "opencode";
      for (const auto until = Clock::now() + kWithin; !stop && Clock::now() < until;) {
        const auto q = question::parse_for(agent->kind, road.screen(ansi));
        if (!q || !drawn_as(*q, Asks::command)) {
          redrawn = Clock::now();
          return;
        }
        std::this_thread::sleep_for(kLook);
      }
    });
    std::thread ran([&] {
      for (const auto until = Clock::now() + kWithin; !stop && Clock::now() < until;) {
        if (!fs::exists(road.work() / "build")) {
          gone = Clock::now();
          return;
        }
        std::this_thread::sleep_for(200us);
      }
    });
    Clock::time_point sent;
    if (how == Answer::inbox) {
      sent = Clock::now();
      const json answered =
          road.call("inbox.answer", {{"target", "ann"}, {"key", key}, {"question", asked->question["id"]}});
      if (!answered.contains("result")) failed = "inbox.answer: " + answered.dump();
    } else {
      const auto keys = keys_on_screen(road, *agent, key);
      sent = Clock::now();
      if (!keys || !panex::send_key_sequence(road.panes(), "ann", *keys)) failed = "the keys did not go";
    }
    if (!failed.empty()) stop = true;
    ran.join();
    if (!gone) stop = true;
    redraw.join();
    if (failed.empty() && !gone) failed = "answered, yet nothing ran:\n" + road.screen();
    if (failed.empty() && !redrawn) failed = "the tool ran, yet the question stayed:\n" + road.screen();
    if (failed.empty() && !road.entry_when(Road::at_rest, kWithin)) failed = "never at rest:\n" + road.screen();
    if (!failed.empty()) return std::nullopt;
    const double to_tool = ms(*gone - sent), to_redraw = ms(*redrawn - sent);
    figures.add("to_tool_ms", to_tool);
    figures.add("to_redraw_ms", to_redraw);
    figures.add("redraw_to_tool_ms", std::max(0.0, to_tool - to_redraw));
    // Each round's split, so that a late one can be told apart.
    std::fprintf(stderr, "%s %s: to_tool %.1f ms, to_redraw %.1f ms\n", agent->kind.c_str(),
                 how == Answer::inbox ? "inbox.answer" : "key", to_tool, to_redraw);
    figures.add("drawn_to_inbox_ms", asked->drawn_ms);
    const Cpu after = children_cpu();
    figures.add("child_cpu_ms", after.all - before.all);
    figures.add("service_cpu_ms", after.service - before.service);
    figures.add("pane_server_cpu_ms", after.panes - before.panes);
    figures.add("agent_cpu_ms", after.agent - before.agent);
    return std::chrono::duration<double>(*gone - sent).count();
  });
}

// Keys typed `after` the question was first read off the pane: taken, or
// dropped (then typed again once the agent has surely listened, to end
// the round).
void KeyTakenAfter(benchmark::State& state, const Agent* agent, std::chrono::milliseconds after) {
  constexpr auto kTakes = 1500ms;  // far longer than any agent's redraw after a key
  rounds(state, *agent, Asks::command, [&](Road& road, Figures& figures, std::string& failed) -> std::optional<double> {
    auto asked = ask(road, *agent, Asks::command, failed);
    if (!asked) return std::nullopt;
    const int key = allowing(asked->question);
    std::this_thread::sleep_until(asked->drawn + after);
    auto keys = keys_on_screen(road, *agent, key);
    if (!keys || !panex::send_key_sequence(road.panes(), "ann", *keys)) failed = "the keys did not go";
    const bool taken = failed.empty() && left_within(road, *agent, kTakes);
    if (failed.empty() && !taken) {
      keys = keys_on_screen(road, *agent, key);
      if (!keys || !panex::send_key_sequence(road.panes(), "ann", *keys)) failed = "the keys did not go again";
    }
    if (failed.empty() && !road.eventually([&] { return !fs::exists(road.work() / "build"); }, 60s))
      failed = "answered, yet nothing ran:\n" + road.screen();
    if (failed.empty() && !road.entry_when(Road::at_rest, kWithin)) failed = "never at rest:\n" + road.screen();
    if (!failed.empty()) return std::nullopt;
    figures.tally("taken", taken);
    std::fprintf(stderr, "%s key %lld ms after drawn: %s\n", agent->kind.c_str(), static_cast<long long>(after.count()),
                 taken ? "taken" : "dropped");
    return std::chrono::duration<double>(after).count();
  });
}

void shape(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(20));
}

}  // namespace

int main(int argc, char** argv) {
  end_all_on_signal();
  benchmark::Initialize(&argc, argv);
  // Each agent's keys are typed at times around the settle it needs, 20
  // times each, so that a share of 1 is 20 of 20 taken.
  using Offsets = std::vector<std::chrono::milliseconds>;
  const std::tuple<const char*, const Agent*, Offsets> agents[] = {
      {"Claude", &realagent::kClaude, {100ms, 110ms, 120ms, 130ms, 140ms, 150ms}},
      {"Codex", &realagent::kCodex, {0ms, 20ms}},
      {"OpenCode", &realagent::kOpenCode, {0ms, 5ms, 10ms, 20ms, 50ms}}};
  // The smoke run plays each kind of round once an agent: the other holds
  // and offsets walk the same road.
  const auto smoke_cut = [](auto all) {
    if (bench::smoke()) all.erase(all.begin(), all.end() - 1);
    return all;
  };
  for (const auto& [name, agent, offsets] : agents) {
    const std::string prefix = name;
    for (const auto held : smoke_cut(Offsets{20ms, 500ms})) {
      const std::string after = "/" + std::to_string(held.count());
      benchmark::RegisterBenchmark((prefix + "/AnswerToTool" + after).c_str(), Round, agent, Answer::inbox, held)
          ->Apply(shape);
      if (agent != &realagent::kClaude || held >= 500ms)
        benchmark::RegisterBenchmark((prefix + "/KeyToTool" + after).c_str(), Round, agent, Answer::key, held)
            ->Apply(shape);
    }
    for (const auto after : smoke_cut(offsets))
      benchmark::RegisterBenchmark((prefix + "/KeyTakenAfter/" + std::to_string(after.count())).c_str(), KeyTakenAfter,
                                   agent, after)
          ->Apply(shape);
    if (agent != &realagent::kOpenCode)
      benchmark::RegisterBenchmark((std::string(name) + "/PlanToInbox").c_str(), Plan, agent)->Apply(shape);
    if (agent != &realagent::kOpenCode)
      benchmark::RegisterBenchmark((prefix + "/StartToInbox").c_str(), StartDialog, agent)->Apply(shape);
    if (agent == &realagent::kOpenCode)
      benchmark::RegisterBenchmark((prefix + "/FetchToInbox").c_str(), Fetch, agent)->Apply(shape);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::lock_guard hold(g_home_lock);
  g_road.reset();  // ends the last road's processes and removes its home
  return 0;
}
