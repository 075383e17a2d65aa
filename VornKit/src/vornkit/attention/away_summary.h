// What happened while the person was away, as "away.summary" reports it:
// who waits, what finished, who ran and how many files changed. Every key
// of the outer record is required, so a reply missing one gives no summary.
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

struct AwaySummary {
  struct Waiting {
    std::string agent;  // its pane target
    std::optional<std::string> project;
    std::string question;
    bool new_ = false;  // the service's "new", carried along
    const std::string& id() const { return agent; }
    bool operator==(const Waiting&) const = default;
  };
  struct File {
    std::string path;
    std::string how;  // the service's word for the change
    bool operator==(const File&) const = default;
  };
  struct Finished {
    std::string agent;
    std::optional<std::string> project;
    std::int64_t at = 0;
    std::string line;  // the service's account, in English
    std::int64_t changed = 0;
    std::vector<File> files;
    std::optional<std::string> taskId;
    std::optional<std::string> folder;
    bool failed = false;
    std::int64_t turns = 1;
    const std::string& id() const { return taskId ? *taskId : agent; }
    bool operator==(const Finished&) const = default;
  };

  std::int64_t since = 0;  // seconds since 1970
  std::int64_t until = 0;
  bool happened = false;
  std::vector<Waiting> waiting;
  std::vector<Finished> finished;
  std::vector<std::string> ran;
  std::vector<std::string> stillWorking;
  std::int64_t files = 0;

  // Without `files`, the sum of the finished elements' changes.
  static AwaySummary made(std::int64_t since, std::int64_t until, bool happened, std::vector<Waiting> waiting,
                          std::vector<Finished> finished, std::vector<std::string> ran,
                          std::vector<std::string> stillWorking, std::optional<std::int64_t> files = std::nullopt);

  bool operator==(const AwaySummary&) const = default;
};

inline auto json_record(const AwaySummary::Waiting*) {
  using W = AwaySummary::Waiting;
  return json::record("Waiting", json::required("agent", &W::agent), json::field("project", &W::project),
                      json::required("question", &W::question), json::required("new", &W::new_));
}
inline auto json_record(const AwaySummary::File*) {
  using F = AwaySummary::File;
  return json::record("File", json::required("path", &F::path), json::required("how", &F::how));
}
inline auto json_record(const AwaySummary::Finished*) {
  using F = AwaySummary::Finished;
  return json::record("Finished", json::required("agent", &F::agent), json::field("project", &F::project),
                      json::field("at", &F::at), json::required("line", &F::line), json::field("changed", &F::changed),
                      json::field("files", &F::files), json::field("task_id", &F::taskId),
                      json::field("folder", &F::folder), json::field("failed", &F::failed),
                      json::field("turns", &F::turns));
}
inline auto json_record(const AwaySummary*) {
  using S = AwaySummary;
  return json::record("AwaySummary", json::required("since", &S::since), json::required("until", &S::until),
                      json::required("happened", &S::happened), json::required("waiting", &S::waiting),
                      json::required("finished", &S::finished), json::required("ran", &S::ran),
                      json::required("still_working", &S::stillWorking), json::required("files", &S::files));
}

}  // namespace VornKit
