// The commit the person shapes before confirming it, the commit action
// offered for a finished task, and the sentences around committing and
// opening a pull request.
#pragma once

#include "vornkit/cloud_kit/cloud_status.h"
#include "vornshared/client/core_client.h"
#include "vornshared/models/commit.h"
#include "vornshared/models/task.h"

#include <optional>
#include <set>
#include <string>
#include <variant>

namespace VornKit {

struct CommitDraft {
  VornShared::CommitPreview preview;
  std::string subject;
  std::string body;
  std::set<std::string> ticked;  // the paths chosen
  bool onNewBranch = false;
  std::string newBranch;

  // The body lists the ticked files only.
  static CommitDraft init(const VornShared::CommitPreview& preview);
  void write(const std::optional<std::string>& newSubject, const std::optional<std::string>& newBody);
  // Ticks or unticks a file git doesn't ignore. The proposed body follows
  // the ticks; a body the person wrote only loses an unticked file's line.
  void toggle(const std::string& path);
  // On a detached HEAD a commit must go to a new branch.
  bool mustBranch() const { return !preview.branch; }
  bool canCommit() const;
  // The params of "task.commit".
  VornShared::CoreClient::Params params(const std::string& task) const;
  bool operator==(const CommitDraft&) const = default;
};

// The project name of a task that ran on the cloud machine, else none.
std::optional<std::string> cloudProject(const VornShared::TaskRecap& recap);

struct CommitOffer {
  struct viewPull {
    std::string url;
    bool operator==(const viewPull&) const = default;
  };
  struct pullBranch {
    std::string folder;
    std::string branch;
    bool operator==(const pullBranch&) const = default;
  };
  struct commit {
    bool operator==(const commit&) const = default;
  };
  struct pullRequest {
    bool operator==(const pullRequest&) const = default;
  };
  struct none {
    bool operator==(const none&) const = default;
  };
  std::variant<none, viewPull, pullBranch, commit, pullRequest> value;

  // `home` expands a leading "~" of a cloud project's Mac folder.
  static CommitOffer of(const VornShared::TaskRecap& recap, const std::optional<CloudStatus>& cloud,
                        const std::string& home);
  bool operator==(const CommitOffer&) const = default;
};

namespace CommitWords {

std::string branch(const CommitDraft& draft);
std::optional<std::string> state(const VornShared::CommitFile& file);
std::optional<std::string> already(std::int64_t n);
std::string committed(const VornShared::CommitDone& done);
std::string pushes(const VornShared::PullPreview& preview);
std::string push(const VornShared::PullPreview& preview);
std::string opened(const VornShared::PullDone& done);
std::string commits(const VornShared::PullPreview& preview);

}  // namespace CommitWords
}  // namespace VornKit
