// What the app model recomputes on every read, and what each launch of the
// service costs before it starts:
// - AppModel::rows() of a 50-agent inbox in 5 projects, 10 of the agents in
//   two conductor runs (read on every key press and after every poll);
// - CoreLocator::staged() of a 32 MiB service whose staged copy matches (the
//   bundle's digest is cached, the copy's is taken afresh);
// - one poll's inbox window: the same 50 agents (of four kinds, some on the
//   cloud machine, some quiet for hours, 12 task recaps) laid out into tabs
//   with their counts and kinds, then scopes and sections; its median and
//   p99 stand beside the 1 ms baseline;
// - reading one cloud status reply with 20 marks and 50 transfers (parse and
//   decode, as the client does), beside reading an inbox list reply of the
//   same size; the status's median and p99 stand beside the 1 ms aim;
// - the cloud watch's poll step when no read is due, as it runs on every
//   poll (aim 10 µs), and the follow-up of a read whose status didn't
//   change, with that same status of 20 marks and 50 transfers (aim 50 µs);
// - the diagnostics report's problems from a log of 16 error lines of 4,000
//   characters each, in the shapes that make a rule rescan a long run
//   (letters, digits, "a-a-…", quotes, "@", "/"), with five names to hide;
//   its median and p99 stand beside the one second the report may take;
// - the quiet hours read from the app's preferences (a file of 8 KiB, as
//   the fresh agents and the cloud welcome make it), as four callers do
//   each second, beside the same file read and parsed once per key of the
//   hours (what each read cost while nothing was kept), in alternation.
// None of them starts a program.
#include "vornkit/app_model/app_model.h"
#include "vornkit/cloud_kit/cloud_status.h"
#include "vornkit/core_link/core_locator.h"
#include "vornkit/diagnostics/diagnostics.h"
#include "vornkit/sounds/quiet_hours.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/runtime/user_defaults.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using VornShared::Entry;

std::shared_ptr<VornKit::AppModel> modelWithInbox(VornShared::MainQueue& main, VornShared::Background& background) {
  auto client = std::make_shared<VornShared::CoreClient>("/nonexistent/core.sock", 1.0);
  auto supervisor = std::make_shared<VornKit::CoreSupervisor>(
      std::nullopt, client, VornKit::CoreSupervisor::Timing::standard(), std::nullopt, std::nullopt);
  auto model =
      std::make_shared<VornKit::AppModel>(client, supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
                                          VornKit::AppModel::Surroundings{main, background, VornKit::systemClock()});
  VornShared::InboxList list;
  for (int i = 0; i < 50; ++i) {
    Entry entry;
    entry.paneId = "%" + std::to_string(i);
    entry.target = "w" + std::to_string(i);
    entry.root = "/work/project" + std::to_string(i % 5);
    entry.project = "project" + std::to_string(i % 5);
    entry.needsYou = i % 3 == 0;
    if (i % 5 == 0) entry.conductor = VornShared::ConductorMark{"run" + std::to_string(i % 2), "Goal", i % 4, 4};
    const char* kinds[] = {"claude", "codex", "opencode", "vibe"};
    entry.kind = kinds[i % 4];
    if (i % 7 == 0) entry.target = "cloud:" + entry.target;
    entry.reported = i % 4 == 1 ? VornShared::AgentState::working : VornShared::AgentState::idle;
    entry.waitedMs = i % 6 == 2 ? 2 * 3600 * 1000 : 1000;
    list.entries.push_back(entry);
  }
  model->inbox.set(list);
  model->tasksModel().conductor.set({{"run1"}, {"run0"}});
  std::vector<VornShared::TaskRecap> tasks;
  for (int i = 0; i < 12; ++i)
    tasks.push_back({.taskId = "t" + std::to_string(i),
                     .agent = "w" + std::to_string(i * 5),
                     .folder = i % 3 ? "/work/app" : "/workspace/app",
                     .state = VornShared::TaskRecap::State::done,
                     .git = VornShared::TaskGit{.waiting = i % 2 ? std::optional<std::string>("push") : std::nullopt}});
  model->tasksModel().tasks.set(tasks);
  return model;
}

