// The app's cloud poll ("cloud.status", every 2 s while the cloud view is
// open) with 20 marks and 50 transfers held, beside the inbox poll
// ("inbox.list") of 30 agents, both through the request door with the
// cloud link, reply text and all. Counters: median_ms and p99_ms of one
// request. The keeper's book is kept in a temporary folder, removed at the end.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cloud/api/api.h"
#include "cloud/client/client.h"
#include "cloud/marks/marks.h"
#include "cloud/store/vault.h"
#include "service/service.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Requests per iteration. report_ms takes the p99 at index 0.99 * (n - 1) rounded down: 1979 of 0
// to 1999 in a full run, and 18 of 0 to 19 in a smoke run.
const int kRequests = static_cast<int>(bench::rounds(2000, 20));
// Shared by line() and Door::secret(): the requests must carry the same text the service was
// given.
const std::string kSecret(64, 'a');

// The keeper's book in a folder of its own, removed at the end.
struct Home {
  fs::path dir;
  // Points the process's one keeper at the new folder. This must come before anything uses the
  // book, which is why Home is the first member of Door.
  Home() {
    char pattern[] = "/tmp/cloud-status-bench-XXXXXX";
    dir = mkdtemp(pattern);
    cloud::marks::keeper().lock()->path = dir / "cloud-marks.json";
  }
  ~Home() { fs::remove_all(dir); }
};

// Pads the decimal digits on the left with 'a' to 32 characters: hex(104) is 29 times 'a' and then
// "104". Different numbers give different ids, as 'a' is no decimal digit. n must not be negative,
// or a minus sign ends up in the id.
std::string hex(int n) {
  std::string id = std::to_string(n);
  return std::string(32 - id.size(), 'a') + id;
}

// Fills the keeper's book directly, under its lock, after clearing it, so exactly 20 marks are
// held whatever was there before.
void hold_marks() {
  auto keeper = cloud::marks::keeper().lock();
  keeper->book.marks.clear();
  for (int i = 0; i < 20; ++i) {
    cloud::marks::Mark mark;
    mark.mark_id = hex(i);
    mark.target = "agent" + std::to_string(i);
    mark.pane_id = "%" + std::to_string(i);
    mark.kind = i % 2 ? "codex" : "claude";
    mark.folder = "/Users/me/project" + std::to_string(i);
    // Each kind of id has a range of its own: marks from 0, slots from 100, sent jobs from 200,
    // transfers from 300 and the device at 900.
    mark.slot = hex(100 + i);
    mark.project = "project" + std::to_string(i);
    mark.state = cloud::marks::State::ready;
    mark.marked_at = 1'700'000'000 + i;
    mark.sent = cloud::marks::SentRef{hex(200 + i), 1'700'000'100 + i, std::nullopt};
    keeper->book.marks.push_back(std::move(mark));
  }
}

// Writes what the client would know of the cloud straight into its `known` state, under its lock.
// Nothing in this benchmark runs the client's loop, so these values stay as they are for the whole
// run.
void hold_known(cloud::client::Client& client) {
  auto known = client.known.lock();
  known->machine = Json{{"state", "ready"}, {"region", "eu"}, {"version", "1.4.2"}, {"ends", {{"at", 1'800'000'000}}}};
  known->hours = Json{{"used", 120}, {"limit", 300}, {"warn", false}};
  known->host = Json{{"agents", {{"claude", {{"state", "signed_in"}}}, {"codex", {{"state", "signed_out"}}}}},
                     {"devices", {{{"device_id", hex(900)}, {"name", "Phone"}}}}};
  for (int i = 0; i < 20; ++i) known->projects.push_back(Json{{"name", "project" + std::to_string(i)}});
  // Transfers go round the 20 projects above, so projects 0 to 9 get three each and the others
  // two. The last one has done 4,194,304 * 49 = 205,520,896 bytes, still below its total.
  for (int i = 0; i < 50; ++i)
    known->transfers.push_back(Json{{"transfer_id", hex(300 + i)},
                                    {"direction", i % 2 ? "to_mac" : "to_cloud"},
                                    {"phase", "uploading"},
                                    {"project", "project" + std::to_string(i % 20)},
                                    {"done_bytes", 4'194'304 * i},
                                    {"total_bytes", 419'430'400},
                                    {"error", nullptr}});
  known->connected = known->host_here = true;
}

std::string line(const std::string& method) {
  return Json{{"id", "1"}, {"method", method}, {"secret", kSecret}}.dump();
}

// The order of the members matters: `home` sets the keeper's path first, and `client` must exist
// before `service`, whose cloud link is built from it. They are destroyed in reverse, so the
// folder is removed last.
struct Door {
  Home home;
  cloud::client::Client client{std::make_unique<cloud::store::MemoryVault>()};
  service::Service service;

  Door()
      : service(inbox_of_30(), panex::Flockets{}, locks::shared<vorn::Setup>("setup lock"),
                locks::shared<panex::Size>("size lock"), secret(), locks::shared<talk::Talk>("talk lock"),
                clocks::real(), std::make_shared<cloud::api::Api>(client)) {
    hold_marks();
    hold_known(client);
  }

  static locks::Shared<inbox::Inbox> inbox_of_30() {
    auto inbox = locks::shared<inbox::Inbox>("inbox lock");
    inbox->with([](inbox::Inbox& in) {
      // Every third agent is idle: 10 idle and 20 working. Agents 0 to 19 have the names, panes,
      // kinds and folders of the marks in hold_marks(); agents 20 to 29 share the folders of 0 to
      // 9.
      for (int i = 0; i < 30; ++i)
        in.upsert(panex::Origin::Yours,
                  panex::Agent{.name = "agent" + std::to_string(i),
                               .pane_id = "%" + std::to_string(i),
                               .agent = i % 2 ? "codex" : "claude",
                               .agent_status = i % 3 ? panex::AgentState::Working : panex::AgentState::Idle,
                               .cwd = "/Users/me/project" + std::to_string(i % 20)},
                  std::nullopt);
    });
    return inbox;
  }
  static std::shared_ptr<service::Secret> secret() {
    auto made = std::make_shared<service::Secret>();
    made->set(kSecret);
    return made;
  }
};

// Made on the first call and shared by both benchmarks, so they ask the same service with the same
// held state. It lives until the process exits, when its folder is removed.
Door& door() {
  static Door made;
  return made;
}

// Builds the request text once and sends it again and again, so the timed part is the service's
// work and not the making of the request.
void poll(benchmark::State& state, const std::string& method) {
  auto& at = door();
  auto request = line(method);
  for (auto _ : state) {
    std::vector<Clock::duration> times;
    times.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i) {
      auto asked = Clock::now();
      // The reply is a temporary that ends with this statement, so the time includes freeing it.
      // DoNotOptimize keeps the compiler from dropping an answer nobody reads.
      benchmark::DoNotOptimize(at.service.respond(request));
      times.push_back(Clock::now() - asked);
    }
    bench::report_ms(state, times);
  }
}

void CloudStatus(benchmark::State& state) { poll(state, "cloud.status"); }
void InboxList(benchmark::State& state) { poll(state, "inbox.list"); }

// One iteration is the whole round of kRequests, so the library's own time is for all of them
// together; the counters are for a single request.
BENCHMARK(InboxList)->Iterations(bench::iterations(1))->Unit(benchmark::kMillisecond);
BENCHMARK(CloudStatus)->Iterations(bench::iterations(1))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
