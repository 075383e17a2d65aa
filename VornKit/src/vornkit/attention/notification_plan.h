// When an agent has waited for the person longer than the threshold: one
// notice, one reminder five minutes later if the same question still
// waits, and the notice withdrawn once the question is answered, changes
// or goes. Pure: the steps go to the sink (notifying.h).
#pragma once

#include "vornkit/attention/notifying.h"
#include "vornshared/codable/date.h"
#include "vornshared/models/entry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

class NotificationPlan {
 public:
  static constexpr double reminderAfter = 300;  // seconds

  // What was posted for one agent.
  struct Posted {
    std::string question;  // "" for an entry without a parsed question
    VornShared::Date at;   // the first notice for that question
    bool reminded = false;
    bool operator==(const Posted&) const = default;
  };

  // `threshold` none: never notify (and withdraw what was posted). `holding`:
  // no new notice and no reminder may go out now.
  std::vector<NoticeStep> steps(const std::vector<VornShared::Entry>& entries, std::optional<std::uint64_t> threshold,
                                VornShared::Date now, bool holding);

  const std::map<std::string, Posted>& posted() const { return posted_; }
  bool operator==(const NotificationPlan&) const = default;

  static Notice notice(const VornShared::Entry& entry, bool reminder);

 private:
  std::map<std::string, Posted> posted_;
};

}  // namespace VornKit
