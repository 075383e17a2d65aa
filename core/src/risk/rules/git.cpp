/*
 * Rates one git call from its arguments. git drops the options before the subcommand and hands the
 * rest to subcommand, which tries name tables and single names in turn and falls back to unknown,
 * at level check. Calls that name files to write or delete can give several findings, those for
 * the files plus one for the call, while branch and push weigh their options into a single one.
 * The state is only read here, when write_to and removal judge a path.
 */
#include "risk/rules/git.h"

#include <algorithm>

#include <fmt/format.h>

namespace risk::rules {
namespace {

constexpr std::string_view kHistory = "Changes only this repository's history, which git keeps";

bool any_starts(Words words, std::string_view prefix) {
  return std::any_of(words.begin(), words.end(), [prefix](std::string_view w) { return w.starts_with(prefix); });
}

// Looks at the first word only, so "config --global --list" doesn't pass for a listing and ends as
// unknown. An empty rest does pass, so a caller for which the bare call changes something must
// test that first.
bool is_listing(Words rest) {
  static constexpr std::string_view kListing[] = {"-v", "-l", "list", "show", "--get", "--list", "get-url"};
  return rest.empty() || one_of(rest.front(), kListing);
}

Finding low(std::string_view reason) { return {RiskLevel::low, std::string(reason)}; }
Finding unknown(std::string_view sub) {
  return {RiskLevel::check, fmt::format("Runs git {}, which Vorn doesn't know", sub)};
}

// Reading subcommands still write a file when given --output.
std::vector<Finding> looks(Words rest, const Place& place, const RuleState& state) {
  std::vector<Finding> found;
  for (std::string_view file : long_values(rest, "--output")) found.push_back(write_to(file, "Writes", place, state));
  found.push_back(low(kOnlyLooks));
  return found;
}

Finding branch(Words rest) {
  auto cluster = [&](char c) { return has_cluster_with(rest, c); };
  bool deletes = cluster('d') || contains(rest, "--delete");
  bool forced = cluster('f') || contains(rest, "--force");
  // A plain -d stays low, because git itself refuses to delete a branch with unmerged work. Force
  // lifts that refusal, so "-d -f x" rates like "-D x".
  if (cluster('D') || (deletes && forced)) {
    return {RiskLevel::risky, "Deletes a branch, even unmerged work on it"};
  }
  // A listing word next to an option that changes branches does not make
  // the call a look ("git branch -d -r origin/x" deletes).
  static constexpr std::string_view kListing[] = {"-a", "-r", "--list", "-v", "-vv", "--show-current"};
  bool lists = std::any_of(rest.begin(), rest.end(), [](std::string_view w) { return one_of(w, kListing); });
  bool changes = deletes || forced || cluster('m') || cluster('M') || cluster('c') || cluster('C') || cluster('u') ||
                 cluster('t') || contains(rest, "--move") || contains(rest, "--copy") ||
                 contains(rest, "--unset-upstream") || contains(rest, "--edit-description") ||
                 contains(rest, "--no-track") || any_starts(rest, "--set-upstream-to") || any_starts(rest, "--track");
  // "git branch" and "git branch -a" are looks. "git branch new" has no listing word and "git
  // branch -v -m new" has a changing option, so both count as history.
  if (rest.empty() || (lists && !changes)) return low(kOnlyLooks);
  return low(kHistory);
}

std::vector<Finding> clone(Words rest, const Place& place, const RuleState& state) {
  std::vector<Finding> found{{RiskLevel::check, "Downloads from another machine"}};
  // Options that take a value must be named here, or the value would pass for an operand: in
  // "clone -b main url dir" the operands are url and dir, and the second is the target.
  Options read = read_options(rest, "bcjou",
                              {"--depth", "--branch", "--origin", "--config", "--reference", "--reference-if-able",
                               "--jobs", "--upload-pack", "--template", "--separate-git-dir", "--shallow-since",
                               "--shallow-exclude", "--filter", "--server-option", "--bundle-uri"});
  if (read.operands.size() >= 2) found.push_back(write_to(read.operands[1], "Clones into", place, state));
  return found;
}

Finding push(Words rest) {
  std::vector<std::string_view> named = operands(rest);
  std::string remote = named.empty() ? "the remote" : std::string(named.front());
  // A refspec with an empty source deletes the target, as in "push origin :old". Tested before
  // force, so a call that does both is reported as a deletion.
  if (contains(rest, "--delete") || has_cluster_with(rest, 'd') || any_starts(rest, ":")) {
    return {RiskLevel::risky, fmt::format("Deletes a branch on {}", remote)};
  }
  // Force can also sit in a refspec, as the plus in "+main"; the prefix test catches
  // --force-with-lease.
  bool forced = contains(rest, "--force") || has_cluster_with(rest, 'f') || any_starts(rest, "+") ||
                std::any_of(rest.begin(), rest.end(), [](std::string_view w) {
                  return (w.size() > 6 && w.starts_with("--force")) || w.find(":+") != std::string_view::npos;
                });
  if (forced) return {RiskLevel::risky, fmt::format("Force-pushes, replacing what's on {}", remote)};
  return {RiskLevel::check, fmt::format("Sends commits to {}", remote)};
}

std::vector<Finding> remove(Words rest, const Place& place, const RuleState& state) {
  std::vector<Finding> found;
  for (std::string_view file : operands(rest)) found.push_back(removal(file, "Deletes", place, state));
  if (has_cluster_with(rest, 'r')) {
    found.push_back({RiskLevel::risky, "Deletes folders and everything in them"});
  }
  // Added even when no file is named, so the result is never empty. The findings per file come
  // first, so their reason wins among equal levels.
  found.push_back({RiskLevel::check, "Deletes files from the repository"});
  return found;
}

std::vector<Finding> subcommand(std::string_view sub, Words rest, const Place& place, const RuleState& state) {
  static constexpr std::string_view kLooks[] = {"log",      "diff",      "show",       "grep",        "help",
                                                "blame",    "status",    "reflog",     "ls-tree",     "version",
                                                "ls-files", "describe",  "shortlog",   "rev-list",    "cat-file",
                                                "name-rev", "rev-parse", "merge-base", "whatchanged", "check-ignore"};
  static constexpr std::string_view kHistoryOnly[] = {"mv", "add", "init", "notes", "commit", "switch"};
  static constexpr std::string_view kRewrites[] = {"am",          "gc",          "merge",        "apply",
                                                   "prune",       "rebase",      "revert",       "update-ref",
                                                   "cherry-pick", "filter-repo", "filter-branch"};
  static constexpr std::string_view kDownloads[] = {"lfs", "pull", "fetch", "submodule", "ls-remote"};
  bool discards = contains(rest, "--") || contains(rest, ".");

  if (one_of(sub, kLooks)) return looks(rest, place, state);
  if (one_of(sub, kHistoryOnly)) return {low(kHistory)};
  if (sub == "tag" || sub == "worktree") return {low(is_listing(rest) ? kOnlyLooks : kHistory)};
  if (sub == "stash") {
    // A bare "git stash" puts the edits away.
    if (rest.empty()) return {low(kHistory)};
    // Must follow the empty test: is_listing is true for an empty rest, and front below needs a
    // word.
    if (is_listing(rest)) return {low(kOnlyLooks)};
    if (rest.front() == "clear" || rest.front() == "drop") {
      return {{RiskLevel::risky, "Throws away saved work (git stash)"}};
    }
    return {low(kHistory)};
  }
  if (sub == "remote" || sub == "config") return {is_listing(rest) ? low(kOnlyLooks) : unknown(sub)};
  if (sub == "branch") return {branch(rest)};
  if (sub == "checkout") {
    if (discards) return {{RiskLevel::check, "Throws away uncommitted edits to files"}};
    return {low(kHistory)};
  }
  if (sub == "restore") {
    // "restore a.txt" overwrites edits in the working tree; "restore --staged a.txt" changes only
    // the index and ends as unknown, still at level check.
    if (discards || !contains(rest, "--staged")) {
      return {{RiskLevel::check, "Throws away uncommitted edits to files"}};
    }
    return {unknown(sub)};
  }
  if (sub == "reset") {
    if (contains(rest, "--hard")) return {{RiskLevel::risky, "Throws away uncommitted work (git reset --hard)"}};
    return {unknown(sub)};
  }
  if (sub == "clean") {
    if (has_cluster_with(rest, 'f') || contains(rest, "--force")) {
      return {{RiskLevel::risky, "Deletes files git doesn't track (git clean)"}};
    }
    return {unknown(sub)};
  }
  if (sub == "rm") return remove(rest, place, state);
  if (one_of(sub, kRewrites)) return {{RiskLevel::check, "Rewrites this repository's history or files"}};
  if (one_of(sub, kDownloads)) return {{RiskLevel::check, "Downloads from another machine"}};
  if (sub == "clone") return clone(rest, place, state);
  if (sub == "push") return {push(rest)};
  return {unknown(sub)};
}

}  // namespace

std::vector<Finding> git(Words args, const Place& place, const RuleState& state) {
  while (!args.empty() && args.front().starts_with('-')) {
    std::string_view option = args.front();
    // These take the next word as their value, so two words go; "--git-dir=x" is one word and
    // matches none of them.
    bool takes_value = option == "-C" || option == "-c" || option == "--git-dir" || option == "--work-tree";
    // The minimum keeps a trailing "-C" without a value from asking subspan for more words than
    // there are.
    args = args.subspan(std::min<std::size_t>(takes_value ? 2 : 1, args.size()));
  }
  if (args.empty()) return {low(kOnlyLooks)};
  std::string_view sub = args.front();
  // No name that subcommand knows falls outside this range: "rm" has 2 characters, "filter-branch"
  // has 13.
  if (sub.size() < 2 || sub.size() > 13) return {unknown(sub)};
  return subcommand(sub, args.subspan(1), place, state);
}

}  // namespace risk::rules
