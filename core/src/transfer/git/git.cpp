/*
 * Builds git commands, runs them and turns their output into text, path lists, yes-or-no answers
 * or refusals. `git` makes the common command, `with` adds arguments, and `run` is the base on
 * which `line` and `paths` shape the output; `tree_within` instead reads the pipe itself so that
 * it can stop early. `Borrowed` goes in a fixed order: `create`, `working_tree` for a tree id,
 * `commit` for a commit id, `set_ref` to name it, then a bundle. The object must live until the
 * bundle is written, because the new objects lie in its scratch folder.
 */
#include "transfer/git/git.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include <chrono>
#include <fstream>

#include "clones/clones.h"
#include "base/utf8/utf8.h"

namespace transfer::git {

namespace {

// Bundles of large repositories take a while; a hung git must still end.
constexpr std::chrono::minutes time_limit{30};

// What a failed git said: its first line of standard error that isn't a hint.
std::string said(const process::Output& out) {
  // From "hint: try this\nfatal: bad object" this gives "fatal: bad object". When no line is left,
  // the exit code or the signal has to do.
  std::string_view err = out.err;
  while (!err.empty()) {
    auto end = err.find('\n');
    auto text = utf8::trim(utf8::lossy(err.substr(0, end)));
    err.remove_prefix(end == std::string_view::npos ? err.size() : end + 1);
    if (!text.empty() && !text.starts_with("hint:")) return std::string(text);
  }
  if (out.code) return fmt::format("git failed ({})", *out.code);
  return fmt::format("git failed (signal {})", out.signal);
}

}  // namespace

// Pieces may break anywhere, so the unfinished tail waits in `pending_` for the next one:
// "...\ta.t" and then "xt\0" make one entry. The tail is measured after whole entries are taken
// off, so a large piece of many short entries passes.
bool TreeCount::add(std::string_view piece) {
  pending_ += piece;
  std::string_view rest = pending_;
  for (auto end = rest.find('\0'); end != std::string_view::npos; end = rest.find('\0')) {
    if (!entry(rest.substr(0, end))) return false;
    rest.remove_prefix(end + 1);
  }
  pending_.erase(0, pending_.size() - rest.size());
  return pending_.size() <= kMostEntry;
}

// Takes one entry off what remains of both limits. With 100 bytes left, blobs of 60 and 40 pass
// and leave 0; one more byte fails, though an empty blob would still pass.
bool TreeCount::entry(std::string_view line) {
  if (files_ == 0) return false;
  --files_;
  const auto meta = line.substr(0, line.find('\t'));
  // git pads the size with spaces on the left, so the number starts after the last space before
  // the tab. The path comes after the tab and may hold spaces of its own, so it is cut off first.
  const auto size = utf8::trim(meta.substr(meta.find_last_of(' ') + 1));
  // An entry without a size, such as a submodule's commit, counts as a file but adds no bytes.
  if (size == "-") return true;
  uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
  // Comparing before subtracting keeps the unsigned remainder from wrapping round. A number too
  // large for 64 bits arrives here as an error from `from_chars`.
  if (error != std::errc() || end != size.data() + size.size() || bytes > bytes_) return false;
  bytes_ -= bytes;
  return true;
}

Result<bool> tree_within(const fs::path& folder, std::string_view commit, uint64_t most_files, uint64_t most_bytes) {
  auto command = with(git(folder), {"ls-tree", "-r", "-l", "-z", "--full-tree", "--end-of-options", commit});
  auto child = process::spawn(command, {.out = process::Stream::pipe});
  if (!child) return std::unexpected(Refused::git_failed("couldn't run git: " + child.error()));
  TreeCount count(most_files, most_bytes);
  bool within = true;
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(child->out.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!count.add({block.data(), static_cast<size_t>(n)})) {
      // The negative pid in the kill below signals the whole process group, so the child must lead
      // its own group.
      within = false;
      ::kill(-child->pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  // The child is reaped on each path out of the loop, also after the kill, or it would stay a
  // zombie.
  while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  // This must come before the status check: a child we killed didn't exit normally and would be
  // reported as a git failure.
  if (!within) return false;
  // A clean exit isn't enough; a listing that ends in the middle of an entry is refused too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !count.done())
    return std::unexpected(Refused::git_failed("git couldn't list the sent commit's files"));
  return true;
}

process::Command with(process::Command command, std::initializer_list<std::string_view> args) {
  for (auto a : args) command.args.emplace_back(a);
  return command;
}

process::Command git(const fs::path& folder, const env::Env& env) {
  process::Command c{
      .program = "git",
      .args = {"-C", folder.native(), "-c", "gc.auto=0", "-c", "maintenance.auto=false", "-c", "core.quotepath=off"},
      .from = &env,
      .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(time_limit)};
  // An inherited variable of these would point git at another repository or index than `folder`.
  // `Borrowed::in_project` sets three of them again through `env`, so those entries must win over
  // `unset`.
  c.unset = {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
             "GIT_COMMON_DIR", "GIT_NAMESPACE", "GIT_CEILING_DIRECTORIES", "GIT_PREFIX",
             // The cloud machine's own credentials: hooks and configuration
             // an agent set in a project must not see them.
             "VORN_MACHINE_TOKEN", "VORN_HOST_PAIR_KEY"};
  // Nobody is there to answer a password prompt, so git fails instead of waiting. Without optional
  // locks, a reading command doesn't rewrite the project's index just to refresh it.
  c.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}};
  return c;
}

Result<std::string> run(const process::Command& command) {
  auto out = process::run(command);
  if (!out) return std::unexpected(Refused::git_failed("couldn't run git: " + out.error()));
  if (!out->success()) return std::unexpected(Refused::git_failed(said(*out)));
  return std::move(out->out);
}

// Trims only the ends, so output of several lines keeps its inner newlines; `Borrowed::create`
// counts on that to read two paths.
Result<std::string> line(const process::Command& command) {
  auto out = git::run(command);
  if (!out) return out;
  return std::string(utf8::trim(utf8::lossy(*out)));
}

Result<std::vector<std::string>> paths(const process::Command& command) {
  auto out = git::run(command);
  if (!out) return std::unexpected(out.error());
  std::vector<std::string> list;
  std::string_view rest = *out;
  while (!rest.empty()) {
    auto end = rest.find('\0');
    auto piece = rest.substr(0, end);
    // A last piece without its closing zero byte is still taken, and the loop then ends.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!piece.empty()) list.push_back(utf8::lossy(piece));
  }
  return list;
}

// A git that couldn't start and one that answered no both give false, and so do the checks built
// on this.
bool ok(const process::Command& command) {
  auto out = process::run(command);
  return out && out->success();
}

// "^{commit}" follows a tag to its commit and fails for a blob or a tree. "--end-of-options" keeps
// a revision that starts with "-" from being read as an option.
bool has_commit(const fs::path& folder, std::string_view revision, const env::Env& env) {
  return ok(with(git(folder, env), {"cat-file", "-e", "--end-of-options", std::string(revision) + "^{commit}"}));
}

std::optional<std::string> commit(const fs::path& folder, std::string_view revision) {
  auto out =
      line(with(git(folder), {"rev-parse", "--verify", "-q", "--end-of-options", std::string(revision) + "^{commit}"}));
  if (!out || out->empty()) return std::nullopt;
  return *out;
}

bool has_ref(const fs::path& folder, std::string_view ref) {
  return ok(with(git(folder), {"show-ref", "--verify", "-q", "--end-of-options", ref}));
}

bool branch_name_ok(const fs::path& folder, std::string_view branch) {
  return ok(with(git(folder), {"check-ref-format", "--branch", branch}));
}

Done add_all(process::Command command, const std::vector<skip::Skipped>& skipped, const fs::path& folder) {
  auto file = folder / "pathspecs";
  // The length 2 keeps the zero byte, at which a plain C string would end. With "build" skipped
  // the file holds ".", a zero byte, ":(exclude,literal)build" and another zero byte; "literal"
  // stops a "*" in a name from matching other files.
  std::string specs(".\0", 2);
  for (const auto& s : skipped) specs += ":(exclude,literal)" + s.path + '\0';
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << specs;
    // Closing flushes the stream, so a full disk shows in the check below, and git finds the file
    // complete.
    out.close();
    if (!out) return std::unexpected(Refused::io(file, std::make_error_code(std::errc::io_error)));
  }
  command.args.insert(command.args.end(),
                      {"add", "-A", "--pathspec-file-nul", "--pathspec-from-file=" + file.native()});
  if (auto done = git::run(command); !done) return std::unexpected(done.error());
  return {};
}

