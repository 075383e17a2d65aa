/*
 * Prepares git and gh commands and runs them under a time limit. git_writing and gh fill in a
 * Command with the cleaned environment and the widened PATH, and run looks the program up, starts
 * it and turns the result into a Ran. read_within and write sit on top and make a nonzero exit an
 * error as well, while run itself leaves that to its caller.
 */
#include "git/run.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/utf8/utf8.h"
#include "text/text.h"

namespace commit::run {
namespace {

// The variables that would point git at another repository or identity.
const std::vector<std::string>& removed() {
  static const std::vector<std::string> names{"GIT_DIR",
                                              "GIT_WORK_TREE",
                                              "GIT_INDEX_FILE",
                                              "GIT_OBJECT_DIRECTORY",
                                              "GIT_ALTERNATE_OBJECT_DIRECTORIES",
                                              "GIT_COMMON_DIR",
                                              "GIT_NAMESPACE",
                                              "GIT_PREFIX",
                                              "GIT_AUTHOR_NAME",
                                              "GIT_AUTHOR_EMAIL",
                                              "GIT_COMMITTER_NAME",
                                              "GIT_COMMITTER_EMAIL"};
  return names;
}

// Keeps one character, so the root "/" isn't reduced to nothing.
std::string_view without_trailing_slashes(std::string_view entry) {
  while (entry.size() > 1 && entry.ends_with('/')) entry.remove_suffix(1);
  return entry;
}

std::vector<std::string> entries(const env::Env& env) {
  std::vector<std::string> out;
  if (auto path = env.get("PATH")) {
    std::string_view rest = *path;
    for (;;) {
      auto colon = rest.find(':');
      out.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::string home = env.get("HOME").value_or("");
  std::vector<std::string> wider{"/opt/homebrew/bin", "/usr/local/bin"};
  // Without a home folder ".local/bin" would be taken from the working folder.
  if (!home.empty()) wider.push_back(home + "/.local/bin");
  wider.insert(wider.end(), {"/usr/bin", "/bin"});
  for (const auto& extra : wider) {
    bool known = false;
    // Compared without final slashes, so "/usr/bin/" in PATH keeps "/usr/bin" from being added
    // again. PATH's own entries stay in front and win in find.
    for (const auto& entry : out) known |= without_trailing_slashes(entry) == without_trailing_slashes(extra);
    if (!known) out.push_back(extra);
  }
  return out;
}

bool regular_file(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a program counts, while a directory of that name
  // doesn't.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string last_line_of(std::string_view out) {
  auto lines = text::lines(out);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    auto line = text::trim(*it);
    if (!line.empty()) return std::string(line);
  }
  return "";
}

// Takes the command by value, so the arguments go onto a copy that is then returned.
Command with_args(Command command, const std::vector<std::string>& args) {
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

}  // namespace

std::string Ran::last_line() const {
  if (auto line = last_line_of(stderr_text); !line.empty()) return line;
  if (auto line = last_line_of(stdout_text); !line.empty()) return line;
  return "no reason given";
}

std::string path(const env::Env& env) {
  auto all = entries(env);
  for (const auto& entry : all)
    if (entry.find(':') != std::string::npos) return "";
  return text::join(all, ":");
}

std::optional<std::string> find(const std::string& name, const env::Env& env) {
  for (const auto& entry : entries(env)) {
    auto candidate = entry + "/" + name;
    if (regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

Command git_writing(const std::string& folder, const env::Env& env) {
  Command command{.program = "git", .args = {"-C", folder, "-c", "core.quotepath=off", "--literal-pathspecs"}};
  // Only the address of env is stored, and run reads it later.
  command.from = &env;
  command.unset = removed();
  // With prompts off git fails where it would wait for an answer, and the editor "true" exits at
  // once. The C locale keeps messages in English, which push_code relies on.
  command.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_EDITOR", "true"}, {"LC_ALL", "C"}, {"PATH", path(env)}};
  return command;
}

// Unlike git, which gets its folder by -C, gh is started in it. Prompts, spinner and colours are
// off because the output is captured and searched as plain text.
Command gh(const std::string& program, const std::string& folder, const env::Env& env) {
  Command command{.program = program, .cwd = folder, .from = &env};
  command.unset = removed();
  command.env = {{"GH_PROMPT_DISABLED", "1"},
                 {"GH_NO_UPDATE_NOTIFIER", "1"},
                 {"GH_SPINNER_DISABLED", "1"},
                 {"NO_COLOR", "1"},
                 {"LC_ALL", "C"},
                 {"PATH", path(env)}};
  return command;
}

std::expected<Ran, std::string> run(const Command& command, std::chrono::seconds limit) {
  // The child's PATH is the widened one, so the program is looked up there
  // too, not on the service's own PATH.
  Command started = command;
  // A name with a slash is taken as a path and started as it is. For the others a null from means
  // this process's own environment.
  if (command.program.find('/') == std::string::npos) {
    auto found = find(command.program, command.from != nullptr ? *command.from : env::process());
    if (!found)
      return std::unexpected(fmt::format("Vorn couldn't run {} (No such file or directory).", command.program));
    started.program = *found;
  }
  // Set on the copy, so the limit replaces any timeout the caller's command held and that command
  // stays unchanged.
  started.timeout = limit;
  auto out = process::run(started);
  if (!out) return std::unexpected(fmt::format("Vorn couldn't run {} ({}).", command.program, out.error()));
  if (out->timed_out)
    return std::unexpected(
        fmt::format("{} took longer than {} seconds, so Vorn stopped it.", command.program, limit.count()));
  // A nonzero exit isn't an error here: it comes back as a Ran with ok false, so callers such as
  // push can still read what git wrote.
  return Ran{utf8::lossy(out->out), utf8::lossy(out->err), out->success()};
}

std::expected<std::string, std::string> read_within(const std::string& folder, const std::vector<std::string>& args,
                                                    std::chrono::seconds limit, const env::Env& env) {
  auto command = with_args(git_writing(folder, env), args);
  // Keeps git from taking locks it can do without, so a read doesn't get in the way of another git
  // command in the same repository.
  command.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  auto ran = run(command, limit);
  if (!ran) return std::unexpected(ran.error());
  if (!ran->ok) return std::unexpected(ran->last_line());
  std::string out = std::move(ran->stdout_text);
  while (out.ends_with('\n')) out.pop_back();
  return out;
}

}  // namespace commit::run

namespace commit {

// Leaves the output as it is, where read_within cuts the final line feeds, and leaves git's
// optional locks on.
std::expected<std::string, std::string> write(const std::string& root, const std::vector<std::string>& args,
                                              std::chrono::seconds limit, const env::Env& env) {
  auto ran = run::run(run::with_args(run::git_writing(root, env), args), limit);
  if (!ran) return std::unexpected(ran.error());
  if (!ran->ok) return std::unexpected(ran->last_line());
  return std::move(ran->stdout_text);
}

}  // namespace commit
