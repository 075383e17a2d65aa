// One pass of the cloud marks keeper, as its thread runs every 2 s, with
// 20 marks of idle agents and nothing due: the inbox read, the cloud
// side's quick reads, the decisions under the keeper lock, no job and no
// save. The hands and the cloud side answer from memory. Baseline: the
// same pass over a book with no marks. Aim: under 1 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "bench_support.h"
#include "cloud/marks/marks.h"

namespace {

namespace fs = std::filesystem;
namespace marks = cloud::marks;
using nlohmann::json;

// Stands in for the agents' side of a pass: inbox() hands back a copy of `listed`, which Setting
// fills once, so each pass reads the same entries. interrupt() and type_words() do nothing and
// return a default Done.
class Hands final : public marks::Hands {
 public:
  json listed;
  std::optional<json> inbox() override { return listed; }
  marks::Done interrupt(const std::string&) override { return {}; }
  marks::Done type_words(const std::string&, const std::string&) override { return {}; }
};

// Answers each call with a fixed value and keeps no state, so the cloud side never differs from
// one pass to the next and a repeated pass meets the same conditions.
class Cloud final : public marks::CloudSide {
 public:
  bool paired() override { return true; }
  bool connected() override { return true; }
  std::optional<std::string> device_id() override { return "dev1"; }
  json hours() override { return {{"used", 12.5}, {"limit", 300}, {"warn", false}}; }
  // The away_id "a1" is the one Setting puts in the book's `settled` list. Change the two
  // together, or the passes meet an away the book doesn't hold as settled.
  std::vector<json> recent_aways() override {
    return {{{"device_id", "dev1"}, {"away_id", "a1"}, {"at", 100}, {"state", "done"}, {"moved", json::array()}}};
  }
  bool op(json) override { return true; }
  uint64_t hellos() override { return 1; }
  std::optional<json> transfer(const std::string&) override { return std::nullopt; }
  marks::SendResult send(const std::string&) override { return std::string("job"); }
  marks::ChangesResult changes(const marks::ChangesJob&) override { return std::optional<marks::Made>(); }
  marks::Done plan(const json&) override { return {}; }
  marks::Done unslot(const std::string&) override { return {}; }
  std::expected<json, marks::CallError> machine_away(const std::vector<std::string>&) override { return json(); }
  std::expected<json, marks::CallError> call(std::string_view, json) override { return json(); }
  std::string mac_name() override { return "Ada's Mac"; }
};

struct Setting {
  fs::path dir;
  Hands hands;
  Cloud cloud;
  clocks::Manual clock;
  // Held by pointer because the book's path is known only once the constructor body has made the
  // folder.
  std::unique_ptr<locks::Named<marks::Keeper>> keeper;

  explicit Setting(int count) {
    std::string tmpl = (fs::temp_directory_path() / "marks-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own to change.
    dir = mkdtemp(tmpl.data());
    keeper = std::make_unique<locks::Named<marks::Keeper>>("keeper lock", dir / "cloud-marks.json");
    json entries = json::array();
    {
      // Locked for this block only: the passes below take the same keeper's lock.
      auto k = keeper->lock();
      for (int i = 0; i < count; ++i) {
        std::string name = "agent-" + std::to_string(i);
        marks::Mark m;
        // 32 hex digits, padded with zeros. With 20 marks the mark ids run from 0x1 to 0x14 and
        // the slots from 0x64 to 0x77, so no id stands for both.
        m.mark_id = fmt::format("{:032x}", i + 1);
        m.target = name;
        m.kind = "claude";
        m.folder = "/p/" + name;
        m.slot = fmt::format("{:032x}", i + 100);
        m.project = name;
        m.state = marks::State::ready;
        m.sent = marks::SentRef{"job", 1, "c0"};
        m.base = marks::SendBase{transfer::archive::Kind::git, "c0", {}};
        m.changes = marks::Changes{3, 1, 4096, nullptr, "fp"};
        k->book.marks.push_back(m);
        // The entry repeats its mark's target, kind and folder, so each mark has an idle agent
        // that matches it.
        entries.push_back({{"target", name},
                           {"reported", "idle"},
                           {"needs_you", false},
                           {"kind", "claude"},
                           {"cwd", m.folder},
                           {"pane_id", "%" + std::to_string(i)},
                           {"title", "Task " + name},
                           {"last_said", std::string(400, 'x')},
                           {"task", {{"request", "Do it"}}}});
      }
      k->book.settled = {"a1"};
    }
    hands.listed = {{"entries", entries}, {"waiting", 0}};
    // The first passes send the plan and the watch op; after them nothing is due.
    for (int i = 0; i < 3; ++i) {
      marks::pass(hands, cloud, *keeper, clock);
      // The manual clock moves only when told to, so the timed passes begin 6 s after its start.
      clock.advance(std::chrono::seconds(2));
    }
  }
  // This body runs before the members are destroyed, so the folder goes first and the keeper after
  // it.
  ~Setting() { fs::remove_all(dir); }
};

void Pass(benchmark::State& state) {
  Setting setting(static_cast<int>(state.range(0)));
  std::vector<std::chrono::steady_clock::duration> times;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    marks::pass(setting.hands, setting.cloud, *setting.keeper, setting.clock);
    times.push_back(std::chrono::steady_clock::now() - started);
    // Moved on after the time is taken, so each pass finds the clock 2 s later, as the thread's
    // rhythm would have it, and the step isn't counted.
    setting.clock.advance(std::chrono::seconds(2));
  }
  // Setting makes the folder but never the file, so finding it here means that some pass, a
  // warm-up one included, wrote the book.
  if (fs::exists(setting.dir / "cloud-marks.json")) state.SkipWithError("a pass with nothing due saved the book");
  bench::report_ms(state, std::move(times));
}
// Arg(0) is the baseline with an empty book. The library reports its own time in microseconds,
// while the counters from report_ms are in milliseconds.
BENCHMARK(Pass)->Arg(0)->Arg(20)->ArgName("marks")->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