void BM_Rows(benchmark::State& state) {
  VornShared::MainQueue main;
  VornShared::Background background(0);
  auto model = modelWithInbox(main, background);
  for (auto _ : state) benchmark::DoNotOptimize(model->inboxModel().rows());
}
BENCHMARK(BM_Rows);

void BM_StagedCopyKept(benchmark::State& state) {
  char name[] = "/tmp/vornkit-bench-XXXXXX";
  std::filesystem::path folder = mkdtemp(name);
  auto source = folder / "Vorn.app/Contents/MacOS/wendle";
  std::filesystem::create_directories(source.parent_path());
  {
    std::ofstream out(source, std::ios::binary);
    std::string chunk(1 << 20, 'w');
    for (int i = 0; i < 32; ++i) out << chunk;
  }
  VornShared::Environment environment{{"HOME", folder.string()}, {"XDG_CONFIG_HOME", (folder / "config").string()}};
  VornKit::CoreLocator::staged(source, environment);
  for (auto _ : state) benchmark::DoNotOptimize(VornKit::CoreLocator::staged(source, environment));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (32 << 20));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StagedCopyKept)->Unit(benchmark::kMillisecond);

// The median and p99 of the runs' times, beside the baseline.
void timesBeside(benchmark::State& state, std::vector<double>& ms, double baselineMs) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[static_cast<std::size_t>(0.99 * static_cast<double>(ms.size() - 1))];
  state.counters["baseline_ms"] = baselineMs;
}

void BM_InboxWindowOfOnePoll(benchmark::State& state) {
  VornShared::MainQueue main;
  VornShared::Background background(0);
  auto model = modelWithInbox(main, background);
  auto now = std::chrono::system_clock::now();
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto rows = model->inboxModel().rows();
    for (auto tab : VornKit::inboxTabs) {
      benchmark::DoNotOptimize(VornKit::InboxLayout::count(rows, tab));
      benchmark::DoNotOptimize(VornKit::InboxLayout::kinds(rows, tab));
    }
    VornKit::InboxScope scope{VornKit::InboxTab::thisMac, "Codex"};
    benchmark::DoNotOptimize(scope.revealing(rows));
    benchmark::DoNotOptimize(model->inboxModel().inboxShown(scope, false, now));
    benchmark::DoNotOptimize(model->inboxModel().inboxShown({VornKit::InboxTab::all, std::nullopt}, true, now));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  timesBeside(state, ms, 1);
}
BENCHMARK(BM_InboxWindowOfOnePoll)->Unit(benchmark::kMicrosecond);

using Json = nlohmann::json;

