// The real agents' road through our pane server, with a stand-in that draws
// today's Claude Code permission screen and reports nothing, as the real
// programs report nothing (its state comes from the server reading its
// screen):
// - QuestionToList: from the prompt that makes it draw its question to the
//   entry in "inbox.list" (target: p99 under 100 ms);
// - AnswerToKey against DirectKey: from "inbox.answer" to the key at the
//   pane, and from a key typed straight into the pane server to the same
//   (target: Vorn adds under 30 ms).
// Each is run as single-iteration repetitions; median and p99 stand side by
// side in the report.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "answer_check/answer_check.h"
#include "panex/server.h"
#include "service/inbox_answer.h"
#include "service/inbox_list.h"
#include "service/request.h"
#include "service/service.h"
#include "watcher/watcher.h"

#include "support/watcher_panes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Today's Claude Code asking to run a command (its own lower-case footer).
constexpr const char* kScript = R"({"loop": true, "steps": [
  {"screen": "idle", "until": "prompt"},
  {"screen": "text", "until": "key", "lines": [
    "❯ Please clean up the build folder", "",
    "────────────────────────────────────────────────────────────",
    " Bash command", "", " Remove the build folder", "",
    "╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌", " rm -rf build",
    "╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌", "",
    " Do you want to proceed?", " ❯ 1. Yes", "   2. Yes, and always allow access to build/ from this project",
    "   3. No", "", " tab to amend · esc to cancel"]}]})";

double p99(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s.empty() ? 0 : s[std::min(s.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(s.size())))];
}

// A silent Claude Code stand-in, watched, with the app's poll view.
struct Road {
  Road() {
    const auto script = panes.dir() / "script.json";
    std::ofstream(script) << kScript;
    panes.result("agent.start",
                 {{"name", "ann"},
                  {"kind", "claude"},
                  {"pane_id", panes.workspace()},
                  {"args", {"--no-report", "--script", script.string(), "--record", record_file().string()}}});
    // The watcher knows the agent before the first question is timed.
    watcher_test::eventually([&] { return entries().size() == 1 && !asking(); });
  }
  nlohmann::json entries() { return service::inbox_list(service, nlohmann::json::object())["entries"]; }
  std::filesystem::path record_file() const { return panes.dir() / "record"; }
  bool asking() {
    const auto listed = entries();
    return !listed.empty() && !listed[0]["question"].is_null();
  }
  void ask() {
    panes.prompt("ann", "go");
    while (!asking()) std::this_thread::yield();
  }
  size_t keys_seen() {
    const std::string record = panes.record();
    size_t n = 0;
    for (auto at = record.find("key 1\n"); at != std::string::npos; at = record.find("key 1\n", at + 1)) ++n;
    return n;
  }
  void wait_key(size_t before) {
    while (keys_seen() == before) std::this_thread::yield();
  }
  // After an answer: the pane server has read the idle screen (it refuses a
  // prompt to a blocked agent) and the inbox has dropped the question.
  void settle() {
    panes.result("agent.wait", {{"target", "ann"}, {"until", "idle"}, {"timeout_ms", 5000}});
    watcher_test::eventually([&] { return !asking(); });
  }

  watcher_test::Panes panes;
  watcher_test::Running watching{panes, 1s};
  service::Service service{watching.inbox(),
                           {{}, panex::Owned::vorn(panes.dir() / "vorn.toml")},
                           locks::shared<vorn::Setup>("setup lock"),
                           locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(),
                           locks::shared<talk::Talk>("talk lock")};
};

Road& road() {
  // One pane server for the whole run, stopped as the program ends.
  static Road shared;
  return shared;
}

void QuestionToList(benchmark::State& state) {
  Road& r = road();
  for (auto _ : state) {
    const auto prompted = Clock::now();
    r.ask();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - prompted).count());
    const size_t before = r.keys_seen();
    r.panes.keys("ann", {"1"});
    r.wait_key(before);
    r.settle();
  }
}

// A person answers a question that has been on screen for a while: both
// answers go once the agent's screen has had its settle time.
void hold() { std::this_thread::sleep_for(answer_check::settle_time(question::Agent::claude)); }

void AnswerToKey(benchmark::State& state) {
  Road& r = road();
  for (auto _ : state) {
    r.ask();
    hold();
    const std::string id = r.watching.entry("ann")->question->id;
    const size_t before = r.keys_seen();
    const auto sent = Clock::now();
    auto answered = service::answer(r.service, "ann", id, 1, std::nullopt, service::Source::mac);
    if (!answered) state.SkipWithError(answered.error().message.c_str());
    r.wait_key(before);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - sent).count());
    r.settle();
  }
}

void DirectKey(benchmark::State& state) {
  Road& r = road();
  for (auto _ : state) {
    r.ask();
    hold();
    const size_t before = r.keys_seen();
    const auto sent = Clock::now();
    r.panes.keys("ann", {"1"});
    r.wait_key(before);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - sent).count());
    r.settle();
  }
}

void shape(benchmark::internal::Benchmark* b) {
  b->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(40)
      ->ComputeStatistics("p99", p99)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(QuestionToList)->Apply(shape);
BENCHMARK(AnswerToKey)->Apply(shape);
BENCHMARK(DirectKey)->Apply(shape);

}  // namespace

BENCHMARK_MAIN();
