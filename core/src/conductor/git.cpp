/*
 * Runs git as a child process to give a part its own worktree and branch, commit what was done
 * there, merge branches and list changed files. Every git command goes through `run`, where a
 * non-zero exit is still a result; `ask` folds that and a failed start into one error text.
 * Callers for which failure simply means no, or nothing to list, use `run` directly. The
 * operations lean on an order: `add_worktree` needs a base commit such as `head` gives, `merge`
 * sees only what is committed, and git won't delete a branch that a worktree has checked out, so
 * `remove_worktree` comes before `delete_branch`.
 */
#include "conductor/git.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>

#include "base/utf8/utf8.h"
#include "base/files/files.h"
#include "git/run.h"
#include "text/text.h"

namespace conductor::git {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExcludeComment = "# Vorn's worktrees for a goal split across agents";
// The leading slash ties the pattern to the top of the repository and the trailing one to folders.
// It has to cover the place `tree_path` puts worktrees, so the two change together.
constexpr std::string_view kExcludePattern = "/.vorn/";
// 16 MiB; a larger exclude file makes `exclude_vorn` fail rather than be rewritten from a partial
// read.
constexpr std::size_t kMostExcludeBytes = 16 << 20;

// Walks the lines backwards, because git tends to end with the line that says what went wrong.
// "error: a\nfatal: b\n\n" gives "fatal: b"; output with nothing but blanks gives "".
std::string last_said_line(std::string_view bytes) {
  auto lines = text::lines(bytes);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    auto line = *it;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (!line.empty()) return utf8::lossy(line);
  }
  return "";
}

// Whether the repository names both a user and an address of its own.
bool has_identity(const std::string& folder) {
  // These calls leave `committer` off, so `run` doesn't come back here. A key that is unset, blank
  // or can't be read counts as missing.
  for (const char* key : {"user.name", "user.email"}) {
    auto got = run(folder, {"config", "--get", key});
    if (!got || !got->ok || text::is_blank(got->out)) return false;
  }
  return true;
}

std::string error_text(int error) { return std::strerror(error); }

// One folder made without following a link; an existing real folder is fine.
std::expected<void, std::string> make_folder(const fs::path& folder) {
  // Trying mkdir first and looking afterwards leaves no gap between a check and the creation. The
  // errno is saved before lstat can overwrite it.
  if (mkdir(folder.c_str(), 0777) == 0) return {};
  int error = errno;
  struct stat st {};
  if (error == EEXIST) {
    // lstat looks at the entry itself, so a link to a folder is refused with ELOOP, and a plain
    // file with ENOTDIR.
    if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
  }
  return std::unexpected(error_text(error));
}

// The worktree's parent folder; below the root each step is a real folder,
// never a link that would put the worktrees elsewhere.
std::expected<void, std::string> make_parent(const std::string& root, const std::string& worktree) {
  const fs::path parent = fs::path(worktree).parent_path();
  const fs::path below = parent.lexically_relative(root);
  auto fail = [&](const std::string& why) {
    return std::unexpected(fmt::format("Couldn't make {} ({}).", parent.string(), why));
  };
  // An empty relative path means the two can't be compared, and a leading ".." means the parent
  // lies outside the root. There are then no steps below the root to check one at a time, so the
  // whole path is made at once.
  if (below.empty() || *below.begin() == "..") {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail(ec.message());
    return {};
  }
  fs::path at = root;
  // With root "/r" and worktree "/r/.vorn/worktrees/x-1", this makes "/r/.vorn" and then
  // "/r/.vorn/worktrees". The last folder, "x-1", is left for git to create. A parent equal to the
  // root is the single step ".", which needs nothing.
  for (const auto& step : below) {
    if (step == ".") continue;
    at /= step;
    if (auto made = make_folder(at); !made) return fail(made.error());
  }
  return {};
}

// Replaces the file with `text` through a temporary file beside it, keeping
// the old file's mode.
std::expected<void, std::string> replace_file(const fs::path& file, const std::string& text) {
  struct stat st {};
  const mode_t mode = stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  // The temporary file sits in the same folder so that the rename stays on one filesystem, where
  // it swaps the file in one step: a reader sees the old text or the new, never half of it.
  std::string temp = file.string() + ".vorn-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return std::unexpected(error_text(errno));
  // mkstemp creates the file readable by its owner alone, so the mode has to be set explicitly.
  bool written = fchmod(fd, mode) == 0;
  // write may take fewer bytes than offered, so `at` moves on by what was really written. An
  // interrupted call is simply repeated.
  for (std::size_t at = 0; written && at < text.size();) {
    auto n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  // Saved before close, which may set errno itself. A close that fails also counts as a failed
  // write, since some filesystems report lost data only then.
  int error = written ? 0 : errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temp.c_str(), file.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temp.c_str());
    return std::unexpected(error_text(error));
  }
  return {};
}

}  // namespace