std::string cloudStatusReply() {
  Json marks = Json::array();
  for (int i = 0; i < 20; ++i)
    marks.push_back(
        {{"mark_id", fmt::format("{:032x}", i + 1)},
         {"target", "yours:" + std::to_string(i)},
         {"kind", i % 2 ? "codex" : "claude"},
         {"folder", "/home/ann/project" + std::to_string(i)},
         {"project", "project" + std::to_string(i)},
         {"state", i % 3 ? "ready" : "moved"},
         {"marked_at", 1763300000 + i},
         {"error", nullptr},
         {"sent", {{"job", fmt::format("{:032x}", i + 100)}, {"at", 1763300060}}},
         {"changes", {{"n", i}, {"at", 1763300600}, {"size", 2048 * i}, {"error", nullptr}}},
         {"held", i % 3 ? Json(nullptr) : Json{{"at", 1763301000}, {"reason", "button"}}},
         {"away", i % 3 ? Json(nullptr) : Json{{"away_id", "a1"}, {"at", 1763301000}, {"reason", "button"}}}});
  Json transfers = Json::array();
  for (int i = 0; i < 50; ++i)
    transfers.push_back({{"transfer_id", fmt::format("{:032x}", i + 1000)},
                         {"direction", i % 2 ? "to_mac" : "to_cloud"},
                         {"project", "project" + std::to_string(i % 20)},
                         {"phase", i % 4 ? "done" : "uploading"},
                         {"done_bytes", 1000 * i},
                         {"total_bytes", 100000},
                         {"error", nullptr},
                         {"result", {{"branch", "vorn/cloud-project" + std::to_string(i)}, {"files", 3}}}});
  Json notices = Json::array();
  for (int i = 0; i < 5; ++i)
    notices.push_back({{"id", fmt::format("{:032x}", i + 2000)},
                       {"kind", "moved"},
                       {"at", 1763301000},
                       {"message", "project moved to Di duver."}});
  Json status{{"state", "ready"},
              {"paired", true},
              {"connected", true},
              {"region", "cdg"},
              {"version", "2026.11.16-1"},
              {"hours", {{"used", 41.5}, {"limit", 300}, {"warn", false}}},
              {"agents", {{"claude", {{"installed", true}, {"signed_in", true}}}, {"codex", Json::object()}}},
              {"projects", Json::array()},
              {"transfers", transfers},
              {"marks", marks},
              {"away", {{"watching", true}, {"gate", "ok"}, {"notices", notices}}}};
  for (int i = 0; i < 20; ++i)
    status["projects"].push_back({{"name", "project" + std::to_string(i)},
                                  {"kind", "git"},
                                  {"size_bytes", 48120000},
                                  {"origin", {{"mac_name", "Mac"}, {"path", "~/project" + std::to_string(i)}}}});
  return status.dump();
}

// Entries until the reply is at least `size` bytes.
std::string inboxListReply(std::size_t size) {
  Json list{{"entries", Json::array()}, {"waiting", 0}};
  for (int i = 0; list.dump().size() < size; ++i)
    list["entries"].push_back({{"origin", "vorn"},
                               {"pane_id", "%" + std::to_string(i)},
                               {"target", "vorn:w" + std::to_string(i)},
                               {"kind", i % 2 ? "codex" : "claude"},
                               {"cwd", "/home/ann/project" + std::to_string(i % 5)},
                               {"reported", i % 3 ? "working" : "idle"},
                               {"waited_ms", 1000 * i},
                               {"title", "Fix the tests of project " + std::to_string(i)},
                               {"last_said", "I ran the tests and two of them still fail."},
                               {"project", "project" + std::to_string(i % 5)},
                               {"root", "/home/ann/project" + std::to_string(i % 5)}});
  return list.dump();
}

template <class T>
void readReply(benchmark::State& state, const std::string& text, bool withAim) {
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto value = Json::parse(text);
    auto decoded = VornShared::decode<T>(value);
    benchmark::DoNotOptimize(decoded);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!decoded) state.SkipWithError(decoded.error().description().c_str());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[static_cast<std::size_t>(0.99 * static_cast<double>(ms.size() - 1))];
  if (withAim) state.counters["aim_ms"] = 1;
}

void BM_CloudStatusReply(benchmark::State& state) { readReply<VornKit::CloudStatus>(state, cloudStatusReply(), true); }
BENCHMARK(BM_CloudStatusReply)->Unit(benchmark::kMicrosecond);

void BM_InboxListReplyOfTheSameSize(benchmark::State& state) {
  readReply<VornShared::InboxList>(state, inboxListReply(cloudStatusReply().size()), false);
}
BENCHMARK(BM_InboxListReplyOfTheSameSize)->Unit(benchmark::kMicrosecond);

// Median and p99 of `step` in microseconds, beside the aim.
template <class Step>
void timeCloudStep(benchmark::State& state, double aimUs, Step step) {
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    step();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[static_cast<std::size_t>(0.99 * static_cast<double>(us.size() - 1))];
  state.counters["aim_us"] = aimUs;
  state.counters["children"] = 0;
}

VornKit::CloudStatus heldStatus() {
  auto decoded = VornShared::decode<VornKit::CloudStatus>(Json::parse(cloudStatusReply()));
  return decoded.value_or(VornKit::CloudStatus{});
}

