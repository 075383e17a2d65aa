// The pane watcher against the real pane-server stand-in:
// - QuestionToInbox: from the prompt that makes a fixture agent ask at
//   once to the moment "inbox.list" shows its question (so the agent's
//   own drawing is counted too), alone (the baseline) and beside 200 idle
//   agents, median_ms and p99_ms of 20 rounds, with the share of a core
//   the pane server used over them (panex_cpu_pct), the machine's load
//   as they began (load), and the median time of one refresh of the
//   listing's descriptions of every agent afterwards (refresh_ms), which
//   the keeper runs at most every 200 ms while a client lists;
// - IdleCpu: the CPU used while 20 agents sit idle, from each process's
//   CPU clock (a tree counts the programs that ended by their parent's
//   /proc/<pid>/stat), as
//   milliseconds per minute over a minute each, in windows of 5 s (the
//   median and p99 of the windows beside the minute's whole): the service
//   (`wendle serve`) and every program it starts, alone (cpu_ms_per_min);
//   then with the app as the app runs it (the app model in this process,
//   its supervisor starting the service, its poll each second and a view
//   laying out the inbox window whenever it changes): the app, the
//   service's tree and both pane servers, the person's and the service's
//   own (all_ms_per_min, with the app's own share, app_ms_per_min; the
//   thread that measures is left out of it); and beside it the yardstick, a
//   shell polling the same 20 fixture agents' screens in tmux with `tmux
//   capture-pane` every 500 ms, with its tmux server and every capture it
//   ran (tmux_ms_per_min). The agents themselves are left out of both sides,
//   as the same programs run on each. Their ratio: tmux_over_all.
// - FirstScreen: from the app's start (its model made and started, its
//   supervisor starting the service) to its inbox listing the 20 agents of
//   the person's pane server, beside tmux's first screen of the same 20
//   agents' windows (a client attached in a 120x40 terminal of its own,
//   until the status line naming the session is drawn), in alternating
//   rounds: median_ms and p99_ms with tmux_median_ms and tmux_p99_ms.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include "bench_support.h"
#include "describing/describing.h"
#include "panex/server.h"
#include "panex/socket.h"
#include "process/process.h"
#include "service/inbox_list.h"
#include "service/service.h"
#include "sockets/sockets.h"
#include "test_paths.h"
#include "vornkit/app_model/app_model.h"
#include "watcher/watcher.h"

// The tests' harness of a private pane server, compiled into this program.
#include "support/panex_fake.h"
#include "support/watcher_panes.h"

namespace {

using namespace std::chrono_literals;

// The fields of /proc/<pid>/stat from the state on (the third); none for a
// process that is gone.
std::vector<std::string> stat_fields(int pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = stat.rfind(')');
  if (paren == std::string::npos) return {};
  std::istringstream fields(stat.substr(paren + 2));
  std::vector<std::string> out;
  for (std::string field; fields >> field;) out.push_back(field);
  return out;
}

int parent_of(int pid) {
  const auto fields = stat_fields(pid);
  return fields.size() > 1 ? std::stoi(fields[1]) : 0;
}

// What the process's threads ran, those that ended too, to the nanosecond:
// its CPU clock. A count of clock ticks would round each process's minute
// by up to 20 ms. Zero for a process that is gone.
clocks::Duration own_cpu(int pid) {
  clockid_t clock{};
  timespec ran{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ran) != 0) return {};
  return std::chrono::seconds(ran.tv_sec) + std::chrono::nanoseconds(ran.tv_nsec);
}

// What its children that ended and were collected ran: cutime + cstime.
clocks::Duration collected_cpu(int pid) {
  const auto fields = stat_fields(pid);
  if (fields.size() < 15) return {};
  const auto ticks = std::stoull(fields[13]) + std::stoull(fields[14]);
  return std::chrono::milliseconds(ticks * 1000 / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK)));
}

