/*
 * Lists a folder tree into a map sorted by path, then copies or compares from such maps. A copy
 * first walks the whole source and then makes what the map lists, relying on a folder sorting
 * before its contents. A comparison walks both trees and looks each path of one up in the other,
 * and the folding step relies on the sorted list that gives. Failures travel as a `Stop` value,
 * which becomes a sentence once the caller supplies the limit. A walk that stops gives no partial
 * map.
 */
#include "snapshot/tree/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "base/files/files.h"
#include "clones/clones.h"
#include "base/utf8/utf8.h"

namespace snapshot::tree {
namespace fs = std::filesystem;
namespace {

std::string error_text(int error) { return std::strerror(error); }

Stop failed(std::string text) { return Stop{Stop::Case::Failed, std::move(text)}; }

// "sub/x: No such file or directory"; the walked folder itself is "the folder".
Stop path_failure(const fs::path& relative, int error) { return failed(shown(relative) + ": " + error_text(error)); }

// Judged from the status flags alone, so the test doesn't open the file and make the system fetch
// its content.
bool dataless(const struct stat& st) {
#ifdef SF_DATALESS
  return (st.st_flags & SF_DATALESS) != 0;
#else
  (void)st;
  return false;  // nothing is kept only in the cloud on this system
#endif
}

// `readlinkat` writes no closing zero and returns the length, so the buffer is cut to it. A link
// that can't be read gives an empty target and doesn't stop the walk.
fs::path link_target(int dir, const char* name) {
  std::string buffer(4096, '\0');
  ssize_t n = readlinkat(dir, name, buffer.data(), buffer.size());
  if (n < 0) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

Kind kind_of(const struct stat& st, int dir, const char* name) {
  unsigned mode = st.st_mode & 07777;
  if (S_ISDIR(st.st_mode)) return Kind{Kind::Folder{mode}};
  if (S_ISREG(st.st_mode)) {
    // The cast comes before the multiplication, so the product is worked out in 128 bits and can't
    // overflow. 1 second and 5 nanoseconds give 1,000,000,005.
    __int128 ns = static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return Kind{Kind::File{mode, static_cast<std::uint64_t>(st.st_size), ns}};
  }
  if (S_ISLNK(st.st_mode)) return Kind{Kind::Link{link_target(dir, name)}};
  // Sockets, pipes and devices end up here. They are listed in the map, but `take` doesn't copy
  // them.
  return Kind{Kind::Other{}};
}

// Closes the directory on each of the early returns in `walk`. Copying is off, because two owners
// would close the same handle twice.
struct Dir {
  DIR* dir = nullptr;
  explicit Dir(DIR* d) : dir(d) {}
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir() {
    if (dir != nullptr) closedir(dir);
  }
};

}  // namespace

std::string Stop::words(std::uint64_t limit) const {
  switch (is) {
    case Case::TooMany: {
      std::string digits = std::to_string(limit);
      std::string grouped;
      // A comma goes in front of a digit when the digits left, itself included, are a multiple of
      // three. For 50000 that is so at index 2, with three left, which gives "50,000".
      for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
      }
      return "It's too big to undo: more than " + grouped + " files.";
    }
    case Case::OnlyInCloud:
      return "Some of its files are only in iCloud (\"" + text + "\"), so Vorn can't copy them to undo.";
    case Case::NoClones:
      return "Its disk can't make instant copies (it isn't APFS), so undo is off.";
    case Case::Failed:
      break;
  }
  return "Vorn couldn't copy it: " + text + ".";
}

namespace {
const char* change_word(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::added:
      return "added";
    case ChangeKind::deleted:
      return "deleted";
    case ChangeKind::edited:
      break;
  }
  return "edited";
}
}  // namespace

void to_json(nlohmann::ordered_json& out, const Change& change) {
  out = nlohmann::ordered_json{{"path", change.path}, {"change", change_word(change.change)}};
}
void to_json(nlohmann::json& out, const Change& change) {
  out = nlohmann::json{{"path", change.path}, {"change", change_word(change.change)}};
}

