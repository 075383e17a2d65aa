// Work that should not be forgotten on the Mac: a finished task whose
// changes have waited 30 minutes for a commit, and a branch the system made
// (a split goal's, or one that brought work back from the cloud machine)
// that a day after it was first seen is neither pushed nor merged. Each is
// reminded once; the book of what was done lives in the preferences.
// Values and pure functions; the app model runs the pass (watch_work.cpp).
#pragma once

#include "vornkit/cloud_kit/cloud_status.h"
#include "vornkit/sounds/quiet_hours.h"
#include "vornshared/codable/date.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/conductor_run.h"
#include "vornshared/models/task.h"
#include "vornshared/runtime/user_defaults.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VornKit {

// The pass runs at most once a minute.
struct WorkWatch {
  std::optional<VornShared::Date> last;

  // True at most once a minute; a clock that went back waits for `last` plus a minute.
  bool due(VornShared::Date now);
  bool operator==(const WorkWatch&) const = default;
};

// The person's switch, "remindAboutWork": on unless it holds false.
namespace WorkReminders {
bool on(const VornShared::UserDefaults& defaults);
std::expected<void, std::string> set(bool on, VornShared::UserDefaults& defaults);
}  // namespace WorkReminders

struct ReminderBook {
  static constexpr std::size_t seenKept = 300;

  std::set<std::string> tasks;                           // reminded as ready
  std::map<std::string, VornShared::Date> branchesSeen;  // branch key → first seen
  std::set<std::string> branchesDone;                    // the service told their state

  // "remindedTasks", "vornBranchesSeen", "vornBranchesDone"; an entry of the wrong type reads as empty.
  static ReminderBook load(const VornShared::UserDefaults& defaults);
  // A first sight at `now`, as the preferences keep it: to the microsecond.
  static VornShared::Date sighting(VornShared::Date now);
  // Keeps the 300 most recently first-seen branches.
  std::expected<void, std::string> save(VornShared::UserDefaults& defaults) const;
  bool operator==(const ReminderBook&) const = default;
};

struct VornBranch {
  std::string folder;  // the project folder on this Mac
  std::string branch;
  std::string project;

  // The folder, U+001F and the branch.
  std::string key() const { return folder + '\x1f' + branch; }
  bool operator==(const VornBranch&) const = default;
};

// "git.branch_state"'s reply.
struct BranchState {
  bool exists = false;
  bool pushed = false;
  bool merged = false;
  bool operator==(const BranchState&) const = default;
};

inline auto json_record(const BranchState*) {
  return json::record("BranchState", json::required("exists", &BranchState::exists),
                      json::required("pushed", &BranchState::pushed), json::required("merged", &BranchState::merged));
}

namespace VornBranches {

// The branches the system made for this Mac, each key once (the first kept).
// Only branches under "vorn/" count: the service asks git about no others.
// `home` stands for a leading "~" of a cloud project's Mac folder.
std::vector<VornBranch> of(const std::vector<VornShared::ConductorRun>& conductor,
                           const std::vector<CloudTransfer>& transfers, const std::vector<CloudProject>& projects,
                           const std::string& home);

// The reminder's identifier: "branch-" and the FNV-1a hash of the key.
std::string reminderId(const VornBranch& branch);

}  // namespace VornBranches

namespace ReminderPlan {

inline constexpr double after = 1800;         // seconds a task's changes wait before a reminder
inline constexpr double branchAfter = 86400;  // seconds after its first sight a branch is asked about

// The tasks to remind now, in list order.
std::vector<VornShared::TaskRecap> due(const std::vector<VornShared::TaskRecap>& tasks, const ReminderBook& book,
                                       VornShared::Date now, bool on, QuietHours::Now quiet);
// The branches to ask the service about now, in list order.
std::vector<VornBranch> branchesDue(const std::vector<VornBranch>& branches, const ReminderBook& book,
                                    VornShared::Date now, bool on, QuietHours::Now quiet);
// How many tasks are ready.
std::int64_t unpushed(const std::vector<VornShared::TaskRecap>& tasks);
// The waiting line, when reminders are on and something is ready.
std::optional<std::string> wakeLine(const std::vector<VornShared::TaskRecap>& tasks, bool on);
// The name a ready reminder calls the task by: its agent, else its folder's last component.
std::string taskName(const VornShared::TaskRecap& task);

}  // namespace ReminderPlan
}  // namespace VornKit
