// The store of runs behind "runs lock", and the run counter.
#include <algorithm>
#include <atomic>
#include <fmt/format.h>

#include "conductor/conductor.h"
#include "sync/sync.h"

namespace conductor {

// Holds the runs in one vector behind a named lock and hands out copies, so no caller keeps a
// reference into the vector. A change means find, edit the copy, then put, and put replaces the
// whole stored run. Callers such as together hold BUSY from the find to the put, or two
// overlapping changes would overwrite each other. Plain readers such as changes and diff skip BUSY
// and work on a snapshot.
std::mutex BUSY;

namespace {

// Never destroyed: the conduct thread may still step runs at exit.
locks::Named<std::vector<Run>>& RUNS() {
  static auto* runs = new locks::Named<std::vector<Run>>("runs lock");
  return *runs;
}

std::atomic<std::uint64_t> counter{1};

}  // namespace

std::expected<Run, std::string> find(std::string_view run_id) {
  auto found = RUNS().with([&](std::vector<Run>& runs) -> std::optional<Run> {
    auto it = std::ranges::find(runs, run_id, &Run::run_id);
    return it == runs.end() ? std::nullopt : std::optional<Run>(*it);
  });
  if (!found)
    return std::unexpected(
        fmt::format("Vorn has no split goal {}. It may have been cleared, or Vorn restarted.", run_id));
  return std::move(*found);
}

void put(const Run& run) {
  RUNS().with([&](std::vector<Run>& runs) {
    auto it = std::ranges::find(runs, run.run_id, &Run::run_id);
    // A run removed since it was copied is not added back: an unknown id changes nothing.
    if (it != runs.end()) *it = run;
  });
}

void insert(Run run) {
  RUNS().with([&](std::vector<Run>& runs) { runs.push_back(std::move(run)); });
}

bool remove(std::string_view run_id) {
  return RUNS().with([&](std::vector<Run>& runs) {
    return std::erase_if(runs, [&](const Run& r) { return r.run_id == run_id; }) > 0;
  });
}

std::vector<std::string> run_ids() {
  return RUNS().with([](std::vector<Run>& runs) {
    std::vector<std::string> ids;
    for (const auto& run : runs) ids.push_back(run.run_id);
    return ids;
  });
}

std::vector<std::string> run_names() {
  return RUNS().with([](std::vector<Run>& runs) {
    std::vector<std::string> names;
    for (const auto& run : runs) names.push_back(run.name);
    return names;
  });
}

nlohmann::json list() {
  auto runs = RUNS().with([](std::vector<Run>& all) { return all; });
  // Newest first; runs with an equal start time go by id, so the order doesn't depend on when they
  // were inserted.
  std::ranges::sort(runs, [](const Run& a, const Run& b) {
    return a.started != b.started ? a.started > b.started : a.run_id > b.run_id;
  });
  nlohmann::json out = nlohmann::json::array();
  for (const auto& run : runs) out.push_back(view(run));
  return out;
}

// A part without an agent holds an empty optional, which equals no string, so it never matches,
// not even an empty `agent`.
std::optional<Mark> mark_of(std::string_view agent) {
  return RUNS().with([&](std::vector<Run>& runs) -> std::optional<Mark> {
    for (const auto& run : runs)
      for (std::size_t i = 0; i < run.parts.size(); ++i)
        if (run.parts[i].agent == agent)
          return Mark{run.run_id, run.goal, static_cast<std::uint32_t>(i + 1),
                      static_cast<std::uint32_t>(run.parts.size())};
    return std::nullopt;
  });
}

std::uint64_t next_counter() { return counter.fetch_add(1); }

}  // namespace conductor
