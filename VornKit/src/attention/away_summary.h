// What happened while the person was away, as "away.summary" reports it:
// who waits, what finished, who ran and how many files changed. Every key
// of the outer record is required, so a reply missing one gives no summary.
#pragma once

#include "client/json_decode.h"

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

inline auto jsonRecord(const AwaySummary::Waiting*) {
  using W = AwaySummary::Waiting;
  return VornShared::record(VornShared::required("agent", &W::agent), VornShared::optional("project", &W::project),
                            VornShared::required("question", &W::question), VornShared::required("new", &W::new_));
}
inline auto jsonRecord(const AwaySummary::File*) {
  using F = AwaySummary::File;
  return VornShared::record(VornShared::required("path", &F::path), VornShared::required("how", &F::how));
}
inline auto jsonRecord(const AwaySummary::Finished*) {
  using F = AwaySummary::Finished;
  using VornShared::optional;
  using VornShared::required;
  return VornShared::record(required("agent", &F::agent), optional("project", &F::project), optional("at", &F::at),
                            required("line", &F::line), optional("changed", &F::changed), optional("files", &F::files),
                            optional("task_id", &F::taskId), optional("folder", &F::folder),
                            optional("failed", &F::failed), optional("turns", &F::turns));
}
inline auto jsonRecord(const AwaySummary*) {
  using S = AwaySummary;
  using VornShared::required;
  return VornShared::record(required("since", &S::since), required("until", &S::until),
                            required("happened", &S::happened), required("waiting", &S::waiting),
                            required("finished", &S::finished), required("ran", &S::ran),
                            required("still_working", &S::stillWorking), required("files", &S::files));
}

}  // namespace VornKit