// Keeps its own stack of folders still to list, so deep nesting doesn't deepen the call stack. The
// order of visits doesn't matter, as the map sorts. Links are recorded but not entered, so a link
// back to a parent can't cause a loop. ".DS_Store" is passed over, so it is neither copied nor
// reported as a change.
std::expected<Map, Stop> walk(const fs::path& folder, std::optional<std::uint64_t> limit, bool cloud_test) {
  Map map;
  std::vector<fs::path> stack{fs::path()};
  while (!stack.empty()) {
    fs::path relative = std::move(stack.back());
    stack.pop_back();
    fs::path listed = relative.empty() ? folder : folder / relative;
    Dir dir(opendir(listed.c_str()));
    if (dir.dir == nullptr) return std::unexpected(path_failure(relative, errno));
    // This descriptor belongs to the directory stream and closes with it, so it must not be closed
    // separately.
    int fd = dirfd(dir.dir);
    for (;;) {
      // `readdir` returns null both at the end and on an error, and `errno` alone tells them
      // apart. It is cleared each time because the calls further down may have left a value in it.
      errno = 0;
      struct dirent* entry = readdir(dir.dir);
      if (entry == nullptr) {
        if (errno != 0) return std::unexpected(failed(error_text(errno)));
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == ".." || name == ".DS_Store") continue;
      fs::path path = relative / name;
      struct stat st {};
      if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(path_failure(path, errno));
      if (cloud_test && dataless(st)) return std::unexpected(Stop{Stop::Case::OnlyInCloud, shown(path)});
      // The stack takes its copy here, before the next line moves `path` into the map.
      if (S_ISDIR(st.st_mode)) stack.push_back(path);
      map.emplace(std::move(path), kind_of(st, fd, entry->d_name));
      // The limit counts entries of all kinds, folders and links included. With 50,000, the
      // 50,001st entry stops the walk.
      if (limit && map.size() > *limit) return std::unexpected(Stop{Stop::Case::TooMany, {}});
    }
  }
  return map;
}

std::optional<Stop> survey(const fs::path& folder, std::uint64_t limit) {
  auto walked = walk(folder, limit, true);
  if (walked) return std::nullopt;
  return walked.error();
}

// The walk finishes before anything is written, so a tree that is too big or partly in the cloud
// leaves nothing behind. A failure after that leaves a partial copy, which the caller has to
// remove.
std::optional<Stop> take(const fs::path& from, const fs::path& to, std::uint64_t limit) {
  auto map = walk(from, limit, true);
  if (!map) return map.error();
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return failed(ec.message());
  for (const auto& [path, kind] : *map) {
    if (kind.folder()) {
      // The map puts a folder before what it holds, so the parent is there by now. The source's
      // mode isn't set yet: a folder without write permission, such as 0555, would refuse its own
      // contents.
      if (mkdir((to / path).c_str(), 0777) != 0) return path_failure(path, errno);
    } else if (!std::holds_alternative<Kind::Other>(kind.is)) {
      auto cloned = clone(from / path, to / path);
      if (!cloned) {
        int error = cloned.error().value();
        // EXDEV means the two paths are on different volumes, ENOTSUP that the file system has no
        // clones. Either one would meet every other file too, so the answer is about the disk, not
        // this path.
        if (error == EXDEV || error == ENOTSUP) return Stop{Stop::Case::NoClones, {}};
        return path_failure(path, error);
      }
    }
  }
  // Owner read, write and search on every copied folder, so the copy can
  // always be changed and removed.
  for (const auto& [path, kind] : *map) {
    // The added bits, 0555 becoming 0755 for example, don't show up later as a change, because
    // `same` leaves folder modes out.
    if (const auto* folder = std::get_if<Kind::Folder>(&kind.is)) chmod((to / path).c_str(), folder->mode | 0700);
  }
  return std::nullopt;
}

std::expected<void, std::error_code> clone(const fs::path& source, const fs::path& target) {
  return clones::file(source, target);
}

// `b` may not exist yet, so the search climbs to its nearest existing parent, where it would be
// created. It answers false when it runs out of parents or when `a` can't be examined.
bool same_disk(const fs::path& a, const fs::path& b) {
  fs::path probe = b;
  struct stat other {};
  while (stat(probe.c_str(), &other) != 0) {
    if (!probe.has_relative_path() && !probe.has_filename()) return false;
    fs::path parent = probe.parent_path();
    if (parent == probe || parent.empty()) return false;
    probe = parent;
  }
  struct stat mine {};
  return stat(a.c_str(), &mine) == 0 && mine.st_dev == other.st_dev;
}