// The pid of the server answering on the socket, as the kernel tells it.
int server_pid(const std::filesystem::path& socket) {
  auto fd = sockets::connect_to(socket.string());
  if (!fd) return 0;
  ucred peer{};
  socklen_t len = sizeof peer;
  return getsockopt(fd->get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 ? peer.pid : 0;
}

// The load average over the last minute.
double load_average() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

bool asks(watcher_test::Running& watching, bool asking) {
  auto in = watching.inbox()->lock();
  const auto* entry = in->find("ann");
  return entry && entry->question.has_value() == asking;
}

// Whether the app's poll view shows the agent's question.
bool listed_asking(service::Service& service) {
  const nlohmann::json listed = service::inbox_list(service, nlohmann::json::object());
  for (const auto& entry : listed["entries"])
    if (entry["target"] == "ann") return !entry["question"].is_null();
  return false;
}

// Whether the pane server itself sees the agent idle again, so that it
// takes the next prompt.
bool idle_in_panex(watcher_test::Panes& panes) {
  return panes.result("agent.get", {{"target", "ann"}})["agent"].value("agent_status", "") == "idle";
}

// The agent asks on every prompt and goes idle on its answer. One pane
// server for all the rounds; each round's time is from the prompt to the
// listing showing the question, and a round that takes past its limit
// ends the benchmark with an error instead of waiting for ever.
void QuestionToInbox(benchmark::State& state) {
  const int kRounds = static_cast<int>(bench::rounds(20, 1));
  constexpr auto kLimit = 30s;
  watcher_test::Panes panes;
  for (int i = 0; i < state.range(0); ++i) panes.start("idle" + std::to_string(i), "claude", panes.workspace());
  panes.start("ann", "claude", panes.workspace(),
              R"({"loop": true, "steps": [{"screen": "idle", "until": "prompt"},
                                          {"screen": "question", "until": "answer"}]})");
  watcher_test::Running watching(panes, 1s);
  service::Service service(watching.inbox(), {{}, panex::Owned::vorn(panes.dir() / "vorn.toml")},
                           locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(), locks::shared<talk::Talk>("talk lock"));
  describing::keep_descriptions(service);  // as `serve` runs it
  if (!watcher_test::eventually([&] { return asks(watching, false) && idle_in_panex(panes); }, kLimit))
    return state.SkipWithError("the agent never came up idle");

  const int server = server_pid(panes.socket_path());
  const auto server_before = own_cpu(server);
  const auto began = std::chrono::steady_clock::now();
  state.counters["load"] = load_average();
  std::vector<std::chrono::steady_clock::duration> times;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const auto prompted = std::chrono::steady_clock::now();
      panes.result("agent.prompt", {{"target", "ann"}, {"text", "go"}});
      while (!listed_asking(service)) {
        if (std::chrono::steady_clock::now() - prompted > kLimit)
          return state.SkipWithError("the question never reached the listing");
        std::this_thread::yield();
      }
      times.push_back(std::chrono::steady_clock::now() - prompted);
      panes.result("agent.send_keys", {{"target", "ann"}, {"keys", {"1"}}});
      if (!watcher_test::eventually([&] { return asks(watching, false) && idle_in_panex(panes); }, kLimit))
        return state.SkipWithError("the answer never took");
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double server_seconds = std::chrono::duration<double>(own_cpu(server) - server_before).count();
  state.counters["panex_cpu_pct"] = 100 * server_seconds / seconds;
  std::vector<double> refreshes;
  for (int i = 0; i < bench::rounds(20, 1); ++i) {
    const auto start = std::chrono::steady_clock::now();
    describing::refresh_kept(service);
    refreshes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(refreshes.begin(), refreshes.end());
  state.counters["refresh_ms"] = refreshes[refreshes.size() / 2];
  bench::report_ms(state, std::move(times));
}
BENCHMARK(QuestionToInbox)
    ->ArgName("idle_agents")
    ->Arg(0)
    ->Arg(bench::rounds(200, 2))
    ->Unit(benchmark::kSecond)
    ->Iterations(bench::iterations(1));

// The CPU of the process and of every process under it now.
clocks::Duration tree_cpu(int root) {
  std::map<int, std::vector<int>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const int pid = std::stoi(name);
    children[parent_of(pid)].push_back(pid);
  }
  clocks::Duration sum{};
  std::vector<int> todo{root};
  while (!todo.empty()) {
    const int pid = todo.back();
    todo.pop_back();
    sum += own_cpu(pid) + collected_cpu(pid);
    for (int child : children[pid]) todo.push_back(child);
  }
  return sum;
}

// This process's own CPU, its threads only, but for the calling thread's:
// the one that measures.
clocks::Duration self_cpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto of = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  timespec measuring{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &measuring);
  return std::chrono::duration_cast<clocks::Duration>(of(usage.ru_utime) + of(usage.ru_stime)) -
         std::chrono::duration_cast<clocks::Duration>(std::chrono::seconds(measuring.tv_sec) +
                                                      std::chrono::nanoseconds(measuring.tv_nsec));
}

