// Undo: the task's changes split from others', the plan, putting chosen
// changes back, and a file's diff against its copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include <dirent.h>

#include "clones/clones.h"
#include "snapshot/after/judge.h"
#include "snapshot/after/shell.h"
#include "snapshot/internal/files.h"
#include "snapshot/snapshot.h"
#include "base/utf8/utf8.h"

namespace snapshot {
namespace fs = std::filesystem;
using internal::Fd;

namespace {

const char* const kNoSnapshot = "There's no snapshot for this task, so there's nothing to undo.";
const char* const kLeadsOutside = "its folder now leads outside the task's folder";
const char* const kRootMoved = "The task's folder now leads somewhere else, so Vorn won't put anything back into it.";
constexpr std::uint64_t kMostWalked = 10'000;  // entries looked at when a changed folder's time is asked

std::string read_failure(const std::string& why) { return "Vorn couldn't read the folder: " + why + "."; }

// The repository folder is decided by one flag, apart from the list of paths. Every other change
// is the task's as soon as one touched path matches it.
bool by_task(const tree::Change& change, const after::Touched& touched) {
  if (change.path == ".git") return touched.git;
  return std::any_of(touched.paths.begin(), touched.paths.end(),
                     [&](const std::string& path) { return after::matches(path, change.path); });
}

// The latest modification time, in whole seconds, of a path and, for a
// folder, of what it holds; none when it can't be read.
std::optional<std::uint64_t> latest_change(const fs::path& path) {
  struct stat st {};
  // lstat takes a link's own time, not its target's. A time before 1970 is refused because the
  // cast to unsigned would turn it into a huge future one.
  if (lstat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  auto t = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  if (!S_ISDIR(st.st_mode)) return t;
  auto map = tree::walk(path, kMostWalked, false);
  // A folder whose contents can't be walked still answers with its own time.
  if (!map) return t;
  for (const auto& [inner, kind] : *map) {
    struct stat in {};
    // An entry that has gone since the walk is passed over, so it can't spoil the answer for the
    // rest.
    if (lstat((path / inner).c_str(), &in) == 0 && in.st_mtim.tv_sec > 0) {
      t = std::max(t, static_cast<std::uint64_t>(in.st_mtim.tv_sec));
    }
  }
  return t;
}

// Judges the text of the path alone: "a/b" passes, while "", "/a", "../a" and "a/" (its last part
// is empty) are refused. open_parent relies on this, since O_NOFOLLOW doesn't stop "..".
bool plain_names(const fs::path& relative) {
  for (const auto& part : relative) {
    if (part.empty() || part == "." || part == ".." || part == relative.root_directory()) return false;
  }
  return !relative.empty();
}

// The folder that holds `relative`, opened from the live root one
// component at a time without following a link, so nothing written through
// it can land outside the task's folder.
std::optional<Fd> open_parent(int root, const fs::path& relative) {
  if (!plain_names(relative)) return std::nullopt;
  // The walk starts from a duplicate, so root stays with the caller and serves the next path too.
  Fd at(fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (at.fd < 0) return std::nullopt;
  for (const auto& part : relative.parent_path()) {
    // A link in the place of a folder makes this open fail, and with it the whole walk. For
    // "a/b/c.txt" it opens "a", then "b" inside it; the last name is left to the caller.
    Fd next(openat(at.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) return std::nullopt;
    at = std::move(next);
  }
  return at;
}

// The folder at the absolute path, opened from "/" one component at a
// time without following a link: none when any part of it is a link now.
std::optional<Fd> open_as_recorded(const fs::path& absolute) {
  if (!absolute.is_absolute()) return std::nullopt;
  Fd at(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.fd < 0) return std::nullopt;
  // For "/home/me/work" this opens "home", "me" and "work", each relative to the folder before it,
  // so a later swap of a parent can't redirect the descriptor already held.
  for (const auto& part : absolute.relative_path()) {
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    Fd next(openat(at.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) return std::nullopt;
    at = std::move(next);
  }
  return at;
}

// Removes the folder `name` in `dir` with everything in it, links removed
// and never followed. With `force`, each folder first gets owner read,
// write and search.
bool remove_tree_at(int dir, const char* name, bool force, int& error) {
  if (force) {
    struct stat st {};
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      // This comes before the open because listing a folder needs read, and removing its entries
      // needs write and search. Owner bits are only added: 0555 becomes 0755.
      fchmodat(dir, name, (st.st_mode & 07777) | 0700, AT_SYMLINK_NOFOLLOW);
    }
  }
  int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return error = errno, false;
  // On success the listing owns fd and closedir closes it; only when this call fails does fd have
  // to be closed by hand.
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    error = errno;
    close(fd);
    return false;
  }
  // One entry that fails doesn't end the loop: the others are still removed, and error holds the
  // last failure.
  bool ok = true;
  while (struct dirent* entry = readdir(listing)) {
    std::string_view inner = entry->d_name;
    if (inner == "." || inner == "..") continue;
    struct stat st {};
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno, ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // The recursive call stands left of the && so that it runs even when an earlier entry has
      // failed.
      ok = remove_tree_at(fd, entry->d_name, force, error) && ok;
    } else if (unlinkat(fd, entry->d_name, 0) != 0) {
      error = errno, ok = false;
    }
  }
  closedir(listing);
  // Leaves before the folder itself is tried: removing it while it still holds something would
  // replace the real cause in error with "not empty".
  if (!ok) return false;
  if (unlinkat(dir, name, AT_REMOVEDIR) != 0) return error = errno, false;
  return true;
}

// The two passes of a restore over the live folder, opened once.
class Putter {
 public:
  // The root descriptor is borrowed and must stay open as long as the Putter is used. Everything
  // is written through it; the live path serves only to compare files.
  Putter(const fs::path& copy, const fs::path& live, int root) : copy_(copy), live_(live), root_(root) {}

  // First pass: removes what stands where the copy has something else or nothing. A path already
  // gone, or whose folder can't be opened any more, is passed over without a failure; only a
  // removal that doesn't succeed is recorded.
  void clear(const fs::path& path) {
    auto parent = open_parent(root_, path);
    if (!parent) return;
    std::string filename = path.filename().native();
    const char* name = filename.c_str();
    struct stat st {};
    if (fstatat(parent->fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone with its folder
    if (!S_ISDIR(st.st_mode)) {
      if (unlinkat(parent->fd, name, 0) != 0) fail(path, std::strerror(errno));
      return;
    }
    int error = 0;
    // The first try leaves permissions alone. Only if it fails does a second one, with force, go
    // on from whatever is left.
    if (remove_tree_at(parent->fd, name, false, error)) return;
    if (!remove_tree_at(parent->fd, name, true, error)) fail(path, std::strerror(error));
  }

  // Second pass: creates what is missing, leaves an existing folder or link, and replaces a file
  // that differs. It must run after clear, which has removed entries of another kind and links
  // with another target. A folder must be handed over before its contents, since the parent is
  // opened here and never created.
  void put_back(const fs::path& path, const tree::Kind& kind) {
    auto parent = open_parent(root_, path);
    if (!parent) return fail(path, kLeadsOutside);
    std::string name = path.filename().native();
    fs::path source = copy_ / path;
    struct stat st {};
    if (fstatat(parent->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry of this kind isn't made again, and that isn't counted as a failure.
      if (std::holds_alternative<tree::Kind::Other>(kind.is)) return;
      if (kind.folder()) {
        if (mkdirat(parent->fd, name.c_str(), 0777) != 0) return fail(path, std::strerror(errno));
        // mkdirat's mode is cut down by the umask: with 022, 0777 becomes 0755. The saved mode is
        // therefore set in a step of its own.
        struct stat saved {};
        if (lstat(source.c_str(), &saved) == 0)
          fchmodat(parent->fd, name.c_str(), saved.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
        return;
      }
      if (auto cloned = clones::file_at(source, parent->fd, name); !cloned) fail(path, cloned.error().message());
      return;
    }
    if (!std::holds_alternative<tree::Kind::File>(kind.is)) return;  // an existing folder or link stays
    // A file that is already the same is left untouched. If something other than a regular file
    // still stands here, the comparison is skipped and the rename below has to replace it.
    if (S_ISREG(st.st_mode)) {
      // The cast comes first so that the multiplication is done in 128 bits. 2 seconds and 5
      // nanoseconds give 2'000'000'005.
      __int128 ns = static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
      tree::Kind now{tree::Kind::File{st.st_mode & 07777u, static_cast<std::uint64_t>(st.st_size), ns}};
      if (tree::same(kind, now, source, live_ / path)) return;
    }
    // A clone beside it, renamed over it: the file is never seen half-written.
    std::string temporary = ".vorn-undo-" + std::to_string(getpid()) + "-" + utf8::lossy(name);
    // Clears a leftover of the same name; usually there is none and the call fails harmlessly.
    unlinkat(parent->fd, temporary.c_str(), 0);
    if (auto cloned = clones::file_at(source, parent->fd, temporary); !cloned) {
      return fail(path, cloned.error().message());
    }
    // Both names are in the same open folder, so the rename stays within it and swaps the file in
    // one step.
    if (renameat(parent->fd, temporary.c_str(), parent->fd, name.c_str()) != 0) {
      // Kept before the cleanup, which may set errno anew.
      int error = errno;
      unlinkat(parent->fd, temporary.c_str(), 0);
      fail(path, std::strerror(error));
    }
  }

  // Filled by both passes; restore moves it out once they are done.
  std::vector<CannotUndo> failures;

 private:
  void fail(const fs::path& path, const std::string& why) {
    failures.push_back({tree::shown(path), "It couldn't be put back: " + why + "."});
  }

  fs::path copy_;
  fs::path live_;
  int root_;
};

// True for a path the copy doesn't have, one whose kind has changed, and a link that now has
// another target. A file with new contents isn't in the way, since put_back renames over it. Past
// the first test both kinds are equal, so the last std::get can't meet the wrong one.
bool in_the_way(const tree::Map& before, const fs::path& path, const tree::Kind& now) {
  auto found = before.find(path);
  if (found == before.end() || found->second.is.index() != now.is.index()) return true;
  const auto* old = std::get_if<tree::Kind::Link>(&found->second.is);
  return old != nullptr && old->target != std::get<tree::Kind::Link>(now.is).target;
}

// A chosen folder covers everything in it.
bool chosen(const std::string& shown, const std::unordered_set<std::string>& paths) {
  if (paths.contains(shown)) return true;
  // Tries each folder above the path: for "a/b/c.txt" first "a", then "a/b". Cutting at slashes
  // keeps "a" from covering "ab/c".
  for (auto slash = shown.find('/'); slash != std::string::npos; slash = shown.find('/', slash + 1)) {
    if (paths.contains(shown.substr(0, slash))) return true;
  }
  return false;
}

}  // namespace

void to_json(nlohmann::json& out, const Plan& plan) {
  out = {{"by_task", plan.by_task},
         {"by_others", plan.by_others},
         {"record_found", plan.record_found},
         {"also_by_you", plan.also_by_you}};
}

void to_json(nlohmann::json& out, const Restored& restored) {
  out = {{"restored", restored.restored}, {"cannot_undo", restored.cannot_undo}};
}

// The gate that the calls below pass first: a record must exist, undo must have been on for the
// task, and the copy's folder must still be there. The first of these that fails gives the
// message.
std::expected<Undoable, std::string> Store::undoable(const std::string& task_id) const {
  auto found = record(task_id);
  if (!found) return std::unexpected(found.error());
  if (!found->undo) return std::unexpected(found->why_not.value_or("Undo was off for this task."));
  fs::path dir = *task_dir(task_id);
  if (!internal::is_folder(dir / "files")) return std::unexpected(kNoSnapshot);
  return Undoable{std::move(*found), dir};
}

// Compares the copy with the live folder each time it is called, and gives the folded list, the
// same form that plan and restore work on.
std::expected<std::vector<tree::Change>, std::string> Store::changes(const std::string& task_id) const {
  auto undo = undoable(task_id);
  if (!undo) return std::unexpected(undo.error());
  auto list = tree::changes(undo->task_dir / "files", undo->record.real_folder);
  if (!list) return std::unexpected(read_failure(list.error()));
  return tree::folded(*list);
}

// Unlike changes, this keeps the list unfolded and leaves out folders and the repository's own
// files, so that single files remain.
std::expected<std::vector<tree::Change>, std::string> Store::changed_files(const std::string& task_id) const {
  auto undo = undoable(task_id);
  if (!undo) return std::unexpected(undo.error());
  const auto before = undo->task_dir / "files";
  auto list = tree::changes(before, undo->record.real_folder);
  if (!list) return std::unexpected(read_failure(list.error()));
  std::vector<tree::Change> out;
  for (auto& change : *list) {
    // The slash in the prefix matters: ".gitignore" must stay in the list.
    if (change.path == ".git" || change.path.starts_with(".git/")) continue;
    std::error_code ec;
    // Both sides are asked because a deleted folder exists only in the copy and a new one only in
    // the live folder. symlink_status keeps a link to a folder in the list, as the link itself is
    // what changed.
    if (fs::is_directory(fs::symlink_status(fs::path(undo->record.real_folder) / change.path, ec)) ||
        fs::is_directory(fs::symlink_status(before / change.path, ec)))
      continue;
    out.push_back(std::move(change));
  }
  return out;
}

after::Calls Store::calls(const Record& record) const {
  return after::calls({record.folder, record.real_folder}, record.taken_at, agents);
}

std::pair<after::Touched, bool> Store::touched(const Record& record) const {
  auto read = calls(record);
  return {after::touched(read.timed, record.real_folder, home), read.found};
}

// Puts each folded change in exactly one of two lists, then marks those of the task's changes that
// were modified again after the task last touched them. Nothing is written.
std::expected<Plan, std::string> Store::plan(const std::string& task_id) const {
  auto undo = undoable(task_id);
  if (!undo) return std::unexpected(undo.error());
  const Record& record = undo->record;
  auto list = tree::changes(undo->task_dir / "files", record.real_folder);
  if (!list) return std::unexpected(read_failure(list.error()));
  auto [touched, found] = this->touched(record);
  Plan plan{.record_found = found};
  for (auto& change : tree::folded(*list)) {
    (by_task(change, touched) ? plan.by_task : plan.by_others).push_back(std::move(change));
  }
  for (const auto& change : plan.by_task) {
    // A deleted path has no time left to read, and the repository folder was matched by its flag,
    // not by a path.
    if (change.change == tree::ChangeKind::deleted || change.path == ".git") continue;
    auto last = touched.last_at(change.path);
    if (!last) continue;
    auto t = latest_change(fs::path(record.real_folder) / change.path);
    if (!t) continue;
    // Two seconds of slack, so that a write landing just after its call was logged isn't taken for
    // the person's. A file modified at second 100 counts as 98: a last touch at 99 raises nothing,
    // one at 97 does. Below 2 the unsigned subtraction would wrap, hence the 0.
    if (after::iso_seconds(*t < 2 ? 0 : *t - 2) > *last) plan.also_by_you.push_back(change.path);
  }
  return plan;
}

// Puts back the task's own changes and those named in `anyway`. Everything that can stop it with
// an error comes before the first removal; after that, problems are collected in cannot_undo and
// the work goes on. A path that failed is thus in both lists.
std::expected<Restored, std::string> Store::restore(const std::string& task_id, std::uint64_t now,
                                                    const std::vector<std::string>& anyway) const {
  auto undo = undoable(task_id);
  if (!undo) return std::unexpected(undo.error());
  Record record = undo->record;
  if (!internal::is_folder(internal::canonical(record.real_folder).value_or(record.real_folder))) {
    return std::unexpected("The task's folder isn't there any more, so there is nothing to put back into.");
  }
  fs::path copy = undo->task_dir / "files";
  auto list = tree::changes(copy, record.real_folder);
  if (!list) return std::unexpected(read_failure(list.error()));
  auto touched = this->touched(record).first;
  std::unordered_set<std::string> chosen_anyway(anyway.begin(), anyway.end());
  Restored out;
  for (const auto& change : tree::folded(*list)) {
    // Names in `anyway` must equal a folded change's path. One that matches nothing is ignored,
    // and so is a file named inside a folder that was folded into one change.
    if (by_task(change, touched) || chosen_anyway.contains(change.path)) {
      out.restored.push_back(change.path);
    }
  }
  std::error_code ec;
  auto live = fs::canonical(record.real_folder, ec);
  if (ec) return std::unexpected(read_failure(ec.message()));
  // The folder must still be the one recorded, reached through no link:
  // replaced by a link, everything below would land in its target.
  if (utf8::lossy(live.native()) != record.real_folder) return std::unexpected(kRootMoved);
  // Opened by name only once, here. If a link is swapped in after the check above, the open fails;
  // from then on both passes work from this descriptor.
  auto opened = open_as_recorded(live);
  if (!opened) return std::unexpected(kRootMoved);
  Fd root = std::move(*opened);
  // Both trees are listed in full before anything is touched, so an unreadable one ends the
  // restore with the folder unchanged, and the passes can delete while they go through the lists.
  auto before = tree::walk(copy, std::nullopt, false);
  if (!before) return std::unexpected(read_failure(before.error().words(0)));
  auto after = tree::walk(live, std::nullopt, false);
  if (!after) return std::unexpected(read_failure(after.error().words(0)));

  std::unordered_set<std::string> picked(out.restored.begin(), out.restored.end());
  Putter putter(copy, live, root.fd);
  // If "a" was a file and is now a folder, it has to go with all it holds before the file can
  // return. A later "a/b" then finds its parent gone and is passed over.
  for (const auto& [path, kind] : *after) {
    if (chosen(tree::shown(path), picked) && in_the_way(*before, path, kind)) putter.clear(path);
  }
  for (const auto& [path, kind] : *before) {
    if (chosen(tree::shown(path), picked)) putter.put_back(path, kind);
  }
  out.cannot_undo = std::move(putter.failures);
  std::vector<after::Call> done;
  for (auto& timed : calls(record).timed) done.push_back(std::move(timed.call));
  // What is found in the task's calls follows the failures of the two passes, so cannot_undo holds
  // both.
  for (auto& entry : after::judge(done, record.real_folder, home)) out.cannot_undo.push_back(std::move(entry));
  // The folder has been put back by now, so a record that can't be saved doesn't turn the result
  // into an error.
  record.restored_at = now;
  (void)save(undo->task_dir, record);
  return out;
}

std::expected<diff::FileDiff, std::string> Store::file_diff(const std::string& task_id, const std::string& path) const {
  auto undo = undoable(task_id);
  // A task that can't be undone is no error here: the caller gets a diff whose state says there is
  // no copy.
  if (!undo) return diff::FileDiff{.path = path, .state = diff::DiffState::no_copy};
  auto list = changes(task_id);
  if (!list) return std::unexpected(list.error());
  // Only a path that is itself in the folded list is read, so a caller can't use this to look at
  // other files.
  if (std::none_of(list->begin(), list->end(), [&](const tree::Change& c) { return c.path == path; })) {
    return std::unexpected(path + " isn't one of this task's changes.");
  }
  auto read = [&](const fs::path& root) -> std::expected<diff::Side, std::string> {
    auto side = diff::read(root, path);
    if (!side) return std::unexpected("Vorn couldn't read " + path + ": " + side.error().message() + ".");
    return *side;
  };
  auto old = read(undo->task_dir / "files");
  if (!old) return std::unexpected(old.error());
  auto now = read(undo->record.real_folder);
  if (!now) return std::unexpected(now.error());
  return diff::compare(path, *old, *now);
}

}  // namespace snapshot