process::Command git_as_vorn(const fs::path& folder) {
  auto c = git(folder);
  // These variables take precedence over user.name and user.email, so a commit works where no
  // identity is configured.
  for (auto who : {"AUTHOR", "COMMITTER"}) {
    c.env.emplace_back(fmt::format("GIT_{}_NAME", who), std::string(commit_name));
    c.env.emplace_back(fmt::format("GIT_{}_EMAIL", who), std::string(commit_email));
  }
  return c;
}

// Climbs until some folder has a ".git", which may be a file, as in a linked worktree or a
// submodule. Git is asked only then, so a folder outside any repository costs no process. The
// climb ends where the parent is the folder itself ("/") or the path is empty.
std::optional<Repo> Repo::find(const fs::path& start) {
  for (fs::path dir = start;; dir = dir.parent_path()) {
    struct stat st {};
    if (::stat((dir / ".git").c_str(), &st) == 0) {
      auto top = line(with(git(start), {"rev-parse", "--show-toplevel"}));
      if (!top || top->empty()) return std::nullopt;
      return Repo{*top};
    }
    if (dir == dir.parent_path() || dir.empty()) return std::nullopt;
  }
}

std::optional<std::string> Repo::branch() const {
  auto out = line(with(git(root), {"symbolic-ref", "-q", "HEAD"}));
  // A detached HEAD makes symbolic-ref fail and gives nothing. The prefix is 11 characters long:
  // "refs/heads/feature/x" gives "feature/x".
  if (!out || !out->starts_with("refs/heads/")) return std::nullopt;
  return out->substr(11);
}

