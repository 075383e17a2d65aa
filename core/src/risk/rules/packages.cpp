/*
 * Rates a call to a package manager from its subcommand and a few flags. node() and packages()
 * both take the first plain word as the subcommand and try their word lists from top to bottom, so
 * the first rule that fits decides. What fits no rule ends as a check, so an unknown subcommand is
 * never rated as only looking.
 */
#include "risk/rules/packages.h"

#include <fmt/format.h>

namespace risk::rules {
namespace {

constexpr std::string_view kInstalls = "Installs packages, which run their own scripts";
constexpr std::string_view kGlobal = "Installs a package for the whole Mac";
constexpr std::string_view kScript = "Runs one of the project's scripts";
constexpr std::string_view kRunsPackage = "Downloads and runs a package";
constexpr std::string_view kPublishes = "Publishes to the package registry";

Finding check(std::string_view reason) { return {RiskLevel::check, std::string(reason)}; }

// Calls whose subcommand usually only looks but whose arguments change
// settings or files ("go env -w", "pip config set").
bool changes_anyway(std::string_view name, std::string_view sub, Words args) {
  // "go env GOPATH" prints a value; -w stores settings and -u clears them.
  if (name == "go" && sub == "env") return contains(args, "-w") || contains(args, "-u");
  if ((name == "pip" || name == "pip3") && sub == "config") {
    return contains(args, "set") || contains(args, "unset") || contains(args, "edit");
  }
  if (name == "conda" && sub == "config") {
    static constexpr std::string_view kChanges[] = {"--add",    "--append",     "--prepend",      "--set",
                                                    "--remove", "--remove-key", "--write-default"};
    return std::any_of(args.begin(), args.end(), [](std::string_view w) { return one_of(w, kChanges); });
  }
  if (name == "uv" && sub == "version") {
    // "uv version 1.2.3" has two operands, the subcommand and the new number, while a bare "uv
    // version" has one and only prints. The prefix test covers "--bump minor" and "--bump=minor"
    // alike.
    return operands(args).size() > 1 ||
           std::any_of(args.begin(), args.end(), [](std::string_view w) { return w.starts_with("--bump"); });
  }
  return false;
}

}  // namespace

bool is_node(std::string_view name) {
  static constexpr std::string_view kNode[] = {"npm", "npx", "pnpm", "pnpx", "yarn", "bun", "bunx"};
  return one_of(name, kNode);
}

Finding node(std::string_view name, Words args) {
  std::string_view sub = first_plain(args).value_or("");
  // Covers the flags and also the subcommand form, as in "yarn global add".
  bool global =
      contains(args, "-g") || contains(args, "--global") || contains(args, "--location=global") || sub == "global";
  // Decided before the subcommand is looked at, because for these programs the first word names a
  // package: "npx list" runs something and doesn't list.
  if (name == "npx" || name == "pnpx" || name == "bunx") return check(kRunsPackage);

  static constexpr std::string_view kInstallWords[] = {"i",      "ci",     "up",      "rm",      "un",       "add",
                                                       "update", "remove", "install", "upgrade", "uninstall"};
  static constexpr std::string_view kLooks[] = {"ls", "why", "list", "help", "outdated"};
  static constexpr std::string_view kPublishWords[] = {"login", "publish", "adduser", "unpublish", "deprecate"};
  // A bare "yarn" installs the project's packages, so a missing subcommand counts as an install.
  if (sub.empty()) return check(kInstalls);
  if (one_of(sub, kInstallWords)) return check(global ? kGlobal : kInstalls);
  if (sub == "global") return check(kGlobal);
  if (sub == "link") return check(global ? kGlobal : kScript);
  if (sub == "dlx" || sub == "exec") return check(kRunsPackage);
  if (one_of(sub, kLooks)) return {RiskLevel::low, std::string(kOnlyLooks)};
  // Reading settings is harmless, but other uses, such as "config set", stay a check.
  if (sub == "config") {
    if (contains(args, "get") || contains(args, "list")) return {RiskLevel::low, std::string(kOnlyLooks)};
    return check(kScript);
  }
  if (one_of(sub, kPublishWords)) return {RiskLevel::risky, std::string(kPublishes)};
  // Other words are taken as script names, as in "yarn build" or "npm test".
  return check(kScript);
}

bool is_package_manager(std::string_view name) {
  static constexpr std::string_view kManagers[] = {
      "uv",  "go",   "pip",  "pip3",  "pipx",  "gem",    "apt",    "apt-get", "yum",      "dnf",
      "mas", "brew", "port", "cargo", "conda", "poetry", "bundle", "rustup",  "composer", "softwareupdate"};
  return one_of(name, kManagers);
}

Finding packages(std::string_view name, Words args) {
  std::string_view sub = first_plain(args).value_or("");

  // Only for these managers does a looking subcommand count as such; "apt list" goes on to the
  // system rule below.
  static constexpr std::string_view kLookers[] = {"uv",  "go",   "pip",  "pip3",  "gem",
                                                  "mas", "brew", "port", "cargo", "conda"};
  static constexpr std::string_view kLooks[] = {"env",    "list",   "info",   "show",    "tree",    "search",
                                                "freeze", "doctor", "config", "version", "metadata"};
  // changes_anyway() can only take the low rating back. "go env -w X=1" then matches none of the
  // lists below and ends as "Runs go env".
  if (one_of(name, kLookers) && one_of(sub, kLooks) && !changes_anyway(name, sub, args)) {
    return {RiskLevel::low, std::string(kOnlyLooks)};
  }

  static constexpr std::string_view kGoCode[] = {"run", "vet", "test", "build", "generate"};
  static constexpr std::string_view kCargoCode[] = {"run", "fmt", "doc", "test", "build", "check", "bench", "clippy"};
  if ((name == "go" && one_of(sub, kGoCode)) || (name == "cargo" && one_of(sub, kCargoCode))) {
    return {RiskLevel::check, fmt::format("Runs {} {}, which runs the project's own code", name, sub)};
  }

  // The risky rating has to be settled before the general rules below, which would return a mere
  // check.
  if ((name == "cargo" && sub == "publish") || (name == "gem" && sub == "push") ||
      (name == "poetry" && sub == "publish")) {
    return {RiskLevel::risky, std::string(kPublishes)};
  }

  static constexpr std::string_view kSystem[] = {"apt", "apt-get", "yum",  "dnf",
                                                 "mas", "brew",    "port", "softwareupdate"};
  // Needs no subcommand list: looking was handled above for brew, mas and port, so what is left
  // counts as a change to the system.
  if (one_of(name, kSystem)) return check("Installs or changes software on this Mac");

  static constexpr std::string_view kInstallWords[] = {"install", "upgrade", "update", "remove", "uninstall",
                                                       "i",       "add",     "get",    "sync",   "lock"};
  if (one_of(sub, kInstallWords)) return check(kInstalls);

  // Without a subcommand the text is "Runs cargo " with a blank at its end, which is trimmed off.
  // check() copies the text, so handing it the local string is fine.
  std::string runs = fmt::format("Runs {} {}", name, sub);
  return check(trimmed(runs));
}

}  // namespace risk::rules