// What one side counts: whole trees, single processes, and this process.
struct Side {
  std::vector<int> trees;
  std::vector<int> alone;
  bool self = false;
  clocks::Duration cpu() const {
    clocks::Duration sum{};
    for (int pid : trees) sum += tree_cpu(pid);
    for (int pid : alone) sum += own_cpu(pid);
    if (self) sum += self_cpu();
    return sum;
  }
};

// CPU milliseconds a minute that each side used in each of `windows`
// windows of `span`, one after another.
std::vector<std::vector<double>> per_minute(const std::vector<Side>& sides, int windows, clocks::Duration span) {
  std::vector<std::vector<double>> out(sides.size());
  std::vector<clocks::Duration> before;
  for (const auto& side : sides) before.push_back(side.cpu());
  auto wall = std::chrono::steady_clock::now();
  for (int window = 0; window < windows; ++window) {
    std::this_thread::sleep_for(span);
    const auto now = std::chrono::steady_clock::now();
    const double minutes = std::chrono::duration<double, std::ratio<60>>(now - std::exchange(wall, now)).count();
    for (std::size_t i = 0; i < sides.size(); ++i) {
      const auto cpu = sides[i].cpu();
      out[i].push_back(std::chrono::duration<double, std::milli>(cpu - std::exchange(before[i], cpu)).count() /
                       minutes);
    }
  }
  return out;
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The minute's whole under `name`, and its windows' median and p99 beside it.
void report_windows(benchmark::State& state, const std::string& name, const std::vector<double>& windows) {
  state.counters[name] = mean(windows);
  state.counters[name + "_median"] = median(windows);
  state.counters[name + "_p99"] = bench::p99(windows);
}

// A tmux server of its own with `count` fixture agents, one window each,
// and a shell capturing every pane every 500 ms; both end with it.
class TmuxPoller {
 public:
  TmuxPoller(const std::filesystem::path& dir, int count, bool polling = true) : socket_((dir / "tmux.sock").string()) {
    const std::string agent = test_paths::build_dir() + "/platform/agents/fixture-agent";
    tmux({"-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "120", "-y", "40", agent});
    for (int i = 1; i < count; ++i) tmux({"new-window", "-t", "bench", agent});
    if (!polling) return;
    const std::string poll = fmt::format(
        "while :; do for w in $(seq 0 {}); do tmux -S '{}' capture-pane -p -t bench:$w >/dev/null; done; "
        "sleep 0.5; done",
        count - 1, socket_);
    auto child = process::spawn({.program = "sh", .args = {"-c", poll}}, {});
    if (!child) throw std::runtime_error("the poller didn't start: " + child.error());
    poller_ = child->pid;
  }
  ~TmuxPoller() {
    if (poller_ > 0) {
      kill(-poller_, SIGKILL);  // the shell and the capture it runs: a group of their own
      kill(poller_, SIGKILL);
      waitpid(poller_, nullptr, 0);
    }
    (void)process::run({.program = "tmux", .args = {"-S", socket_, "kill-server"}, .timeout = 10s});
  }
  int pid() const { return poller_; }
  const std::string& socket() const { return socket_; }
  int server() { return std::stoi(tmux({"display-message", "-p", "-t", "bench", "#{pid}"})); }

 private:
  std::string tmux(std::vector<std::string> words) {
    words.insert(words.begin(), {"-S", socket_});
    auto ran = process::run({.program = "tmux", .args = std::move(words), .timeout = 10s});
    if (!ran || !ran->success()) throw std::runtime_error("tmux failed: " + (ran ? ran->err : ran.error()));
    return ran->out;
  }

  std::string socket_;
  int poller_ = -1;
};

// The app's model polling the service each second on a main queue of its
// own, with a view that lays out the inbox window whenever it changes, as
// the app's windows do; its supervisor starts the service on `socket`, as
// the app's does. It notes when the window first shows `wanted` rows.
class App {
 public:
  App(const std::filesystem::path& socket, const std::filesystem::path& agents, int wanted) : wanted_(wanted) {
    auto client = std::make_shared<VornShared::CoreClient>(socket.string(), 10.0);
    auto environment = VornShared::processEnvironment();
    environment["VORN_SOCKET"] = socket.string();
    environment["VORN_AGENT_SOCKET"] = agents.string();
    supervisor_ = std::make_shared<VornKit::CoreSupervisor>(test_paths::build_dir() + "/core/wendle", client,
                                                            VornKit::CoreSupervisor::Timing::standard(),
                                                            std::move(environment), std::nullopt);
    model_ = std::make_shared<VornKit::AppModel>(
        client, supervisor_, 1.0, VornKit::seconds(5), VornKit::seconds(3),
        VornKit::AppModel::Surroundings{main_, background_, VornKit::systemClock()});
    view_ = model_->inbox.observe([this](const auto&) {
      const auto rows = model_->inboxModel().rows();
      for (auto tab : VornKit::inboxTabs) benchmark::DoNotOptimize(VornKit::InboxLayout::count(rows, tab));
      benchmark::DoNotOptimize(model_->inboxModel().inboxShown({VornKit::InboxTab::all, std::nullopt}, true,
                                                               std::chrono::system_clock::now()));
      if (static_cast<int>(rows.size()) >= wanted_ && !shown_) shownAt_ = std::chrono::steady_clock::now();
      shown_ = shown_ || static_cast<int>(rows.size()) >= wanted_;
    });
    runner_ = std::thread([this] { main_.run(); });
    main_.post([this] { model_->start(); });
  }
  ~App() {
    main_.post([this] {
      model_->stopPolling();
      view_.reset();
      main_.stop();
    });
    runner_.join();
    supervisor_->stop();
  }
  // When the window first showed the rows wanted; none before.
  std::optional<std::chrono::steady_clock::time_point> shown() const {
    if (!shown_) return std::nullopt;
    return shownAt_.load();
  }

 private:
  VornShared::MainQueue main_;
  VornShared::Background background_{4};
  std::shared_ptr<VornKit::CoreSupervisor> supervisor_;
  std::shared_ptr<VornKit::AppModel> model_;
  VornShared::Subscription view_;
  std::thread runner_;
  const int wanted_;
  std::atomic<std::chrono::steady_clock::time_point> shownAt_{};
  std::atomic<bool> shown_ = false;
};

// The service as the app runs it (`wendle serve`, its secret on standard
// input), watching 20 idle agents in the person's pane server: alone, then
// started by the app.
void IdleCpu(benchmark::State& state) {
  // The smoke run: two agents, one window of a second, no settling.
  const int kAgents = static_cast<int>(bench::rounds(20, 2));
  const int kWindows = static_cast<int>(bench::rounds(12, 1));
  const auto kWindow = bench::smoke() ? 1s : 5s;
  const auto kSettle = bench::smoke() ? 0s : 5s;
  watcher_test::Panes panes;
  for (int i = 0; i < kAgents; ++i) panes.start("agent" + std::to_string(i), "claude", panes.workspace());
  TmuxPoller poller(panes.dir(), kAgents);
  const auto socket = panes.dir() / "wendle.sock";
  const auto agents = panes.dir() / "agents.sock";
  const auto own_panex = panes.dir() / "config/panex/sessions/vorn/panex.sock";

  for (auto _ : state) {
    {
      auto wendle = process::spawn({.program = test_paths::build_dir() + "/core/wendle",
                                    .args = {"serve"},
                                    .env = {{"VORN_SOCKET", socket.string()},
                                            {"VORN_AGENT_SOCKET", agents.string()},
                                            {"VORN_EXIT_WITH_APP", "1"}}},
                                   {.in = process::Stream::pipe});
      if (!wendle) return state.SkipWithError(wendle.error().c_str());
      const std::string secret(64, 'a');
      (void)!write(wendle->in.get(), (secret + "\n").data(), secret.size() + 1);
      watcher_test::eventually([&] { return std::filesystem::exists(socket); });
      std::this_thread::sleep_for(kSettle);  // past the start-up, the first sweeps and the subscription
      const auto idle = per_minute({Side{.trees = {wendle->pid}}}, kWindows, kWindow);
      report_windows(state, "cpu_ms_per_min", idle[0]);
      wendle->in.reset();  // as the app going: the service ends
      waitpid(wendle->pid, nullptr, 0);
    }
    App app(socket, agents, kAgents);
    if (!watcher_test::eventually([&] { return app.shown().has_value(); }, 30s))
      return state.SkipWithError("the app never listed the agents");
    std::this_thread::sleep_for(kSettle);  // past the service's start-up and the app's first polls
    const int wendle = server_pid(socket);
    const Side all{.trees = {wendle}, .alone = {server_pid(panes.socket_path()), server_pid(own_panex)}};
    const Side self{.self = true};
    const Side tmux{.trees = {poller.pid()}, .alone = {poller.server()}};
    const auto polled = per_minute({all, self, tmux}, kWindows, kWindow);
    std::vector<double> whole, ratio;
    for (int i = 0; i < kWindows; ++i) {
      whole.push_back(polled[0][i] + polled[1][i]);
      ratio.push_back(whole.back() > 0 ? polled[2][i] / whole.back() : 0);
    }
    report_windows(state, "app_ms_per_min", polled[1]);
    report_windows(state, "all_ms_per_min", whole);
    report_windows(state, "tmux_ms_per_min", polled[2]);
    state.counters["tmux_over_all"] = mean(whole) > 0 ? mean(polled[2]) / mean(whole) : 0;
    state.counters["tmux_over_all_median"] = median(ratio);
  }
  // The service leaves its own pane-server instance running for the next start.
  (void)panex::socket::Client(own_panex).call("bench", "server.stop", {});
}
BENCHMARK(IdleCpu)->Unit(benchmark::kSecond)->Iterations(bench::iterations(1));

// tmux's first screen: a client attached to the session in a terminal of
// its own, from its start until the status line naming the session is
// drawn; none when it doesn't come within the limit.
std::optional<clocks::Duration> tmux_first_screen(const std::string& socket) {
  const std::vector<std::string> words{"tmux", "-S", socket, "attach", "-t", "bench"};
  std::vector<char*> argv;
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::string term = "TERM=xterm-256color";
  std::vector<char*> envp{term.data(), nullptr};
  winsize size{.ws_row = 40, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0};
  int terminal = -1;
  const auto started = std::chrono::steady_clock::now();
  const pid_t client = forkpty(&terminal, nullptr, nullptr, &size);
  if (client < 0) return std::nullopt;
  if (client == 0) {
    execvpe("tmux", argv.data(), envp.data());
    _exit(127);
  }
  std::optional<clocks::Duration> drawn;
  std::string screen;
  for (const auto limit = started + 10s; std::chrono::steady_clock::now() < limit;) {
    pollfd ready{.fd = terminal, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char chunk[65536];
    const ssize_t got = read(terminal, chunk, sizeof chunk);
    if (got <= 0) break;
    screen.append(chunk, static_cast<std::size_t>(got));
    if (screen.find("[bench]") != std::string::npos) {
      drawn = std::chrono::steady_clock::now() - started;
      break;
    }
  }
  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);
  close(terminal);
  return drawn;
}

// The app's first screen beside tmux's, over the same 20 agents.
void FirstScreen(benchmark::State& state) {
  const int kAgents = static_cast<int>(bench::rounds(20, 2));
  const int kRounds = static_cast<int>(bench::rounds(6, 1));
  watcher_test::Panes panes;
  for (int i = 0; i < kAgents; ++i) panes.start("agent" + std::to_string(i), "claude", panes.workspace());
  TmuxPoller windows(panes.dir(), kAgents, false);
  const auto socket = panes.dir() / "wendle.sock";
  const auto agents = panes.dir() / "agents.sock";
  const auto own_panex = panes.dir() / "config/panex/sessions/vorn/panex.sock";
  std::vector<clocks::Duration> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      auto drawn = tmux_first_screen(windows.socket());
      if (!drawn) return state.SkipWithError("tmux drew no first screen");
      theirs.push_back(*drawn);
      const auto started = std::chrono::steady_clock::now();
      App app(socket, agents, kAgents);
      if (!watcher_test::eventually([&] { return app.shown().has_value(); }, 30s))
        return state.SkipWithError("the app never listed the agents");
      ours.push_back(*app.shown() - started);
    }
  }
  bench::report_ms(state, theirs);
  state.counters["tmux_median_ms"] = state.counters["median_ms"];
  state.counters["tmux_p99_ms"] = state.counters["p99_ms"];
  bench::report_ms(state, ours);
  (void)panex::socket::Client(own_panex).call("bench", "server.stop", {});
}
BENCHMARK(FirstScreen)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