bool Repo::is_shallow() const {
  auto out = line(with(git(root), {"rev-parse", "--is-shallow-repository"}));
  return out && *out == "true";
}

// `bare_` is built from the member `scratch`, not from the moved-out parameter, so `scratch` must
// stay declared before it in the class.
Borrowed::Borrowed(Scratch s, fs::path r, std::string i, std::string o)
    : scratch(std::move(s)),
      root(std::move(r)),
      index(std::move(i)),
      objects(std::move(o)),
      bare_(scratch / "vorn.git") {}

Result<Borrowed> Borrowed::create(const Repo& repo) {
  // Git is asked for both places because they needn't lie together: a linked worktree has its own
  // index but shares the objects. The answer is one path a line, in the order asked.
  auto where = line(
      with(git(repo.root), {"rev-parse", "--path-format=absolute", "--git-path", "index", "--git-path", "objects"}));
  if (!where) return std::unexpected(where.error());
  auto newline = where->find('\n');
  if (newline == std::string::npos) return std::unexpected(Refused::git_failed("rev-parse gave no paths"));
  std::string index(utf8::trim(where->substr(0, newline)));
  std::string objects(utf8::trim(where->substr(newline + 1)));
  if (index.empty() || objects.empty()) return std::unexpected(Refused::git_failed("rev-parse gave no paths"));
  auto scratch = Scratch::temporary("git");
  if (!scratch) return std::unexpected(scratch.error());
  Borrowed b(std::move(*scratch), repo.root, std::move(index), std::move(objects));
  if (auto made = git::run(with(git(b.scratch.path()), {"init", "-q", "--bare", b.bare_.native()})); !made)
    return std::unexpected(made.error());
  // Commands that run in the bare repository itself (`set_ref`, the bundles) find the project's
  // older objects through this file; `in_project` passes the same folder by environment variable.
  auto alternates = b.bare_ / "objects" / "info" / "alternates";
  std::ofstream out(alternates, std::ios::binary | std::ios::trunc);
  out << b.objects << '\n';
  out.close();
  if (!out) return std::unexpected(Refused::io(alternates, std::make_error_code(std::errc::io_error)));
  return b;
}

