// Starting a run: every check first, then the notes to confirm, then the
// run stored and its first step taken.
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <map>

#include "conductor/conductor.h"
#include "conductor/git.h"
#include "text/text.h"

namespace conductor {
namespace {

// Characters as text::chars counts them. The refusals below spell out 4,000 and 2,000 in words, so
// they change together with these.
constexpr std::size_t kGoalChars = 4000, kWordsChars = 2000, kTitleChars = 80;

// A folder that is there outside the home folder: the home rule refuses it
// before any other check, whose advice (such as picking a folder inside
// /etc) would lead nowhere.
bool outside_home(const std::string& folder, const std::string& home) {
  // A relative path or one that isn't there gives false, which leaves checked_folder's own advice
  // in place. With the error code, exists reports a failure as "not there" instead of throwing.
  const std::string path(text::trim(folder));
  std::error_code ec;
  return path.starts_with('/') && std::filesystem::exists(path, ec) && !task::inside(path, home);
}

// The part as accepted, or the sentence that refuses it.
std::expected<PartPlan, std::string> accepted(PartPlan plan, std::size_t n, std::size_t count,
                                              const std::string& home) {
  plan.instruction = std::string(text::trim(plan.instruction));
  if (plan.instruction.empty())
    return std::unexpected(fmt::format("Part {} has no words: say what it should do, or drop it.", n));
  if (text::chars(plan.instruction) > kWordsChars)
    return std::unexpected(fmt::format("Part {}'s words are too long: 2,000 characters at most.", n));
  // An overlong title is cut, while overlong words are refused above. An empty title falls back to
  // the first sentence of the instruction, which is why the instruction is trimmed and checked
  // first.
  plan.title = clip(one_line(plan.title), kTitleChars);
  if (plan.title.empty()) plan.title = clip(task::first_sentence(plan.instruction).value_or(""), kTitleChars);
  if (plan.where != "mac") return std::unexpected(fmt::format("Part {} can only run on this Mac for now.", n));
  if (!task::known_kind(plan.kind)) return std::unexpected(fmt::format("Vorn can't start a \"{}\" agent.", plan.kind));
  auto model = task::checked_model(plan.kind, plan.model);
  if (!model) return std::unexpected(model.error());
  plan.model = *model;
  auto folder = task::checked_folder(plan.folder, home);
  if (!folder && !outside_home(plan.folder, home)) return std::unexpected(folder.error());
  // A missing value here can only mean a folder outside home, since other errors have returned
  // above. An accepted path is still held against home, because the path that came back is the one
  // stored in the plan.
  if (!folder || !task::inside(*folder, home))
    return std::unexpected("Vorn starts tasks in folders inside your home folder. Pick one there.");
  plan.folder = *folder;
  // Each number is kept once and in rising order: for part 2 of 3, {3, 1, 3} becomes {1, 3}, while
  // {2} and {4} are refused.
  std::vector<std::uint64_t> after;
  for (auto a : plan.after) {
    if (a == n) return std::unexpected(fmt::format("Part {} can't wait for itself.", n));
    if (a == 0 || a > count) return std::unexpected(fmt::format("Part {} waits for a part {} there isn't.", n, a));
    if (std::ranges::find(after, a) == after.end()) after.push_back(a);
  }
  std::ranges::sort(after);
  plan.after = std::move(after);
  return plan;
}

// Follows symbolic links, so two spellings of one folder compare equal. A folder that can't be
// resolved is compared as it was given.
std::string resolved(const std::string& folder) {
  std::error_code ec;
  auto real = std::filesystem::canonical(folder, ec);
  return ec ? folder : real.string();
}

// Parts outside git working in one folder at the same time.
std::vector<std::string> shared_folder_notes(const std::vector<PartPlan>& plans,
                                             const std::vector<std::optional<std::string>>& roots) {
  std::map<std::string, std::vector<std::uint32_t>> sharing;
  // Each part looks for a partner that is outside git, in the same folder and not ordered before
  // or after it by waits. Both sides of a pair are met, one per outer turn: with parts 1 and 3 in
  // one folder, the first turn adds 1 and the third adds 3.
  for (std::size_t m = 0; m < plans.size(); ++m) {
    if (roots[m]) continue;
    const auto here = resolved(plans[m].folder);
    for (std::size_t g = 0; g < plans.size(); ++g) {
      if (g == m || roots[g] || resolved(plans[g].folder) != here) continue;
      if (waits_for(plans, m, g) || waits_for(plans, g, m)) continue;
      auto& list = sharing[here];
      // A part with several partners would come up once for each, so it is listed only the first
      // time.
      if (std::ranges::find(list, m + 1) == list.end()) list.push_back(static_cast<std::uint32_t>(m + 1));
    }
  }
  std::vector<std::string> notes;
  for (const auto& [folder, list] : sharing)
    notes.push_back(
        fmt::format("Parts {} work in {} at the same time, and it isn't a git project: they may change the same files.",
                    numbers(list), git::name_of(folder)));
  return notes;
}

std::uint64_t now_seconds() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock before 1970 would turn into a huge number as an unsigned value, so it becomes 0.
  return seconds.count() < 0 ? 0 : static_cast<std::uint64_t>(seconds.count());
}

}  // namespace