// A returned Outcome says only that git ran to its end; callers must still look at `ok`. The limit
// applies to each process, and a committer run may first ask for the identity twice, so one call
// can last up to three limits, 360 seconds.
std::expected<Outcome, std::string> run(const std::string& folder, const std::vector<std::string>& args,
                                        bool committer) {
  auto command = commit::run::git_writing(folder);
  // Options given with -c belong to git itself and must stand before the subcommand, so they go in
  // ahead of `args`. Signing is switched off because it could wait for a passphrase nobody is
  // there to type.
  if (committer) command.args.insert(command.args.end(), {"-c", "commit.gpgsign=false"});
  command.args.insert(command.args.end(), args.begin(), args.end());
  if (committer && !has_identity(folder))
    for (const char* who : {"AUTHOR", "COMMITTER"}) {
      // These variables win over the configuration, so a repository with a name but no address
      // gets the fallback for both.
      command.env.emplace_back(fmt::format("GIT_{}_NAME", who), "Vorn");
      command.env.emplace_back(fmt::format("GIT_{}_EMAIL", who), kEmail);
    }
  auto program = commit::run::find("git");
  if (!program) return std::unexpected("Vorn couldn't run git (No such file or directory).");
  command.program = *program;
  command.timeout = kLimit;
  auto out = process::run(command);
  if (!out) return std::unexpected(fmt::format("Vorn couldn't run git ({}).", out.error()));
  if (out->timed_out)
    return std::unexpected(fmt::format("git took longer than {} seconds, so Vorn stopped it.", kLimit.count()));
  return Outcome{out->success(), std::move(out->out), std::move(out->err)};
}

// Output is searched before errors because git merge reports its conflicts on standard output. The
// text is made valid UTF-8 either way, so use the Outcome itself where exact bytes matter.
std::expected<std::string, std::string> said(const Outcome& outcome) {
  if (outcome.ok) return utf8::lossy(outcome.out);
  for (const auto* stream : {&outcome.out, &outcome.err})
    if (auto line = last_said_line(*stream); !line.empty()) return std::unexpected(line);
  return std::unexpected("git failed");
}

namespace {

// A command's output, or its failure text.
std::expected<std::string, std::string> ask(const std::string& folder, const std::vector<std::string>& args,
                                            bool committer = false) {
  auto got = run(folder, args, committer);
  if (!got) return std::unexpected(got.error());
  return said(*got);
}

// The non-empty pieces of output that git split at NUL characters.
std::vector<std::string_view> nul_pieces(std::string_view output) {
  // The pieces are views into `output`, which must outlive them. "M\0a.txt\0" gives "M" and
  // "a.txt"; a last piece without its NUL is kept too.
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < output.size();) {
    auto end = output.find('\0', at);
    if (end == std::string_view::npos) end = output.size();
    if (end > at) pieces.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  return pieces;
}

}  // namespace

std::expected<std::string, std::string> tip(const std::string& folder) {
  auto out = ask(folder, {"rev-parse", "HEAD"});
  if (!out) return out;
  return std::string(text::trim(*out));
}

std::expected<std::string, std::string> head(const std::string& root) {
  // --verify demands exactly one object, and ^{commit} makes it a commit. In a repository without
  // commits HEAD names a branch that doesn't exist yet, so git fails here.
  auto out = ask(root, {"rev-parse", "--verify", "HEAD^{commit}"});
  auto id = out ? std::string(text::trim(*out)) : "";
  if (id.empty())
    return std::unexpected(
        fmt::format("{} has no commit yet, so Vorn can't give each part a branch. Commit once first.", name_of(root)));
  return id;
}

bool dirty(const std::string& folder) {
  // The untracked mode is spelled out so that a person's status.showUntrackedFiles setting can't
  // hide new files. Ignored files don't count. A status that fails gives false; `commit_all` asks
  // again for itself and reports that failure.
  auto out = ask(folder, {"status", "--porcelain", "--untracked-files=normal"});
  return out && !text::is_blank(*out);
}

std::expected<std::string, std::string> commit_all(const std::string& worktree, const std::string& message) {
  auto status = ask(worktree, {"status", "--porcelain", "--untracked-files=normal"});
  if (!status) return std::unexpected(status.error());
  // git commit fails when there is nothing to commit, so a clean worktree answers with the commit
  // it is already on.
  if (text::is_blank(*status)) return tip(worktree);
  // -A stages deletions and new files as well as edits. If the commit after it fails, the changes
  // stay staged and a later call picks them up.
  if (auto added = ask(worktree, {"add", "-A"}); !added) return std::unexpected(added.error());
  if (auto made = ask(worktree, {"commit", "--quiet", "--no-verify", "-m", message}, true); !made)
    return std::unexpected(made.error());
  return tip(worktree);
}

