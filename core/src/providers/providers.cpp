/*
 * Reports which of two command-line tools are installed and signed in, without making the caller
 * wait. Cache::status answers from the stored list and, when that is missing or old, starts one
 * job that calls its Read function; by default this is read_all, which finds each tool, runs its
 * status command and reads the output into a Provider row. The stored list, its time and the
 * refreshing flag share one lock, which isn't held while the tools run.
 */
#include "providers/providers.h"

#include <algorithm>
#include <thread>

#include "base/json/read.h"
#include "process/process.h"
#include "sync/sync.h"
#include "base/utf8/utf8.h"

namespace providers {
namespace {

constexpr auto kFresh = std::chrono::seconds(120);

Provider claude(const std::filesystem::path& program) {
  auto out = run(program, "auth", "status");
  // An installed tool that can't be run or times out keeps its row, with sign-in and plan unknown.
  return out ? claude_status(*out) : Provider{"claude", "Claude", std::nullopt, std::nullopt};
}

Provider codex(const std::filesystem::path& program) {
  auto out = run(program, "login", "status");
  return out ? codex_status(*out) : Provider{"codex", "Codex", std::nullopt, std::nullopt};
}

void start_detached(std::function<void()> job) { std::thread(std::move(job)).detach(); }

}  // namespace

// Output that isn't a JSON object, or a field of another type, leaves the value unknown rather
// than false.
Provider claude_status(std::string_view output) {
  Provider p{"claude", "Claude", std::nullopt, std::nullopt};
  auto value = json::parse(output, json::Duplicates::last_wins);
  if (!value || !value->is_object()) return p;
  if (auto in = value->find("loggedIn"); in != value->end() && in->is_boolean()) p.signed_in = in->get<bool>();
  if (auto plan = value->find("subscriptionType"); plan != value->end() && plan->is_string())
    p.plan = plan->get<std::string>();
  return p;
}

Provider codex_status(std::string_view output) {
  Provider p{"codex", "Codex", std::nullopt, std::nullopt};
  std::string lower(output);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // "Not logged in" contains "logged in" too, so the second search is what tells them apart.
  // Output with neither counts as signed out.
  p.signed_in = lower.find("logged in") != std::string::npos && lower.find("not logged in") == std::string::npos;
  return p;
}

nlohmann::json to_json(const Provider& p) {
  return {{"kind", p.kind},
          {"name", p.name},
          {"signed_in", p.signed_in ? nlohmann::json(*p.signed_in) : nlohmann::json()},
          {"plan", p.plan ? nlohmann::json(*p.plan) : nlohmann::json()}};
}

std::vector<Provider> read_all() {
  std::vector<Provider> list;
  if (auto path = find("claude")) list.push_back(claude(*path));
  if (auto path = find("codex")) list.push_back(codex(*path));
  return list;
}

std::optional<std::filesystem::path> find(std::string_view program, const env::Env& env) {
  std::vector<std::filesystem::path> folders = env.search_path();
  auto home = env.get("HOME");
  folders.push_back(home ? std::filesystem::path(*home) / ".local/bin" : std::filesystem::path(".local/bin"));
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  for (const auto& folder : folders) {
    // With an error code, a folder that can't be read counts as having no such file instead of
    // throwing.
    std::error_code ec;
    auto candidate = folder / program;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> run(const std::filesystem::path& program, const std::string& first,
                               const std::string& second, std::chrono::milliseconds limit) {
  auto done = process::run({.program = program.string(), .args = {first, second}, .timeout = limit});
  if (!done || done->timed_out) return std::nullopt;
  return utf8::lossy(done->out) + utf8::lossy(done->err);
}

// A refresh job holds this by shared_ptr and may outlive the Cache; the clock is only a reference
// and must outlive both.
struct Cache::State {
  struct Stored {
    clocks::Steady at{};
    std::optional<std::vector<Provider>> list;
    bool refreshing = false;
  };
  State(Read r, clocks::Clock& c, Start s) : read(std::move(r)), clock(c), start(std::move(s)) {}
  Read read;
  clocks::Clock& clock;
  Start start;
  locks::Named<Stored> stored{"providers lock"};
};

Cache::Cache(Read read, clocks::Clock& clock, Start start)
    : state_(std::make_shared<State>(std::move(read), clock, start ? std::move(start) : start_detached)) {}

std::vector<Provider> Cache::status() {
  auto state = state_;
  std::vector<Provider> list;
  bool refresh = false;
  {
    auto stored = state->stored.lock();
    if (stored->list && state->clock.now() - stored->at <= kFresh) return *stored->list;
    // Read and set under one lock, so of several callers that find the list old just one starts a
    // job.
    refresh = !stored->refreshing;
    stored->refreshing = true;
    list = stored->list.value_or(std::vector<Provider>{});
  }
  // The lock is released by now: a Start that runs the job on the spot takes it again inside. This
  // call still returns the list copied before.
  if (refresh) {
    // The refresh asks the tools without the lock and takes it only to store.
    state->start([state] {
      auto fresh = state->read();
      auto stored = state->stored.lock();
      stored->list = std::move(fresh);
      stored->at = state->clock.now();
      stored->refreshing = false;
    });
  }
  return list;
}

std::vector<Provider> status() {
  static Cache* cache = new Cache();
  return cache->status();
}

nlohmann::json status_result() {
  auto list = nlohmann::json::array();
  for (const auto& p : status()) list.push_back(to_json(p));
  return {{"providers", list}};
}

}  // namespace providers