process::Command Borrowed::in_project() const {
  auto c = git(root);
  c.env.emplace_back("GIT_INDEX_FILE", (scratch / "index").native());
  c.env.emplace_back("GIT_OBJECT_DIRECTORY", (bare_ / "objects").native());
  c.env.emplace_back("GIT_ALTERNATE_OBJECT_DIRECTORIES", objects);
  return c;
}

Result<std::string> Borrowed::working_tree(const std::optional<std::string>& base,
                                           const std::vector<skip::Skipped>& skipped) {
  // The copy keeps the index's time: git trusts an entry's file times only
  // when the file is older than the index, so a fresher copy would hide an
  // edit made in the same second as the last commit.
  std::error_code ec;
  // A copy left by an earlier call goes first, so each snapshot starts from the project's index as
  // it is now.
  fs::remove(scratch / "index", ec);
  ec = {};
  if (auto copied = clones::file(index, scratch / "index"); !copied) ec = copied.error();
  // A project may have no index yet. Staging then starts from `base` when there is one, otherwise
  // from an empty index.
  if (ec == std::errc::no_such_file_or_directory) {
    if (base)
      if (auto read = git::run(with(in_project(), {"read-tree", *base})); !read) return std::unexpected(read.error());
  } else if (ec) {
    return std::unexpected(Refused::io(index, ec));
  }
  // Excluded paths are left as the index has them, so a tracked file below a skipped path stays in
  // the tree with its staged content.
  if (auto added = add_all(in_project(), skipped, scratch.path()); !added) return std::unexpected(added.error());
  return line(with(in_project(), {"write-tree"}));
}

Result<std::string> Borrowed::commit(std::string_view tree, const std::optional<std::string>& parent,
                                     std::string_view message) {
  // An unset key makes git exit with an error, which counts here as no value, like an empty one.
  auto configured = [&](std::string_view key, std::string_view fallback) {
    auto value = line(with(git(root), {"config", "--get", key}));
    return value && !value->empty() ? *value : std::string(fallback);
  };
  auto name = configured("user.name", commit_name);
  auto email = configured("user.email", commit_email);
  // This writes a commit object but moves no ref, so `set_ref` must name it before a bundle can
  // include it. Signing is off because it could ask for a passphrase. Without a parent it becomes
  // a root commit.
  auto c = with(in_project(), {"commit-tree", "--no-gpg-sign", "-m", message});
  if (parent) c = with(std::move(c), {"-p", *parent});
  c = with(std::move(c), {tree});
  for (auto who : {"AUTHOR", "COMMITTER"}) {
    c.env.emplace_back(fmt::format("GIT_{}_NAME", who), name);
    c.env.emplace_back(fmt::format("GIT_{}_EMAIL", who), email);
  }
  return line(c);
}

Done Borrowed::set_ref(std::string_view name, std::string_view value) {
  if (auto done = git::run(with(git(bare_), {"update-ref", name, value})); !done) return std::unexpected(done.error());
  return {};
}

Done Borrowed::bundle(const fs::path& file) { return bundle_without(file, std::nullopt); }

// "--all" takes in what the scratch repository's refs reach, so at least one must be set: git
// refuses to write an empty bundle. With `commit`, its history is left out, and the reader must
// already have that commit.
Done Borrowed::bundle_without(const fs::path& file, const std::optional<std::string>& commit) {
  auto c = with(git(bare_), {"bundle", "create", "-q", file.native(), "--all"});
  if (commit) c = with(std::move(c), {"^" + *commit});
  if (auto done = git::run(c); !done) return std::unexpected(done.error());
  return {};
}

}  // namespace transfer::git
