// A post_note round trip on the agent socket with a talk book of 100 and
// of 5,000 messages: the line in, the note added, its line appended to the
// book's log and synced, the reply out; beside it, as the baseline, the
// whole book's save that each note cost before (all three files written
// and synced). The median and the 99th percentile.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "agent_api/agent_api.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A book of `messages`, made in memory and then saved once to `folder`.
talk::Talk full_book(const fs::path& folder, int messages) {
  talk::Talk book;
  book.level = talk::Level::everything_freely;
  book.rate = static_cast<std::uint32_t>(messages) * 2;
  book.turn_limit = static_cast<std::uint32_t>(messages) * 2;
  const talk::AgentRef ada{"ada", "shop"}, bob{"bob", "shop"};
  (void)book.ask(ada, bob, false, "Which port does the API listen on, and is it the same in the tests?", 1);
  for (int i = 1; i < messages; ++i)
    (void)book.reply(i % 2 ? bob : ada, "t1", "It listens on 8080; the tests use a free port they pick at start.", 1);
  book.folder = folder;
  book.save();
  return book;
}

void report_us(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) {
    return micros.empty() ? 0.0 : micros[std::min(micros.size() - 1, size_t(q * micros.size()))];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
}

void BM_PostNoteRoundTrip(benchmark::State& state) {
  char tmpl[] = "/tmp/talk-bench-XXXXXX";
  const fs::path folder = mkdtemp(tmpl);
  auto talk = locks::shared<talk::Talk>("talk lock", full_book(folder, static_cast<int>(state.range(0))));
  auto tokens = locks::shared<talk::Tokens>("tokens lock");
  tokens->with([](talk::Tokens& t) { t.insert(std::string(64, 'a'), "ada"); });
  // Each call ten minutes after the last, so the rate limit never refuses.
  auto now = std::make_shared<std::uint64_t>(1);
  agent_api::AgentApi api(
      talk, tokens, locks::shared<inbox::Inbox>("inbox lock"), [now] { return *now += 600; },
      [] { return settings::Settings{}; });
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return state.SkipWithError("no socket pair");
  std::thread serving([&] { api.serve(process::Fd(pair[1])); });
  const std::string request = "{\"token\":\"" + std::string(64, 'a') +
                              "\",\"id\":1,\"method\":\"post_note\",\"params\":{\"topic\":\"ports\",\"text\":\"The API "
                              "listens on 8080.\"}}\n";
  std::vector<double> micros;
  std::string reply;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (write(pair[0], request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      return state.SkipWithError("write failed");
    reply.clear();
    char c = 0;
    while (read(pair[0], &c, 1) == 1 && c != '\n') reply += c;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  shutdown(pair[0], SHUT_WR);
  serving.join();
  close(pair[0]);
  if (reply.find("Noted under") == std::string::npos) state.SkipWithError(reply.c_str());
  report_us(state, std::move(micros));
  state.counters["threads_json_kb"] = static_cast<double>(fs::file_size(folder / "threads.json")) / 1024;
  fs::remove_all(folder);
}
// A small book and a long one; the smoke run's small one walks the same road.
void books(benchmark::internal::Benchmark* b) {
  b->Arg(100);
  if (!bench::smoke()) b->Arg(5000);
  b->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(200));
}
BENCHMARK(BM_PostNoteRoundTrip)->Apply(books);

// The baseline: the whole book saved once per note.
void BM_WholeBookSave(benchmark::State& state) {
  char tmpl[] = "/tmp/talk-bench-XXXXXX";
  const fs::path folder = mkdtemp(tmpl);
  auto book = full_book(folder, static_cast<int>(state.range(0)));
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    book.save();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  report_us(state, std::move(micros));
  fs::remove_all(folder);
}
BENCHMARK(BM_WholeBookSave)->Apply(books);

}  // namespace

BENCHMARK_MAIN();
