// The replies of committing a task's changes and of opening a pull request:
// the commit preview ("task.commit_preview"), the commit made
// ("task.commit"), the pull-request preview ("task.pr_preview",
// "git.pr_preview") and the pull request opened ("task.pr", "git.pr").
#pragma once

#include "vornshared/codable/reply_decode.h"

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

inline auto json_record(const CommitFile*) {
  return json::record("CommitFile", json::required("path", &CommitFile::path), json::required("how", &CommitFile::how),
                      json::required("state", &CommitFile::state), json::required("ticked", &CommitFile::ticked));
}
inline auto json_record(const CommitPreview*) {
  using P = CommitPreview;
  return json::record("CommitPreview", json::required("state", &P::state), json::required("project", &P::project),
                      json::field("branch", &P::branch), json::field("default_branch", &P::defaultBranch),
                      json::required("github", &P::github), json::field("new_branch", &P::newBranch),
                      json::required("on_new_branch", &P::onNewBranch), json::required("subject", &P::subject),
                      json::required("body", &P::body), json::required("files", &P::files),
                      json::required("already", &P::already), json::field("note", &P::note),
                      json::field("code", &P::code));
}
inline auto json_record(const CommitDone*) {
  return json::record("CommitDone", json::required("commit", &CommitDone::commit),
                      json::required("short", &CommitDone::short_), json::field("branch", &CommitDone::branch),
                      json::required("github", &CommitDone::github));
}
inline auto json_record(const PullPreview::Commit*) {
  using C = PullPreview::Commit;
  return json::record("Commit", json::required("short", &C::short_), json::required("subject", &C::subject),
                      json::required("author", &C::author));
}
inline auto json_record(const PullPreview*) {
  using P = PullPreview;
  return json::record(
      "PullPreview", json::required("state", &P::state), json::required("project", &P::project),
      json::required("branch", &P::branch), json::field("base", &P::base), json::required("repo", &P::repo),
      json::required("remote", &P::remote), json::field("upstream", &P::upstream), json::required("gh", &P::gh),
      json::required("commits", &P::commits), json::required("more", &P::more), json::required("files", &P::files),
      json::required("title", &P::title), json::required("body", &P::body), json::field("url", &P::url),
      json::field("note", &P::note), json::field("code", &P::code));
}
inline auto json_record(const PullDone*) {
  return json::record("PullDone", json::required("url", &PullDone::url), json::field("number", &PullDone::number),
                      json::required("browser", &PullDone::browser));
}

}  // namespace VornShared
