/*
 * Turns recorded calls into a list of effects that undo can't reverse, by matching program names
 * and arguments as text and checking where paths lead. A written path goes straight to the
 * outside-the-folder test. A command line is first split into simple commands, which are tested by
 * program, by the paths their arguments write and by their redirection targets. One Collector
 * gathers the results across the calls and drops repeats. The folder a cd moves to carries over to
 * later commands of the same line, so they have to be judged in the order typed.
 */
#include "snapshot/after/judge.h"

#include <algorithm>
#include <initializer_list>

#include "snapshot/after/shell.h"
#include "snapshot/internal/text.h"

namespace snapshot::after {
namespace fs = std::filesystem;
namespace {

const char* const kOutside = "It's outside the task's folder.";
const char* const kSudo = "It ran as an administrator, outside what undo covers.";
const char* const kInternet = "It reached the internet; whatever it sent or changed there stays.";
const char* const kComputer = "It reached another computer; undo can't take that back.";
const char* const kOnline = "It reached an online service; whatever it changed there stays.";
const char* const kForge = "It was sent to GitHub or GitLab; undo can't take it back.";
const char* const kPushed = "It was pushed to another computer; undo can't take it back.";
const char* const kSent = "It was sent; undo can't take it back.";
const char* const kPublished = "It was published; undo can't take it back.";
const char* const kInstalled = "It installed software outside the folder.";
const char* const kPython = "It installed Python packages outside the folder.";
const char* const kSystem = "It installed or removed software outside the folder.";
const char* const kMacService = "It changed a service on this Mac.";
const char* const kContainer = "It changed a service or container outside the folder.";
const char* const kDatabase = "It changed a database outside the folder.";
const char* const kSetting = "It changed a setting on this Mac.";
const char* const kAppleScript = "It ran an AppleScript, which reaches outside the folder.";
const char* const kMessage = "It sent a message; undo can't take it back.";

using Names = std::initializer_list<std::string_view>;

bool one_of(std::string_view word, Names names) { return std::find(names.begin(), names.end(), word) != names.end(); }

bool any_argument(const std::vector<std::string>& arguments, Names names) {
  return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) { return one_of(a, names); });
}

// An rsync operand such as host:path.
bool remote_operand(const std::string& a) {
  if (a.empty() || a.front() == '-' || a.front() == '/') return false;
  auto colon = a.find(':');
  // `host:file` has no slash, so find gives npos, which is greater than the colon's index, and it
  // counts as remote. `./a:b` has its slash at 1 and its colon at 3, so it stays local.
  return colon != std::string::npos && colon > 0 && a.find('/') > colon;
}

// At namespace scope the array behind an initializer_list lives as long as the list, so these can
// be passed by value like the inline lists below.
const Names kRelease = {"upload", "push", "publish", "trunk", "yank"};
const Names kInstall = {"install", "uninstall"};

struct Collector {
  std::vector<CannotUndo> out;
  void add(std::string what, std::string why) {
    CannotUndo entry{std::move(what), std::move(why)};
    // Both texts must match to count as a repeat, so one command can still appear with two
    // different reasons.
    if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(std::move(entry));
  }
  void add_outside(std::string_view word, const fs::path& working, const fs::path& task, const fs::path& home) {
    // The entry names the path in the form outside gives for display, not the command that wrote
    // it.
    if (auto shown = outside(word, working, task, home)) add(*shown, kOutside);
  }
};

void judge_line(const std::string& line, const fs::path& task, const fs::path& home, Collector& found) {
  // Starts again at the task's folder for each recorded line; a cd in one line doesn't affect the
  // next.
  fs::path working = task;
  for (const auto& command : simple_commands(line)) {
    std::string what = internal::cut(command.text, 80, 79);
    // Passing false stops sudo from being skipped as a wrapper, so the branch below can see it. A
    // command made only of assignments, such as `A=1`, has no program and is passed over.
    auto at = program_at(command.words, false);
    if (!at) continue;
    if (command.words[*at] == "sudo") {
      found.add(what, kSudo);
      // Steps past sudo and its dash options so the program behind it is judged too: with a task
      // elsewhere, `sudo -n rm /etc/x` gives one entry for sudo and one for /etc/x.
      ++*at;
      while (*at < command.words.size() && !command.words[*at].empty() && command.words[*at].front() == '-') ++*at;
      // `sudo -v` leaves no program; going on would index past the last word.
      if (*at == command.words.size()) continue;
    }
    const std::string& word = command.words[*at];
    std::string name = program_name(word);
    std::vector<std::string> arguments(command.words.begin() + static_cast<std::ptrdiff_t>(*at) + 1,
                                       command.words.end());
    if (name == "cd") {
      // With the task at /t, `cd /tmp && touch a` makes the later relative path resolve to /tmp/a.
      if (!arguments.empty()) working = resolve(arguments.front(), working, home);
      continue;
    }
    // The three checks are independent, so one command can leave several entries: `curl u >
    // /tmp/y` gives the internet sentence for the command and the outside sentence for /tmp/y.
    if (auto why = program_cannot(name, word, arguments, task, working, home)) found.add(what, *why);
    for (const auto& path : written_paths(name, arguments)) found.add_outside(path, working, task, home);
    for (const auto& path : command.writes) found.add_outside(path, working, task, home);
  }
}

}  // namespace

