// The diagnostics report: a plain-English summary of this machine, the
// app, the core service, the pane server, the agents and the recent
// problems in the core's log, safe to paste in public. Every log line is
// scrubbed: quoted text, addresses, keys, paths, file names, identifiers
// and the names of the person, the machine, the projects and the agents
// become bracketed words. Pure apart from reading the log and two machine
// values; the fixed tables are built once, safely under races.
#pragma once

#include "vornkit/core_link/core_supervisor.h"
#include "vornkit/panex_setup/panex_setup.h"
#include "vornshared/codable/date.h"
#include "vornshared/models/entry.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

struct DiagnosticsFacts {
  struct Agent {
    std::string name;
    std::optional<std::string> version;
    std::string step;  // the set-up step's wire word
    bool operator==(const Agent&) const = default;
  };

  std::string appVersion;
  std::string appBuild;
  bool debugBuild = false;
  std::string macOS;
  std::string chip;
  std::string model;
  std::string panex;
  std::string core;
  std::vector<Agent> agents;
  std::map<std::string, int> running;  // inbox entries per agent-kind name
  int phones = 0;
  std::string cloud;
  std::string voiceKey;
  std::vector<std::string> problems;
  bool operator==(const DiagnosticsFacts&) const = default;
};

namespace Diagnostics {

inline constexpr int problemLines = 8;

// What the cloud line says of the cloud machine's status.
struct CloudFacts {
  std::string machine;  // the machine state's wire word; "none" when there is none
  bool connected = false;
  std::optional<std::string> version;
  std::optional<std::string> region;
};

std::string report(const DiagnosticsFacts& facts, VornShared::Date at);
std::vector<std::string> problems(std::string_view inLog, const std::vector<std::string>& names, int limit);
std::string scrub(std::string_view text, const std::vector<std::string>& names);
std::vector<std::string> names(const std::vector<VornShared::Entry>& entries,
                               const std::vector<std::string>& cloudProjects, const std::string& userName,
                               const std::string& full, const std::string& host);
// The last 64 KiB of the file; empty when it can't be read.
std::string readLogTail(const std::filesystem::path& file);
std::string chip();
std::string model();
std::string panex(const PanexFound& found);
std::string core(const CoreSupervisor::State& state);
// None: no cloud status was read yet.
std::string cloud(const std::optional<CloudFacts>& status);
// The first word when it looks like a version: 1 to 24 letters, digits,
// "." or "-", with a digit among them.
std::optional<std::string> cleanedVersion(std::string_view text);

}  // namespace Diagnostics
}  // namespace VornKit
