/*
 * Works out what is due from the task, run and transfer lists and the reminder book; only `set`
 * and `save` write to the preferences. For branches the caller loads the book, adds a first sight
 * for each result of `of`, asks `branchesDue`, marks the answered ones and saves. Tasks need no
 * sighting, as they carry their own waiting time. Both due functions share one gate, the switch
 * and the quiet hours, and leave the book unchanged.
 */
#include "vornkit/attention/work_reminders.h"

#include "vornkit/helpers/fnv1a.h"
#include "vornkit/helpers/plain_text.h"
#include "vornkit/inbox/inbox_layout.h"
#include "vornkit/tasks/ready_words.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

namespace VornKit {

using VornShared::Date;
using VornShared::TaskRecap;

namespace {

// Signed: negative when `to` is the earlier one, so after a clock was set back a wait reads as not
// yet over.
double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

double secondsSince1970(Date date) { return std::chrono::duration<double>(date.time_since_epoch()).count(); }

// Dates the preferences can hold: a few thousand years either side of 1970.
// They are kept to the microsecond, which a double of seconds carries
// exactly, so a date reads back as it was saved.
constexpr double kFarthest = 1e11;

std::optional<Date> dateOf(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  auto seconds = value.get<double>();
  // Checked before the conversion, since a huge or non-finite double has no valid integer count.
  // The bound itself is 1e17 microseconds, which fits 64 bits.
  if (!std::isfinite(seconds) || std::abs(seconds) > kFarthest) return std::nullopt;
  return Date{} + std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
}

std::set<std::string> stringSet(const VornShared::UserDefaults& defaults, std::string_view key) {
  auto value = defaults.object(key);
  if (!value || !value->is_array()) return {};
  std::set<std::string> out;
  for (const auto& item : *value) {
    // One item of another type empties the whole set; nothing is kept from a partly readable list.
    if (!item.is_string()) return {};
    out.insert(item.get<std::string>());
  }
  return out;
}

std::map<std::string, Date> dates(const VornShared::UserDefaults& defaults, std::string_view key) {
  auto value = defaults.object(key);
  if (!value || !value->is_object()) return {};
  std::map<std::string, Date> out;
  for (const auto& [name, seconds] : value->items()) {
    auto date = dateOf(seconds);
    // All or nothing here as well: one bad date drops every first sight, and the branches then
    // start their day's wait over.
    if (!date) return {};
    out.emplace(name, *date);
  }
  return out;
}

}  // namespace

// Rounds down, so a sighting is never later than `now`: 1.7 microseconds past a second is kept as
// 1, not 2. Being whole microseconds, it equals what `load` reads back.
Date ReminderBook::sighting(Date now) { return std::chrono::floor<std::chrono::microseconds>(now); }

namespace {

// Every quiet state other than `open` holds reminders back. They aren't marked in the book, so
// they come due once it is open again.
bool remindersMayGo(bool on, QuietHours::Now quiet) { return on && quiet == QuietHours::Now::open; }

// With home "/Users/me", "~/app" becomes "/Users/me/app"; a form such as "~other/app" is returned
// as it is.
std::string expandedHome(const std::string& path, const std::string& home) {
  if (path == "~") return home;
  if (path.starts_with("~/")) return home + path.substr(1);
  return path;
}

}  // namespace

bool WorkWatch::due(Date now) {
  // The first call is due at once. After a pass at second 100, second 159 answers false and 160
  // true.
  if (last && secondsBetween(*last, now) < 60) return false;
  last = now;
  return true;
}

namespace WorkReminders {

bool on(const VornShared::UserDefaults& defaults) {
  auto value = defaults.object("remindAboutWork");
  return !value || !value->is_boolean() || value->get<bool>();
}

std::expected<void, std::string> set(bool on, VornShared::UserDefaults& defaults) {
  return defaults.set("remindAboutWork", on);
}

}  // namespace WorkReminders

ReminderBook ReminderBook::load(const VornShared::UserDefaults& defaults) {
  return {stringSet(defaults, "remindedTasks"), dates(defaults, "vornBranchesSeen"),
          stringSet(defaults, "vornBranchesDone")};
}

std::expected<void, std::string> ReminderBook::save(VornShared::UserDefaults& defaults) const {
  std::vector<std::pair<std::string, Date>> seen(branchesSeen.begin(), branchesSeen.end());
  // Newest first, so the cut below drops the oldest. The stable sort keeps branches of equal date
  // in key order, which makes the choice at the cut repeatable.
  std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // A branch dropped here that is still listed later counts as newly seen and waits a day again.
  if (seen.size() > seenKept) seen.resize(seenKept);
  auto kept = nlohmann::json::object();
  for (const auto& [key, date] : seen) kept[key] = secondsSince1970(date);
  // Sets keep their strings in ascending byte order already.
  for (auto [key, value] : {std::pair<std::string_view, nlohmann::json>{"remindedTasks", tasks},
                            {"vornBranchesSeen", std::move(kept)},
                            {"vornBranchesDone", branchesDone}})
    if (auto saved = defaults.set(key, std::move(value)); !saved) return saved;
  return {};
}

namespace VornBranches {

std::vector<VornBranch> of(const std::vector<VornShared::ConductorRun>& conductor,
                           const std::vector<CloudTransfer>& transfers, const std::vector<CloudProject>& projects,
                           const std::string& home) {
  std::vector<VornBranch> out;
  std::unordered_set<std::string> keys;
  // The first of each key stays; only vorn/ branches count.
  auto take = [&](const std::string& folder, const std::string& branch, const std::string& project) {
    // The prefix is tested first, so other branches never enter `keys`; `second` is false for a
    // key that was already taken.
    if (branch.starts_with("vorn/") && keys.insert(folder + '\x1f' + branch).second)
      out.push_back({folder, branch, project});
  };
  for (const auto& run : conductor)
    for (const auto& project : run.projects) {
      // Once a project's parts are merged together, only the joint branch counts. Until then each
      // finished part stands for itself.
      if (project.together && project.together->state == "merged") {
        take(project.root, project.together->branch, project.name);
        continue;
      }
      for (const auto& part : run.parts)
        if (part.state == "done" && part.branch && part.folder.starts_with(project.root))
          take(project.root, *part.branch, project.name);
    }
  for (const auto& transfer : transfers) {
    if (transfer.direction != CloudTransfer::Direction::toMac || transfer.phase != CloudTransfer::Phase::done ||
        !transfer.result || !transfer.result->branch)
      continue;
    auto project = std::find_if(projects.begin(), projects.end(),
                                [&](const CloudProject& p) { return p.name == transfer.project; });
    // The origin holds the project's folder on this Mac; without it there is no folder to ask git
    // in.
    if (project == projects.end() || !project->origin) continue;
    // Expanding "~" gives the folder the same spelling as a full path, so a branch also found
    // through a run shares its key and is listed once.
    take(expandedHome(project->origin->path, home), *transfer.result->branch, transfer.project);
  }
  return out;
}

// Depends on the key alone, so the same branch gets the same identifier in every run of the app.
std::string reminderId(const VornBranch& branch) { return "branch-" + std::to_string(fnv1a(branch.key())); }

}  // namespace VornBranches

namespace ReminderPlan {

std::vector<TaskRecap> due(const std::vector<TaskRecap>& tasks, const ReminderBook& book, Date now, bool on,
                           QuietHours::Now quiet) {
  std::vector<TaskRecap> out;
  if (!remindersMayGo(on, quiet)) return out;
  for (const auto& task : tasks) {
    if (waiting(task) != "commit" || inCloud(task) || book.tasks.contains(task.taskId)) continue;
    auto since = waitingSince(task);
    // A task without a known waiting time is never due. The bound is inclusive: 1799 seconds is
    // too early, 1800 is enough.
    if (since && secondsBetween(*since, now) >= after) out.push_back(task);
  }
  return out;
}

std::vector<VornBranch> branchesDue(const std::vector<VornBranch>& branches, const ReminderBook& book, Date now,
                                    bool on, QuietHours::Now quiet) {
  std::vector<VornBranch> out;
  if (!remindersMayGo(on, quiet)) return out;
  for (const auto& branch : branches) {
    auto key = branch.key();
    if (book.branchesDone.contains(key)) continue;
    auto seen = book.branchesSeen.find(key);
    // A branch first seen at second 1000 is due from second 87400 on.
    if (seen != book.branchesSeen.end() && secondsBetween(seen->second, now) >= branchAfter) out.push_back(branch);
  }
  return out;
}

std::int64_t unpushed(const std::vector<TaskRecap>& tasks) {
  return std::count_if(tasks.begin(), tasks.end(), isReady);
}

// Looks at neither the book nor the quiet hours, so tasks that were already reminded still count
// in this line.
std::optional<std::string> wakeLine(const std::vector<TaskRecap>& tasks, bool on) {
  auto count = unpushed(tasks);
  if (!on || count <= 0) return std::nullopt;
  return ReadyWords::waitingLine(count);
}

std::string taskName(const TaskRecap& task) {
  if (!task.agent.empty()) return task.agent;
  return PlainText::lastPathComponent(task.folder);
}

}  // namespace ReminderPlan
}  // namespace VornKit