// Gives a refusal, the notes to confirm, or the view of the stored run. Nothing is stored until
// the checks have passed and the notes are confirmed, so a caller that gets notes can call again
// with `confirm` set; the checks then run afresh.
std::expected<std::variant<nlohmann::json, Notes>, std::string> begin(const std::string& goal_given,
                                                                      const std::string& name,
                                                                      std::vector<PartPlan> parts,
                                                                      const std::string& home, bool confirm,
                                                                      Hands& hands) {
  const std::string goal(text::trim(goal_given));
  if (goal.empty()) return std::unexpected("Say or type the goal first.");
  if (text::chars(goal) > kGoalChars) return std::unexpected("The goal is too long: 4,000 characters at most.");
  if (parts.size() < 2) return std::unexpected("A split needs two parts or more. Add a part, or start it as one task.");
  if (parts.size() > 6) return std::unexpected("A split has six parts at most. Drop some, or join them.");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto plan = accepted(std::move(parts[i]), i + 1, parts.size(), home);
    if (!plan) return std::unexpected(plan.error());
    parts[i] = std::move(*plan);
  }
  // Comes after the loop above, when each wait is known to name another part of this split.
  if (auto stuck = waits_in_a_loop(parts))
    return std::unexpected(fmt::format("Parts {} wait for one another, so none of them would start.", numbers(*stuck)));

  // Runs parallel to `parts`: roots[i] belongs to parts[i], and none marks a folder outside git.
  // The order of both must stay the same until the trees are set below.
  std::vector<std::optional<std::string>> roots;
  for (const auto& plan : parts) roots.push_back(git::root_of(plan.folder));
  std::vector<Project> projects;
  std::vector<std::string> notes;
  for (const auto& root : roots) {
    // Each root is handled once, at its first part, so a project has one base commit and at most
    // one note about uncommitted changes however many parts it holds.
    if (!root || std::ranges::find(projects, *root, &Project::root) != projects.end()) continue;
    auto base = git::head(*root);
    if (!base) return std::unexpected(base.error());
    if (git::dirty(*root))
      notes.push_back(fmt::format(
          "The parts in {} start from its last commit, without the changes not committed there.", git::name_of(*root)));
    projects.push_back({*root, *base, std::nullopt});
  }
  for (auto& note : shared_folder_notes(parts, roots)) notes.push_back(std::move(note));
  if (!confirm && !notes.empty()) return Notes{std::move(notes)};

  std::vector<std::string> repos;
  for (const auto& root : roots)
    if (root) repos.push_back(*root);
  const std::string given(text::trim(name));
  Run run{.name = free_name(slug(given.empty() ? goal : given), parts.size(), repos), .projects = std::move(projects)};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Part part{.plan = std::move(parts[i])};
    // Parts outside git get no tree. For a run named "tidy", the second part's tree is named
    // "tidy-2" and its branch "vorn/tidy-2".
    if (roots[i]) {
      auto own = fmt::format("{}-{}", run.name, i + 1);
      part.tree =
          Tree{*roots[i], git::tree_path(*roots[i], own), "vorn/" + own, git::inside_root(part.plan.folder, *roots[i])};
    }
    run.parts.push_back(std::move(part));
  }
  run.started = now_seconds();
  run.run_id = fmt::format("c{}-{}", run.started, next_counter());
  run.goal = goal;
  // Copied now, because the run is moved into the store below and must not be read after that.
  const std::string id = run.run_id;
  {
    std::lock_guard busy(BUSY);
    insert(std::move(run));
  }
  {
    std::lock_guard busy(BUSY);
    // The lock was let go after the insert, so another thread may have stepped this run already.
    // Finding it again makes the first step build on what is stored now.
    auto stored = find(id);
    if (!stored) return std::unexpected(stored.error());
    step(*stored, hands);
    put(*stored);
  }
  // Read back once more, so the view shows the stored run with what the step changed.
  auto stored = find(id);
  if (!stored) return std::unexpected(stored.error());
  return view(*stored);
}

}  // namespace conductor