std::string shown(const fs::path& relative) {
  if (relative.empty()) return "the folder";
  std::string text;
  for (const auto& part : relative) {
    // A path ending in a slash has an empty last component, which would otherwise add a stray
    // slash.
    if (part.empty()) continue;
    if (!text.empty()) text += '/';
    text += utf8::lossy(part.native());
  }
  return text;
}

bool same(const Kind& before, const Kind& after, const fs::path& before_file, const fs::path& after_file) {
  if (before.is.index() != after.is.index()) return false;
  if (const auto* old = std::get_if<Kind::File>(&before.is)) {
    const auto& now = std::get<Kind::File>(after.is);
    // The cheap tests come first. A file that was saved again with the same bytes has a new time
    // but still counts as the same, after its content is read.
    return old->size == now.size && old->mode == now.mode &&
           (old->mtime_ns == now.mtime_ns || files::same_bytes(before_file, after_file));
  }
  if (const auto* old = std::get_if<Kind::Link>(&before.is))
    return old->target == std::get<Kind::Link>(after.is).target;
  return true;  // folders (modes aside) and other entries
}

std::vector<Change> compare(const Map& before, const Map& after, const fs::path& before_folder,
                            const fs::path& after_folder) {
  std::vector<Change> list;
  for (const auto& [path, kind] : before) {
    auto found = after.find(path);
    if (found == after.end()) {
      list.push_back({shown(path), ChangeKind::deleted});
    } else if (!same(kind, found->second, before_folder / path, after_folder / path)) {
      list.push_back({shown(path), ChangeKind::edited});
    }
  }
  for (const auto& [path, kind] : after) {
    if (!before.contains(path)) list.push_back({shown(path), ChangeKind::added});
  }
  // The maps sort by component, the list by text: "a/b" comes before "a-b" in the map but after it
  // here. In both, a folder comes before its contents, which `folded` needs.
  std::sort(list.begin(), list.end(), [](const Change& a, const Change& b) { return a.path < b.path; });
  return list;
}

// Neither walk has a limit, so the too-many sentence can't arise and the number passed to `words`
// is just a filler. The cloud test is off, so files kept in the cloud don't stop a comparison.
std::expected<std::vector<Change>, std::string> changes(const fs::path& before_folder, const fs::path& after_folder) {
  constexpr auto kLargest = std::numeric_limits<std::uint64_t>::max();
  auto before = walk(before_folder, std::nullopt, false);
  if (!before) return std::unexpected(before.error().words(kLargest));
  auto after = walk(after_folder, std::nullopt, false);
  if (!after) return std::unexpected(after.error().words(kLargest));
  return compare(*before, *after, before_folder, after_folder);
}

// Needs the list sorted with a folder before its contents, as `compare` gives it. Deleted "lib",
// "lib/a.c" and "lib/b/c.c" come out as the one line "lib".
std::vector<Change> folded(const std::vector<Change>& changes) {
  std::vector<Change> out;
  // The added and deleted lines shown so far, which cover what they held.
  std::set<std::pair<std::string, ChangeKind>> covering;
  bool git_shown = false;
  auto covered = [&](const std::string& path, ChangeKind kind) {
    if (kind == ChangeKind::edited) return false;
    // Tries each parent in turn: "a/b/c" looks for "a", then "a/b". The kind must match too, so a
    // deletion isn't hidden by an added folder.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      if (covering.contains({path.substr(0, slash), kind})) return true;
    }
    return false;
  };
  for (const auto& change : changes) {
    // Matches ".git" at the top of the folder, not "sub/.git". Its line says edited whatever
    // happened inside, and stands where the first such change was.
    if (change.path == ".git" || change.path.starts_with(".git/")) {
      if (git_shown) continue;
      git_shown = true;
      out.push_back({".git", ChangeKind::edited});
      continue;
    }
    if (covered(change.path, change.change)) continue;
    if (change.change != ChangeKind::edited) covering.insert({change.path, change.change});
    out.push_back(change);
  }
  return out;
}

}  // namespace snapshot::tree
