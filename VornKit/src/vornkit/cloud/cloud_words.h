// What the app says about Di duver, the cloud machine: its state and what
// that means, the month's hours, a project's summary line and where its
// work comes back, a transfer's progress, each agent kind's sign-in there
// with its help texts, the warnings before deleting, and where a planned
// task goes. Each text is looked up under its English key; sizes and dates
// come from ICU in the shown language (dates in this machine's time zone),
// the service's own sentences go through CoreWords::say. Pure functions,
// any thread.
#pragma once

#include "vornkit/cloud_kit/cloud_ids.h"
#include "vornkit/cloud_kit/cloud_status.h"
#include "vornshared/codable/date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace VornKit::CloudWords {

std::string machine(CloudStatus::Machine machine);
// The current time doesn't change the text.
std::string machineDetail(const CloudStatus& status, VornShared::Date now);
// The city of a region code: "cdg", "ams", "fra"; none for any other.
std::optional<std::string> region(const std::optional<std::string>& code);
std::string hours(const CloudHours& hours);
// A byte count as file sizes are written: "999 bytes", "2 kB", "1.5 MB", "1.23 GB".
std::string size(std::int64_t bytes);
std::string project(const CloudProject& project);
std::string comesBack(const CloudProject& project);
std::string transfer(const CloudTransfer& transfer);
// The sign-in state of one agent kind on the machine; a single space with no status.
std::string signIn(const std::string& kind, const std::optional<CloudStatus>& status);
std::string failure(const CloudSignIn& signIn);
std::string needsSignIn(const std::string& kind);
std::string signedOut(const std::string& kind);
std::string staysOnCloud(const std::string& kind);

struct ClaudeSteps {
  std::string open;
  std::string paste;
  bool operator==(const ClaudeSteps&) const = default;
};
ClaudeSteps claudeSteps();
std::string codexSteps(const CloudSignIn& signIn);
std::string keyExplained(const std::string& kind);
std::string deleteWarning();
std::string deleteProjectWarning(const std::string& name);
// The one-line preview of a planned task on the machine; none without a source.
std::optional<std::string> goesTo(const std::string& kind, const std::optional<CloudSource>& source);

// A whole number of hours already rounded, held in 64 bits: not a number
// reads as 0, beyond the range as its nearest end.
std::int64_t whole(double hours);

}  // namespace VornKit::CloudWords
