/*
 * Keeps one mark per task in a map in memory: the paths already changed at its start, then its
 * commit and pull request. From that mark and a fresh look at git it works out whether the task's
 * files still wait for a commit or a push. `facts` copies the mark out, runs git without the lock
 * and stores the answer for reuse, while `note_committed` and `note_pull` drop that stored answer.
 * `note_start` has to come before these notes, because it replaces the whole mark.
 */
#include "git/marks.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "git/run.h"
#include "base/json/write.h"
#include "sync/sync.h"
#include "text/text.h"

namespace commit {
namespace {

constexpr auto kReuse = std::chrono::seconds(30);

// The map is allocated once and never deleted, so it stays valid for code that still runs while
// the process exits.
locks::Named<std::map<std::string, Mark, std::less<>>>& marks() {
  static auto* store = new locks::Named<std::map<std::string, Mark, std::less<>>>("commit marks");
  return *store;
}

// An id without a mark gets an empty one, since `operator[]` inserts it. `change` runs under the
// lock, so it should only touch the mark and start no command.
template <class F>
void change_mark(const std::string& task_id, F&& change) {
  marks().with([&](auto& all) { change(all[task_id]); });
}

// A wall clock set before 1970 gives a negative count, which would wrap to a huge unsigned number;
// it becomes 0 instead.
std::uint64_t wall_ms(clocks::Clock& clock) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

void to_json(nlohmann::json& out, const Committed& c) {
  out = {{"commit", c.commit}, {"short", c.short_id}, {"branch", json::or_null(c.branch)}, {"github", c.github}};
}

void to_json(nlohmann::json& out, const Opened& opened) {
  out = {{"url", opened.url}};
  if (opened.number) out["number"] = *opened.number;
}

// Starting from an object makes empty facts `{}` rather than null.
void to_json(nlohmann::json& out, const Facts& facts) {
  out = nlohmann::json::object();
  if (facts.commit) out["commit"] = *facts.commit;
  if (facts.pull_request) out["pull_request"] = *facts.pull_request;
  if (facts.waiting) out["waiting"] = waiting::word(*facts.waiting);
  if (facts.waiting_since) out["waiting_since"] = *facts.waiting_since;
}

namespace waiting {

const char* word(Waiting waiting) { return waiting == Waiting::commit ? "commit" : "push"; }

void to_json(nlohmann::json& out, const BranchState& s) {
  out = {{"exists", s.exists}, {"pushed", s.pushed}, {"merged", s.merged}};
}

// A ready file outranks an unpushed commit: with one file committed and another edited since, the
// answer is `commit`. Files classified as ignored or yours_too don't count. A busy project or a
// failed classification gives none.
std::optional<Waiting> waiting_now(const std::string& folder, const std::vector<task::Change>& changes,
                                   const std::optional<std::vector<std::string>>& before,
                                   const std::optional<Committed>& committed, const std::optional<Opened>& pull,
                                   const env::Env& env) {
  if (pull) return std::nullopt;
  auto project = Project::of(folder, env);
  if (!project || project->busy()) return std::nullopt;
  auto classified = classify(*project, folder, changes, before);
  if (!classified) return std::nullopt;
  for (const auto& entry : classified->entries)
    if (entry.file.state == "ready") return Waiting::commit;
  // A commit made on a detached HEAD has no branch, so it never waits for a push.
  if (committed && committed->github && committed->branch && unpushed(*project, *committed->branch))
    return Waiting::push;
  return std::nullopt;
}

bool unpushed(const Project& project, const std::string& branch) {
  // Counts the commits the branch has and its upstream lacks: three ahead prints 3 and gives true,
  // while level or only behind prints 0 and gives false.
  auto count = run::read_within(
      project.root, {"rev-list", "--count", "--end-of-options", branch + "@{upstream}..refs/heads/" + branch},
      std::chrono::seconds(10), *project.env);
  // `rev-list` fails when no upstream is set, so a branch that exists then counts as unpushed and
  // a missing one doesn't.
  if (!count) return project.branch_exists(branch);
  return text::trim(*count) != "0";
}

std::optional<BranchState> branch_state(const std::string& folder, const std::string& branch, const env::Env& env) {
  auto project = Project::of(folder, env);
  if (!project) return std::nullopt;
  if (!project->branch_exists(branch)) return BranchState{};
  // `--is-ancestor` prints nothing and answers by exit status, so having a value, even an empty
  // one, means yes.
  bool ancestor = run::read_within(project->root,
                                   {"merge-base", "--is-ancestor", "--end-of-options", "refs/heads/" + branch, "HEAD"},
                                   std::chrono::seconds(10), env)
                      .has_value();
  // A branch is its own ancestor, so without the name comparison the checked-out branch would show
  // as merged.
  return BranchState{
      .exists = true, .pushed = !unpushed(*project, branch), .merged = ancestor && project->branch != branch};
}

}  // namespace waiting

std::optional<std::vector<std::string>> before_task(const std::string& folder, const env::Env& env) {
  auto project = Project::of(folder, env);
  if (!project) return std::nullopt;
  // `--no-renames` keeps one path per entry, which `porcelain` relies on. In the normal untracked
  // mode a new folder is a single "dir/" entry, which `classify` matches by prefix.
  auto status =
      run::read_within(project->root, {"status", "--porcelain=v1", "-z", "--no-renames", "--untracked-files=normal"},
                       std::chrono::seconds(2), env);
  if (!status) return std::nullopt;
  std::vector<std::string> paths;
  for (auto& entry : porcelain(*status)) paths.push_back(std::move(entry.second));
  return paths;
}

// Git runs before the lock is taken. A failed read is stored as none, which `preview` tells apart
// from an empty list.
void note_start(const std::string& task_id, const std::string& folder, const env::Env& env) {
  auto before = before_task(folder, env);
  marks().with([&](auto& all) { all.insert_or_assign(task_id, Mark{.before = std::move(before)}); });
}

Mark mark(const std::string& task_id) {
  return marks().with([&](auto& all) {
    auto found = all.find(task_id);
    return found == all.end() ? Mark{} : found->second;
  });
}

std::optional<std::vector<std::string>> before_of(const std::string& task_id) { return mark(task_id).before; }

// The latest commit replaces the earlier one, but paths add up without duplicates: a, b and then
// b, c leave a, b, c.
void note_committed(const std::string& task_id, const Committed& committed, const std::vector<std::string>& paths) {
  change_mark(task_id, [&](Mark& m) {
    m.committed = committed;
    for (const auto& path : paths)
      if (std::find(m.committed_paths.begin(), m.committed_paths.end(), path) == m.committed_paths.end())
        m.committed_paths.push_back(path);
    m.cache.reset();
  });
}

void note_pull(const std::string& task_id, const Opened& opened) {
  change_mark(task_id, [&](Mark& m) {
    m.pull_request = opened;
    m.cache.reset();
  });
}

void forget(const std::string& task_id) {
  marks().with([&](auto& all) { all.erase(task_id); });
}

std::optional<Facts> facts(const std::string& task_id, const std::string& folder,
                           const std::optional<std::vector<task::Change>>& changes, clocks::Clock& clock,
                           const env::Env& env) {
  if (!looks_like_repo(folder)) return std::nullopt;
  Mark copy = mark(task_id);
  Facts out{.commit = copy.committed, .pull_request = copy.pull_request};
  if (!changes || changes->empty()) return out;
  auto now = clock.now();
  // A stored "nothing waits" is reused too. An answer 29 seconds old still serves; at exactly 30
  // git is asked again.
  if (copy.cache && now - copy.cache->at < kReuse) {
    out.waiting = copy.cache->waiting;
    out.waiting_since = copy.cache->since;
    return out;
  }
  out.waiting = waiting::waiting_now(folder, *changes, copy.before, copy.committed, copy.pull_request, env);
  if (out.waiting) {
    // An unchanged answer keeps its first time, so `waiting_since` tells when the wait began and
    // not when it was last checked. A change from commit to push starts a new time.
    bool same = copy.cache && copy.cache->waiting == out.waiting;
    out.waiting_since = same ? copy.cache->since : std::optional(wall_ms(clock));
  }
  change_mark(task_id, [&](Mark& m) { m.cache = Mark::Cache{out.waiting_since, now, out.waiting}; });
  return out;
}

}  // namespace commit