std::vector<CannotUndo> judge(const std::vector<Call>& calls, const fs::path& task, const fs::path& home) {
  Collector found;
  for (const auto& call : calls) {
    if (const auto* wrote = std::get_if<Call::Wrote>(&call.is)) {
      // A relative path from an editing tool is resolved from the task's folder, since no cd
      // applies to it.
      found.add_outside(wrote->path, task, task, home);
    } else {
      judge_line(std::get<Call::Command>(call.is).line, task, home, found);
    }
  }
  // A member of a local object isn't moved implicitly on return, so without std::move the list
  // would be copied.
  return std::move(found.out);
}

std::optional<std::string> program_cannot(std::string_view name, std::string_view word,
                                          const std::vector<std::string>& arguments, const fs::path& task,
                                          const fs::path& working, const fs::path& home) {
  std::string sub = first_operand(arguments);
  // True for a program named by a path inside the task, such as `.venv/bin/pip`. The package
  // installer checks below use it to leave out installs that stay in the folder. A bare `pip` has
  // no slash and is never local.
  bool local = word.find('/') != std::string_view::npos && !outside(word, working, task, home);

  if (one_of(name, {"curl", "wget", "http", "https", "httpie", "xh", "aria2c"})) return kInternet;
  if (one_of(name, {"ssh", "scp", "sftp", "ftp", "telnet", "nc", "ncat", "mosh"})) return kComputer;
  if (name == "rsync") {
    if (std::any_of(arguments.begin(), arguments.end(), remote_operand)) return kComputer;
    // A copy between local folders gets no sentence here; judge_line still tests its destination
    // through written_paths.
    return std::nullopt;
  }
  if (one_of(name, {"aws", "az", "gcloud", "fly", "flyctl", "heroku", "vercel", "netlify", "firebase", "wrangler",
                    "supabase", "pulumi", "terraform"})) {
    return kOnline;
  }
  if (one_of(name, {"gh", "glab"})) {
    // Looks at every argument because the verb usually follows a noun, as in `gh pr create`, where
    // the first operand is only `pr`.
    if (any_argument(arguments, {"api", "close", "comment", "create", "delete", "edit", "fork", "merge", "push",
                                 "release", "review", "upload"})) {
      return kForge;
    }
    return std::nullopt;
  }
  if (name == "git") {
    // first_operand would take `sub` from `git -C sub push`; git_subcommand skips the option's
    // value and finds `push`.
    std::string git = git_subcommand(arguments);
    if (git == "push") return kPushed;
    if (git == "send-email" || git == "request-pull") return kSent;
    return std::nullopt;
  }
  if (one_of(name, {"npm", "pnpm", "yarn", "bun"})) {
    if (sub == "publish") return kPublished;
    // Needs both a global marker and a changing verb, in either order, so `npm install -g x` and
    // `yarn global add x` match while a plain `npm install` doesn't.
    if (any_argument(arguments, {"-g", "--global", "global"}) &&
        any_argument(arguments,
                     {"i", "rm", "un", "add", "link", "remove", "update", "install", "upgrade", "uninstall"})) {
      return kInstalled;
    }
    return std::nullopt;
  }
  if (one_of(name, {"gem", "cargo"})) {
    if (one_of(sub, kRelease)) return kPublished;
    if (one_of(sub, kInstall)) return kInstalled;
    return std::nullopt;
  }
  // The conditional needs the explicit optional, because a char pointer and nullopt have no common
  // type.
  if (one_of(name, {"pod", "twine"}))
    return one_of(sub, kRelease) ? std::optional<std::string>(kPublished) : std::nullopt;
  if (one_of(name, {"go", "rustup"}))
    return one_of(sub, kInstall) ? std::optional<std::string>(kInstalled) : std::nullopt;
  if (one_of(name, {"pip", "pip3"})) {
    return one_of(sub, kInstall) && !local ? std::optional<std::string>(kPython) : std::nullopt;
  }
  if (name == "uv") {
    if (sub == "tool" || (one_of(sub, kInstall) && !local)) return kPython;
    return std::nullopt;
  }
  // Must come before the brew list below, which doesn't contain `services` and would return no
  // sentence for it.
  if (name == "brew" && sub == "services") return kMacService;
  if (one_of(name, {"brew", "port", "apt", "apt-get", "yum", "dnf", "mas", "pipx", "softwareupdate"})) {
    if (one_of(sub, {"install", "uninstall", "reinstall", "remove", "rm", "update", "upgrade", "link", "unlink", "tap",
                     "untap"})) {
      return kSystem;
    }
    return std::nullopt;
  }
  if (one_of(name, {"docker", "docker-compose", "podman", "kubectl", "helm", "service", "launchctl", "systemctl"})) {
    return kContainer;
  }
  if (one_of(name, {"psql", "mysql", "mongo", "mongosh", "redis-cli", "createdb", "dropdb", "pg_restore"})) {
    return kDatabase;
  }
  if (name == "sqlite3") {
    // The first operand is taken as the database file. With no operand it is empty, and outside
    // reports nothing for an empty word.
    return outside(sub, working, task, home) ? std::optional<std::string>(kDatabase) : std::nullopt;
  }
  if (name == "defaults") {
    return one_of(sub, {"write", "delete", "import"}) ? std::optional<std::string>(kSetting) : std::nullopt;
  }
  if (one_of(name, {"chsh", "dscl", "pmset", "spctl", "scutil", "crontab", "csrutil", "networksetup"})) return kSetting;
  if (name == "osascript") return kAppleScript;
  if (one_of(name, {"mail", "mutt", "sendmail"})) return kMessage;
  return std::nullopt;
}

}  // namespace snapshot::after