std::expected<void, std::string> exclude_vorn(const std::string& root) {
  // info/exclude lives in the common git folder, which linked worktrees share; in a linked
  // worktree ".git" is only a file pointing elsewhere. Git may answer with a relative path such as
  // ".git", which is relative to `root`, where it ran.
  auto common = ask(root, {"rev-parse", "--git-common-dir"});
  if (!common) return std::unexpected(common.error());
  fs::path dir = std::string(text::trim(*common));
  if (dir.is_relative()) dir = fs::path(root) / dir;
  const fs::path file = dir / "info" / "exclude";
  auto fail = [&](const std::string& why) {
    return std::unexpected(fmt::format("Couldn't write {} ({}).", file.string(), why));
  };
  std::string content;
  std::error_code ec;
  // symlink_status sees a link even when its target is gone. Such an entry then goes to the read
  // and fails there, instead of passing for a missing file.
  if (fs::exists(fs::symlink_status(file, ec))) {
    // One that can't be read whole (too large, not a plain file) is left
    // as it is rather than replaced by our two lines.
    auto read = files::read(file, kMostExcludeBytes, files::Links::follow);
    if (!read) return fail(std::strerror(errno));
    content = std::move(*read);
  }
  // Makes repeated calls harmless: once the pattern stands on a line of its own, nothing is
  // written.
  for (auto line : text::lines(content))
    if (text::trim(line) == kExcludePattern) return {};
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail(ec.message());
  // Without this, a file ending in "*.log" with no line break would run into the added comment and
  // lose that pattern.
  if (!content.empty() && !content.ends_with('\n')) content += '\n';
  content += fmt::format("{}\n{}\n", kExcludeComment, kExcludePattern);
  if (auto written = replace_file(file, content); !written) return fail(written.error());
  return {};
}

std::expected<void, std::string> add_worktree(const std::string& root, const std::string& worktree,
                                              const std::string& branch, const std::string& base) {
  // Excluding comes first, so the new worktrees don't show up as untracked files in the
  // repository's own status. If a later step fails, the exclude lines and any folders made stay;
  // the next call finds them and carries on.
  if (auto excluded = exclude_vorn(root); !excluded) return excluded;
  if (auto made = make_parent(root, worktree); !made) return made;
  auto added = ask(root, {"worktree", "add", "--quiet", "-b", branch, worktree, base});
  if (!added)
    return std::unexpected(
        fmt::format("Vorn couldn't make a branch for this part in {} ({}).", name_of(root), added.error()));
  return {};
}

bool branch_exists(const std::string& root, const std::string& branch) {
  // The full ref name keeps a tag or commit of the same name from matching. False also covers git
  // failing to run.
  auto got = run(root, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch});
  return got && got->ok;
}

// Without `force`, git refuses a worktree holding modified or untracked files. The branch and its
// commits stay either way.
std::expected<void, std::string> remove_worktree(const std::string& root, const std::string& worktree, bool force) {
  std::vector<std::string> args{"worktree", "remove"};
  if (force) args.push_back("--force");
  args.push_back(worktree);
  if (auto removed = ask(root, args); !removed) return std::unexpected(removed.error());
  return {};
}

// -D deletes the branch even when its commits were never merged.
void delete_branch(const std::string& root, const std::string& branch) { (void)run(root, {"branch", "-D", branch}); }

std::expected<void, Unmerged> merge(const std::string& worktree, const std::string& branch,
                                    const std::string& message) {
  // --no-ff makes a merge commit even where the branch could just be fast-forwarded, so `message`
  // is recorded. A branch already contained adds no commit and still succeeds.
  auto merged = ask(worktree, {"merge", "--no-ff", "--no-edit", "--no-verify", "-m", message, branch}, true);
  if (merged) return {};
  Unmerged out{.reason = merged.error()};
  // The unmerged files must be read before the abort, which clears the conflict entries from the
  // index. The abort's own result is ignored, since a merge that never got started has nothing to
  // abort.
  if (auto unmerged = run(worktree, {"diff", "--name-only", "--diff-filter=U"}); unmerged && unmerged->ok)
    for (auto line : text::lines(unmerged->out))
      if (!line.empty()) out.files.push_back(utf8::lossy(line));
  (void)run(worktree, {"merge", "--abort"});
  return std::unexpected(std::move(out));
}

