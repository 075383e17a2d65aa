// The replies of committing a task's changes and of opening a pull request:
// the commit preview ("task.commit_preview"), the commit made
// ("task.commit"), the pull-request preview ("task.pr_preview",
// "git.pr_preview") and the pull request opened ("task.pr", "git.pr").
#pragma once

#include "client/json_decode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct CommitFile {
  std::string path;  // relative to the project
  std::string how;
  std::string state;  // the app tests "ignored" and "yours_too"
  bool ticked = false;
  const std::string& id() const { return path; }
  bool operator==(const CommitFile&) const = default;
};

struct CommitPreview {
  std::string state;  // "ready" when a commit can be made; also "nothing", "refused"
  std::string project;
  std::optional<std::string> branch;  // none on a detached HEAD
  std::optional<std::string> defaultBranch;
  bool github = false;
  std::optional<std::string> newBranch;
  bool onNewBranch = false;
  std::string subject;
  std::string body;
  std::vector<CommitFile> files;
  std::int64_t already = 0;  // the task's files with nothing left to commit
  std::optional<std::string> note;
  std::optional<std::string> code;

  // Nothing is left to commit, but the work sits on a GitHub branch of its
  // own that could go up as a pull request.
  bool pullInstead() const { return state == "nothing" && github && branch && defaultBranch != branch; }
  bool operator==(const CommitPreview&) const = default;
};

struct CommitDone {
  std::string commit;
  std::string short_;
  std::optional<std::string> branch;
  bool github = false;
  bool operator==(const CommitDone&) const = default;
};

struct PullPreview {
  struct Commit {
    std::string short_;
    std::string subject;
    std::string author;
    const std::string& id() const { return short_; }
    bool operator==(const Commit&) const = default;
  };

  std::string state;
  std::string project;
  std::string branch;
  std::optional<std::string> base;
  std::string repo;
  std::string remote;
  std::optional<std::string> upstream;
  std::string gh;  // "missing", "signed_out" or "ready"
  std::vector<Commit> commits;
  std::int64_t more = 0;
  std::int64_t files = 0;
  std::string title;
  std::string body;
  std::optional<std::string> url;
  std::optional<std::string> note;
  std::optional<std::string> code;
  bool operator==(const PullPreview&) const = default;
};

struct PullDone {
  std::string url;
  std::optional<std::int64_t> number;
  bool browser = false;  // the browser was opened to finish it
  bool operator==(const PullDone&) const = default;
};

inline auto jsonRecord(const CommitFile*) {
  return record(required("path", &CommitFile::path), required("how", &CommitFile::how),
                required("state", &CommitFile::state), required("ticked", &CommitFile::ticked));
}
inline auto jsonRecord(const CommitPreview*) {
  using P = CommitPreview;
  return record(required("state", &P::state), required("project", &P::project), optional("branch", &P::branch),
                optional("default_branch", &P::defaultBranch), required("github", &P::github),
                optional("new_branch", &P::newBranch), required("on_new_branch", &P::onNewBranch),
                required("subject", &P::subject), required("body", &P::body), required("files", &P::files),
                required("already", &P::already), optional("note", &P::note), optional("code", &P::code));
}
inline auto jsonRecord(const CommitDone*) {
  return record(required("commit", &CommitDone::commit), required("short", &CommitDone::short_),
                optional("branch", &CommitDone::branch), required("github", &CommitDone::github));
}
inline auto jsonRecord(const PullPreview::Commit*) {
  using C = PullPreview::Commit;
  return record(required("short", &C::short_), required("subject", &C::subject), required("author", &C::author));
}
inline auto jsonRecord(const PullPreview*) {
  using P = PullPreview;
  return record(required("state", &P::state), required("project", &P::project), required("branch", &P::branch),
                optional("base", &P::base), required("repo", &P::repo), required("remote", &P::remote),
                optional("upstream", &P::upstream), required("gh", &P::gh), required("commits", &P::commits),
                required("more", &P::more), required("files", &P::files), required("title", &P::title),
                required("body", &P::body), optional("url", &P::url), optional("note", &P::note),
                optional("code", &P::code));
}
inline auto jsonRecord(const PullDone*) {
  return record(required("url", &PullDone::url), optional("number", &PullDone::number),
                required("browser", &PullDone::browser));
}

}  // namespace VornShared
