#include "transfer/skip/skip.h"

#include "transfer/archive/writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <string_view>

#include "base/files/files.h"
#include "process/process.h"
#include "transfer/internal/below.h"
#include "ignore/ignore.h"
#include "base/utf8/utf8.h"

namespace transfer::skip {

namespace {

// A .gitignore larger than this is taken as unreadable.
constexpr std::size_t kMostIgnoreBytes = 16 << 20;

constexpr std::array<std::string_view, 24> rebuildable_names = {
    "venv",        ".tox",        ".nox",         ".venv",         ".next",         ".nuxt",
    ".expo",       ".turbo",      ".build",       ".cache",        ".gradle",       ".angular",
    ".dart_tool",  ".terraform",  ".pnpm-store",  "__pycache__",   ".mypy_cache",   ".ruff_cache",
    ".svelte-kit", "DerivedData", "node_modules", ".pytest_cache", ".parcel-cache", "bower_components"};

struct Markers {
  std::string_view folder;
  std::vector<std::string_view> files;
};

const std::vector<Markers>& marked() {
  static const std::vector<Markers> table = {
      {"target", {"Cargo.toml", "pom.xml"}},
      {"dist", {"package.json", "setup.py", "pyproject.toml"}},
      {"Pods", {"Podfile"}},
      {"build",
       {"package.json", "build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts", "CMakeLists.txt",
        "meson.build", "setup.py", "pyproject.toml", "pubspec.yaml"}},
      {"coverage", {"package.json", "pyproject.toml", "setup.py", "Cargo.toml", "go.mod"}},
      {"out", {"package.json", "build.gradle", "build.gradle.kts", "pom.xml"}},
  };
  return table;
}

bool regular_file(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Whether the folder `name` below the opened `parent` is one a tool makes
// again by its name or the markers beside it, a link never taken for a
// marker. The marker inside it is `inside_marked`'s to say.
bool named_rebuildable(int parent, const std::string& name) {
  if (name.empty() || !utf8::valid(name)) return false;
  if (std::find(rebuildable_names.begin(), rebuildable_names.end(), name) != rebuildable_names.end()) return true;
  for (const auto& m : marked()) {
    if (m.folder != name) continue;
    for (auto file : m.files)
      if (regular_file(parent, std::string(file).c_str())) return true;
  }
  return false;
}

// A Python virtual environment under any name: the opened folder holds
// "pyvenv.cfg".
bool inside_marked(int folder) { return regular_file(folder, "pyvenv.cfg"); }

std::vector<fs::path> parts(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path)
    if (!part.empty()) out.push_back(part);
  return out;
}

bool starts_with(const std::vector<fs::path>& all, const std::vector<fs::path>& base) {
  return all.size() >= base.size() && std::equal(base.begin(), base.end(), all.begin());
}

std::string join(std::string_view prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
}

// The walk of one folder tree, depth first, names in byte order.
class Walk {
 public:
  Walk(const fs::path& root, bool keep) : root_(root), keep_(keep) {}

  Walked run() {
    if (process::Fd top = internal::open_folder(root_); top.get() >= 0) {
      load_ignores(top.get(), "");
      visit(top.get(), root_, "");
    } else {
      errors_.push_back({".", Reason::unreadable});
    }
    Walked out;
    out.found = std::move(found_);
    out.skipped = std::move(errors_);
    out.skipped.insert(out.skipped.end(), filtered_.begin(), filtered_.end());
    std::stable_sort(out.skipped.begin(), out.skipped.end(),
                     [](const Skipped& a, const Skipped& b) { return a.path < b.path; });
    out.skipped.erase(std::unique(out.skipped.begin(), out.skipped.end()), out.skipped.end());
    return out;
  }