std::vector<Change> read_changes(std::string_view output) {
  const auto pieces = nul_pieces(output);
  std::vector<Change> out;
  // Pieces come in pairs, status then path: "M\0a\0D\0b\0" gives a as edited and b as deleted.
  // This holds only with --no-renames, as a rename would carry two paths and shift every pair
  // after it. A status left without a path is dropped.
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    auto status = pieces[i];
    const char* how = status.starts_with('D') ? "deleted" : status.starts_with('A') ? "added" : "edited";
    out.push_back({utf8::lossy(pieces[i + 1]), how});
  }
  return out;
}

std::vector<Change> changed(const std::string& worktree, const std::string& from, const std::string& to) {
  // Compares two commits, so uncommitted work doesn't appear. An empty list can mean no difference
  // or a failed git.
  auto got = run(worktree, {"diff", "--name-status", "--no-renames", "-z", from, to});
  if (!got || !got->ok) return {};
  return read_changes(got->out);
}

std::vector<Change> changed_since(const std::string& worktree, const std::string& from) {
  // With a single commit, diff compares it to the files on disk, which takes in later commits and
  // uncommitted edits together.
  auto got = run(worktree, {"diff", "--name-status", "--no-renames", "-z", from});
  if (!got || !got->ok) return {};
  auto out = read_changes(got->out);
  // diff leaves out files git doesn't track, so they are listed separately. ls-files gives paths
  // relative to the folder it runs in, which match diff's paths when `worktree` is the top folder.
  // If this listing fails, the tracked changes are still returned.
  auto fresh = run(worktree, {"ls-files", "--others", "--exclude-standard", "-z"});
  if (!fresh || !fresh->ok) return out;
  for (auto path : nul_pieces(fresh->out)) out.push_back({utf8::lossy(path), "added"});
  return out;
}

std::optional<std::string> file_at(const std::string& worktree, const std::string& revision, const std::string& path) {
  // A path in this form counts from the repository's top. The bytes come back unconverted; an
  // empty file gives an empty string, and a path missing from that revision gives none.
  auto got = run(worktree, {"show", revision + ":" + path});
  if (!got || !got->ok) return std::nullopt;
  return std::move(got->out);
}

// "/a/web/" gives "web". Where the last piece names nothing, as in "/" or "/a/..", the whole path
// is returned, so messages still have something to show.
std::string name_of(const std::string& path) {
  std::string_view rest = path;
  while (rest.size() > 1 && rest.ends_with('/')) rest.remove_suffix(1);
  auto slash = rest.rfind('/');
  auto last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return utf8::lossy(path);
  return utf8::lossy(last);
}

std::optional<std::string> root_of(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  bool found = false;
  std::error_code ec;
  // Looks for ".git" in the folder and each parent, so folders outside any repository are settled
  // without starting git. Either a file or a folder will do, since linked worktrees have a file.
  // The top folder is its own parent, which ends the loop.
  for (fs::path at = fs::absolute(folder, ec);; at = at.parent_path()) {
    struct stat st {};
    if (lstat((at / ".git").c_str(), &st) == 0) {
      found = true;
      break;
    }
    if (at == at.parent_path()) break;
  }
  if (!found) return std::nullopt;
  auto out = ask(folder, {"rev-parse", "--show-toplevel"});
  if (!out) return std::nullopt;
  auto top = std::string(text::trim(*out));
  if (top.empty()) return std::nullopt;
  return top;
}

std::string inside_root(const std::string& folder, const std::string& root) {
  // Both sides are resolved so that a folder reached through a link still compares equal to the
  // root git reports. A path that can't be resolved, such as one that doesn't exist, is used as
  // given.
  auto resolved = [](const std::string& path) {
    std::error_code ec;
    auto real = fs::canonical(path, ec);
    return ec ? fs::path(path) : real;
  };
  const fs::path below = resolved(folder).lexically_relative(resolved(root));
  // Compares whole path steps, so a folder inside called "..x" isn't taken for outside. Outside
  // the root and the root itself both give "", which callers can't tell apart.
  if (below.empty() || *below.begin() == "..") return "";
  if (below == ".") return "";
  return utf8::lossy(below.string());
}

std::string tree_path(const std::string& root, const std::string& name) {
  // "/r/" and "login-1" give "/r/.vorn/worktrees/login-1", the same as "/r" would.
  std::string_view base = root;
  while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);
  return fmt::format("{}/.vorn/worktrees/{}", base, name);
}

bool tree_exists(const std::string& path) {
  struct stat st {};
  // lstat doesn't follow links, so a link whose target is gone still counts as occupying the path.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace conductor::git
