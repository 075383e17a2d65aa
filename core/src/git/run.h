// Running git and gh: one widened search path, a cleaned environment, a
// time limit on every command, and each failure as one sentence.
//
//   auto root = commit::run::read_within(folder, {"rev-parse", "--show-toplevel"}, std::chrono::seconds(10));
//   if (root) use(*root);  // else root.error() says why, for the person
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "process/process.h"

namespace commit::run {

// A prepared command, not started; callers may append arguments.
using Command = process::Command;

// The outcome of a command that ran to its end.
struct Ran {
  std::string stdout_text;  // UTF-8, broken sequences made U+FFFD
  std::string stderr_text;
  bool ok = false;  // exited normally with status 0

  // The last non-blank line of standard error, else of standard output,
  // else "no reason given".
  std::string last_line() const;
};

// PATH's entries, then /opt/homebrew/bin, /usr/local/bin, ~/.local/bin
// (left out without a home folder), /usr/bin and /bin, each only once.
std::string path(const env::Env& env = env::process());

// The first regular file of that name on the widened path.
std::optional<std::string> find(const std::string& name, const env::Env& env = env::process());

// git -C <folder> -c core.quotepath=off --literal-pathspecs, in git's
// cleaned copy of `env`, which must outlive the command.
Command git_writing(const std::string& folder, const env::Env& env = env::process());

// `program` (the path `find` gave) in `folder`, in gh's cleaned copy of
// `env`, which must outlive the command.
Command gh(const std::string& program, const std::string& folder, const env::Env& env = env::process());

// Starts the command and waits for it within `limit`, killing its process
// group past it; a program without a slash is found on the widened path of
// the environment it starts from. Fails with a sentence when it can't
// start or ran over.
std::expected<Ran, std::string> run(const Command& command, std::chrono::seconds limit);

// A read-only git command (optional locks off) in `folder`: its standard
// output without trailing line feeds, or why it failed.
std::expected<std::string, std::string> read_within(const std::string& folder, const std::vector<std::string>& args,
                                                    std::chrono::seconds limit, const env::Env& env = env::process());

}  // namespace commit::run

namespace commit {

// A git command that may change the repository at `root`: its whole
// standard output, or why it failed.
std::expected<std::string, std::string> write(const std::string& root, const std::vector<std::string>& args,
                                              std::chrono::seconds limit, const env::Env& env = env::process());

}  // namespace commit