 private:
  // The opened folder's ".gitignore", never through a link (as git
  // itself reads it); one that isn't a plain file, or is too large, is
  // unreadable.
  void load_ignores(int dir, const std::string& rel) {
    struct stat st {};
    if (::fstatat(dir, ".gitignore", &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    auto text = files::read_in(dir, ".gitignore", kMostIgnoreBytes);
    if (!text) {
      errors_.push_back({join(rel, ".gitignore"), Reason::unreadable});
      return;
    }
    rules_.add(rel, ignore::parse(*text));
  }

  // The folder opened as `at`: its entries looked at and its folders
  // opened from it, never through a link, so a link swapped in for a
  // folder mid-walk leads the walk nowhere else.
  void visit(int at, const fs::path& dir, const std::string& rel) {
    std::vector<std::string> names;
    if (!list(at, names)) {
      errors_.push_back({rel.empty() ? "." : rel, Reason::unreadable});
      return;
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      auto path = dir / name;
      auto entry_rel = join(rel, utf8::lossy(name));
      struct stat st {};
      if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        errors_.push_back({entry_rel, Reason::unreadable});
        continue;
      }
      bool is_dir = S_ISDIR(st.st_mode);
      rules_.leave_to(entry_rel);
      if (rules_.ignored(entry_rel, is_dir)) continue;
      // A repository's metadata never travels, folder or file: the
      // receiving side refuses the name.
      if (name == ".git") {
        filtered_.push_back({entry_rel, Reason::repository});
        continue;
      }
      if (is_dir) {
        if (!keep_ && named_rebuildable(at, name)) {
          filtered_.push_back({entry_rel, Reason::rebuildable});
          continue;
        }
        process::Fd inner(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() < 0) {
          errors_.push_back({entry_rel, Reason::unreadable});
          continue;
        }
        if (!keep_ && inside_marked(inner.get())) {
          filtered_.push_back({entry_rel, Reason::rebuildable});
          continue;
        }
        found_.push_back({entry_rel, path, 0, 0, Kind::dir});
        load_ignores(inner.get(), entry_rel);
        visit(inner.get(), path, entry_rel);
        continue;
      }
      if (name == ".DS_Store") continue;
      if (S_ISREG(st.st_mode))
        found_.push_back({entry_rel, path, static_cast<uint64_t>(st.st_size), archive::mtime_of(st), Kind::file});
      else if (S_ISLNK(st.st_mode))
        found_.push_back({entry_rel, path, 0, 0, Kind::link});
    }
  }

  static bool list(int at, std::vector<std::string>& names) {
    const int own = ::dup(at);
    if (own < 0) return false;
    DIR* d = ::fdopendir(own);
    if (d == nullptr) return ::close(own), false;
    errno = 0;
    while (auto* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
      errno = 0;
    }
    bool ok = errno == 0;
    ::closedir(d);
    return ok;
  }

  const fs::path& root_;
  bool keep_;
  ignore::Stack rules_;
  std::vector<Found> found_;
  std::vector<Skipped> errors_, filtered_;
};

}  // namespace

Walked walk(const fs::path& root, bool keep_rebuildable) { return Walk(root, keep_rebuildable).run(); }

bool rebuildable(const fs::path& folder) {
  const process::Fd parent = internal::open_folder(folder.parent_path().empty() ? "." : folder.parent_path());
  if (named_rebuildable(parent.get(), folder.filename().native())) return true;
  const process::Fd inner(
      ::openat(parent.get(), folder.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return inner.get() >= 0 && inside_marked(inner.get());
}

std::pair<std::vector<std::string>, std::vector<Skipped>> untracked(const fs::path& root,
                                                                    const std::vector<std::string>& paths,
                                                                    bool keep_rebuildable) {
  std::vector<std::string> stay;
  std::vector<Skipped> skipped;
  std::map<std::string, bool, std::less<>> answers;
  for (const auto& path : paths) {
    if (path.ends_with('/')) {
      skipped.push_back({path.substr(0, path.size() - 1), Reason::repository});
      continue;
    }
    auto slash = path.rfind('/');
    if (std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1) == ".DS_Store") {
      skipped.push_back({path, Reason::ds_store});
      continue;
    }
    bool dropped = false;
    if (!keep_rebuildable) {
      for (auto at = path.find('/'); at != std::string::npos && !dropped; at = path.find('/', at + 1)) {
        auto prefix = path.substr(0, at);
        auto known = answers.find(prefix);
        if (known == answers.end()) known = answers.emplace(prefix, rebuildable(root / prefix)).first;
        if (!known->second) continue;
        Skipped entry{prefix, Reason::rebuildable};
        if (std::find(skipped.begin(), skipped.end(), entry) == skipped.end()) skipped.push_back(entry);
        dropped = true;
      }
    }
    if (!dropped) stay.push_back(path);
  }
  std::stable_sort(skipped.begin(), skipped.end(), [](const Skipped& a, const Skipped& b) { return a.path < b.path; });
  return {std::move(stay), std::move(skipped)};
}

namespace {

// As many links as the system follows in one path before it gives up.
constexpr int kMostLinks = 40;

fs::path joined(const std::vector<fs::path>& at) {
  fs::path out;
  for (const auto& part : at) out /= part;
  return out;
}

// Walks `target` from the folder `at` as the system would: ".." goes up
// from where a link led, not from the link's name, and each link met on
// the way, the last part's too, is read and walked in its turn. A part
// that isn't there is taken as written. False after too many links.
bool resolve(std::vector<fs::path>& at, const fs::path& target, int& links) {
  for (const auto& part : target) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!at.empty() && at.back() != "/") at.pop_back();
      continue;
    }
    if (part == "/") {
      at = {part};
      continue;
    }
    at.push_back(part);
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(joined(at), ec))) continue;
    const fs::path inner = fs::read_symlink(joined(at), ec);
    if (ec) continue;
    if (++links > kMostLinks) return false;
    at.pop_back();
    if (!resolve(at, inner, links)) return false;
  }
  return true;
}

}  // namespace

bool link_inside(const fs::path& root, const fs::path& link, const fs::path& target) {
  std::vector<fs::path> at;
  if (!target.is_absolute()) at = parts(link.parent_path().empty() ? root : link.parent_path());
  int links = 0;
  if (!resolve(at, target, links)) return false;
  auto base = parts(root);
  return starts_with(at, base) && at.size() > base.size();
}

std::string relative(const fs::path& root, const fs::path& path) {
  auto all = parts(path);
  auto base = parts(root);
  size_t from = starts_with(all, base) ? base.size() : 0;
  std::string out;
  for (size_t i = from; i < all.size(); ++i) {
    if (!out.empty() && out != "/") out += '/';
    out += text_of(all[i]);
  }
  return out.empty() ? "." : out;
}

}  // namespace transfer::skip