void BM_CloudWatchStepWhenNoReadIsDue(benchmark::State& state) {
  VornShared::MainQueue main;
  VornShared::Background background(0);
  auto model = modelWithInbox(main, background);
  auto& cloud = model->cloudModel();
  auto now = std::chrono::system_clock::now();
  cloud.cloud.set(heldStatus());
  cloud.cloudWatch.set(VornKit::CloudWatch{now});
  timeCloudStep(state, 10, [&] { cloud.watchCloud(now); });
}
BENCHMARK(BM_CloudWatchStepWhenNoReadIsDue)->Unit(benchmark::kMicrosecond);

void BM_NoteCloudChangeWithAnUnchangedStatus(benchmark::State& state) {
  VornShared::MainQueue main;
  VornShared::Background background(0);
  auto model = modelWithInbox(main, background);
  auto& cloud = model->cloudModel();
  auto status = heldStatus();
  cloud.cloud.set(status);
  // Already noted, as after the first read: nothing is written to the preferences.
  auto welcome = cloud.cloudWelcome.get();
  welcome.complete(VornKit::CloudWelcome::Step::signIn);
  cloud.cloudWelcome.set(welcome);
  std::optional<VornKit::CloudStatus> previous = status;
  timeCloudStep(state, 50, [&] { cloud.noteCloudChange(previous, status); });
}
BENCHMARK(BM_NoteCloudChangeWithAnUnchangedStatus)->Unit(benchmark::kMicrosecond);

void BM_DiagnosticsProblemsOfLongLines(benchmark::State& state) {
  const std::string runs[] = {std::string(4000, 'a'), std::string(4000, '7'), std::string(4000, '"'),
                              std::string(4000, '@'), std::string(4000, '/'), std::string(4000, '\xE2')};
  std::string log;
  for (int i = 0; i < 16; ++i) {
    std::string line = fmt::format("watcher: error {} ", i);
    if (i < 6) {
      line += runs[i];
    } else {
      while (line.size() < 4000) line += i % 2 ? "a-" : "1.";
    }
    log += line + "\n";
  }
  const std::vector<std::string> names{"kim", "Kim Lee", "kims-mac.local", "shop", "feature-x"};
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(VornKit::Diagnostics::problems(log, names, VornKit::Diagnostics::problemLines));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  timesBeside(state, ms, 1000);
}
BENCHMARK(BM_DiagnosticsProblemsOfLongLines)->Unit(benchmark::kMillisecond);

void BM_QuietHoursFromThePreferences(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vornkit-bench-XXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  VornShared::UserDefaults defaults(folder, "app.vorn");
  nlohmann::json::object_t keys{{"quietHours", true},
                                {"quietHoursStart", 1320},
                                {"quietHoursEnd", 420},
                                {"quietHoursApprovals", false},
                                {"AppleLanguages", {"en"}}};
  for (int i = 0; i < 40; ++i) keys["vorn.seen." + std::to_string(i)] = std::string(180, 'x');
  if (!defaults.set(keys)) return state.SkipWithError("the preferences weren't written");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the file system's coarse clock
  const std::string file = folder + "/app.vorn.json";
  std::vector<double> kept, parsed;
  const auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(VornKit::QuietHours::chosen(defaults));
    kept.push_back(since(start));
    start = std::chrono::steady_clock::now();
    for (int key = 0; key < 4; ++key) {
      std::ifstream in(file);
      benchmark::DoNotOptimize(nlohmann::json::parse(in, nullptr, false));
    }
    parsed.push_back(since(start));
  }
  std::sort(kept.begin(), kept.end());
  std::sort(parsed.begin(), parsed.end());
  const auto at = [](const std::vector<double>& v, double q) {
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
  };
  state.counters["median_us"] = at(kept, 0.5);
  state.counters["p99_us"] = at(kept, 0.99);
  state.counters["parsed_per_key_median_us"] = at(parsed, 0.5);
  state.counters["parsed_per_key_p99_us"] = at(parsed, 0.99);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_QuietHoursFromThePreferences)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
