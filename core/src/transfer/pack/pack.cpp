/*
 * Turns the chosen paths into a compressed archive in a scratch folder. `pack` picks the way: a
 * single folder goes to `pack_git` or `pack_folder`, anything else becomes loose items.
 * `pack_folder` and the loose items meet in `pack_items`, which opens the archive with `start`,
 * writes the manifest and then the items, and closes it with `finish`. The scratch folder passes
 * from `Started` to `Packed`, so the archive lives as long as the result does.
 */
#include "transfer/pack/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "transfer/internal/below.h"
#include "transfer/seal/seal.h"

namespace transfer::pack {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Loose items named after their last component, made unique: "notes.txt",
// "notes.txt 2", "notes.txt 3"...
std::string free_name(const fs::path& path, std::set<std::string>& taken) {
  auto base = path.filename().empty() ? std::string("file") : text_of(path.filename());
  auto name = base;
  for (int n = 2; taken.contains(name); ++n) name = base + " " + std::to_string(n);
  taken.insert(name);
  return name;
}

// Looks at the path itself, so a link is seen as a link and not as what it points to.
Result<struct stat> metadata(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(Refused::io(path, last_error()));
  return st;
}

}  // namespace

Result<Started> start(uint64_t max_sealed) {
  auto scratch = Scratch::temporary("send");
  if (!scratch) return std::unexpected(scratch.error());
  // The limit is given for the sealed file, but the writer counts archive bytes, so it's converted
  // first.
  return start_in(std::move(*scratch), seal::largest_plain(max_sealed));
}

Result<Started> start_in(Scratch scratch, uint64_t cap) {
  // The path must be taken before `scratch` is moved into the result below.
  auto archive = scratch / "archive.tar.gz";
  // Mode 0600 keeps the still unsealed archive readable by its owner alone.
  int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(Refused::io(archive, last_error()));
  // On success the stream takes over the descriptor; on failure it's still ours to close.
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    return std::unexpected(Refused::io(archive, last_error()));
  }
  auto writer = std::make_unique<archive::Writer>(file, cap, archive);
  return Started{std::move(scratch), std::move(archive), std::move(writer)};
}

Result<Packed> finish(Started started, archive::Manifest manifest, std::vector<skip::Skipped> skipped, fs::path root,
                      const Files& files, Reporter& reporter) {
  // This is the archive's final size, from which the flows work out the sealed length they
  // announce. The cap can still be hit here, which is why the file sizes are passed in for the
  // refusal.
  auto size = started.writer->finish();
  if (!size) return std::unexpected(refused(size.error(), files));
  started.writer.reset();
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());
  return Packed{std::move(started.scratch),
                std::move(started.archive),
                std::move(manifest),
                std::move(skipped),
                std::move(root),
                *size,
                std::nullopt};
}

Result<Packed> pack(const std::vector<fs::path>& paths, const PackOptions& options, Reporter& reporter) {
  if (auto began = reporter.begin(Phase::packing, 0); !began) return std::unexpected(began.error());
  if (paths.empty()) return std::unexpected(Refused::no_such_folder(""));
  // All paths are checked before any work starts, so one missing item refuses the whole call. A
  // link whose target is gone still passes.
  for (const auto& path : paths) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(Refused::no_such_folder(text_of(path)));
  }
  std::error_code ec;
  // This test follows links, so a single link to a folder is packed as that folder, while a link
  // among several paths is reported as skipped.
  if (paths.size() == 1 && fs::is_directory(paths[0], ec)) {
    if (auto repo = git::Repo::find(paths[0])) return pack_git(paths[0], *repo, options, reporter);
    return pack_folder(paths[0], options, reporter);
  }
  std::vector<Item> items;
  std::vector<skip::Skipped> skipped;
  std::set<std::string> taken;
  for (const auto& path : paths) {
    // Names are made unique across the whole call: "/a/notes.txt" and "/b/notes.txt" arrive as
    // "files/notes.txt" and "files/notes.txt 2".
    auto name = free_name(path, taken);
    auto st = metadata(path);
    if (!st) return std::unexpected(st.error());
    if (S_ISDIR(st->st_mode)) {
      // The folder gets an entry of its own ahead of its contents, so an empty one arrives too.
      items.push_back({name, path, std::nullopt, 0, skip::Kind::dir});
      auto inside = folder_items(path, name, options.keep_rebuildable, skipped);
      if (!inside) return std::unexpected(inside.error());
      items.insert(items.end(), inside->begin(), inside->end());
    } else if (S_ISREG(st->st_mode)) {
      items.push_back({name, path, std::nullopt, static_cast<uint64_t>(st->st_size), skip::Kind::file,
                       path.parent_path(), path.filename().string()});
    } else if (S_ISLNK(st->st_mode)) {
      skipped.push_back({name, skip::Reason::link});
    }
  }
  // Loose items have no folder of their own: the origin is the first path's parent, and no mode is
  // recorded.
  return pack_items(paths[0].parent_path(), loose_name(options), items, std::move(skipped), options, reporter,
                    std::nullopt);
}

std::string project_name(const std::vector<fs::path>& paths, const PackOptions& options) {
  std::error_code ec;
  if (paths.size() != 1 || !fs::is_directory(paths[0], ec)) return loose_name(options);
  // Inside a repository the name comes from its top, so for "/src/app/docs" in the repository
  // "/src/app" it's made from "app".
  auto repo = git::Repo::find(paths[0]);
  return name_of(options, repo ? repo->root : paths[0]);
}

// Adds to `skipped` without clearing it, so one list can gather several folders. With the prefix
// "docs", the file "a/b.txt" is named "docs/a/b.txt" in the archive, while its `rel` stays
// "a/b.txt" for opening it below `folder`.
Result<std::vector<Item>> folder_items(const fs::path& folder, std::string_view prefix, bool keep_rebuildable,
                                       std::vector<skip::Skipped>& skipped) {
  auto walked = skip::walk(folder, keep_rebuildable);
  auto named = [&](const std::string& rel) { return prefix.empty() ? rel : std::string(prefix) + "/" + rel; };
  for (auto& s : walked.skipped) skipped.push_back({named(s.path), s.reason});
  std::vector<Item> items;
  for (auto& found : walked.found) {
    Item item{named(found.rel), found.path, std::nullopt, found.size, found.kind, folder, found.rel};
    if (found.kind == skip::Kind::link) {
      std::error_code ec;
      auto target = fs::read_symlink(found.path, ec);
      if (ec) return std::unexpected(Refused::io(found.path, ec));
      // A link that leads out of the folder would point at nothing on the other machine, so it's
      // reported as skipped; one that stays inside travels as a link.
      if (!skip::link_inside(folder, found.path, target)) {
        skipped.push_back({item.name, skip::Reason::link});
        continue;
      }
      item.link = std::move(target);
    }
    items.push_back(std::move(item));
  }
  return items;
}

Result<Packed> pack_folder(const fs::path& folder, const PackOptions& options, Reporter& reporter) {
  std::vector<skip::Skipped> skipped;
  auto items = folder_items(folder, "", options.keep_rebuildable, skipped);
  if (!items) return std::unexpected(items.error());
  return pack_items(folder, name_of(options, folder), *items, std::move(skipped), options, reporter,
                    folder_mode(folder));
}

std::string name_of(const PackOptions& options, const fs::path& path) {
  if (options.name) return slug(*options.name, 60, "project");
  // A path that ends in a slash has an empty last component, so "/src/app/" takes "app" from its
  // parent path.
  auto last = path.filename().empty() ? path.parent_path().filename() : path.filename();
  return slug(text_of(last), 60, "project");
}

std::optional<uint32_t> folder_mode(const fs::path& folder) {
  struct stat st {};
  // A folder that can't be read here isn't a refusal; the manifest then carries no mode.
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return archive::mode_of(st);
}

std::string loose_name(const PackOptions& options) {
  return slug(options.name ? *options.name : "Files " + options.day, 60, "files");
}

archive::Origin origin(const fs::path& path, std::string_view mac_name) { return {std::string(mac_name), tilde(path)}; }

// Picks what the manifest lists as skipped: links and .DS_Store files are left out. The full list
// still reaches the caller in `Packed`.
std::vector<std::string> folders_of(const std::vector<skip::Skipped>& skipped) {
  std::vector<std::string> out;
  for (const auto& s : skipped)
    if (s.reason != skip::Reason::link && s.reason != skip::Reason::ds_store) out.push_back(s.path);
  return out;
}

Refused refused(const archive::Stopped& stopped, const Files& files) {
  // A stop that brings its own refusal passes through; one without means the archive hit its cap.
  if (stopped.refused) return *stopped.refused;
  uint64_t total = 0;
  std::map<std::string, uint64_t> per_folder;
  for (const auto& [name, size] : files) {
    total += size;
    // Sums by first path component. For "src/a" 5, "src/b" 7, "docs/c" 9 and "x" 4 the total is 25
    // and the largest are src 12 and docs 9; "x" lies in no folder and counts only in the total.
    if (auto slash = name.find('/'); slash != std::string::npos) per_folder[name.substr(0, slash)] += size;
  }
  Refused::Largest largest(per_folder.begin(), per_folder.end());
  // The map gives the folders in name order, and the stable sort keeps that order between equal
  // sizes.
  std::stable_sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (largest.size() > 3) largest.resize(3);
  return Refused::too_big(total, std::move(largest));
}

// Opens each folder once and remembers a failure as well. The descriptor stays owned by this
// object, so callers must not close it.
int Folders::open(const fs::path& folder) {
  auto [it, fresh] = opened_.try_emplace(folder);
  if (fresh)
    it->second = internal::open_folder(folder);
  else if (it->second.get() < 0)
    errno = ENOTDIR;  // it failed before
  return it->second.get();
}

archive::Written<void> write_item(archive::Writer& writer, std::string_view name, const Item& item, Folders& folders,
                                  Reporter& reporter) {
  const int folder = folders.open(item.folder);
  if (folder < 0) return std::unexpected(archive::Stopped{Refused::io(item.folder, {errno, std::system_category()})});
  return writer.file(name, folder, item.rel, item.path, item.size, reporter);
}

Result<Packed> pack_items(const fs::path& root, std::string project, const std::vector<Item>& items,
                          std::vector<skip::Skipped> skipped, const PackOptions& options, Reporter& reporter,
                          std::optional<uint32_t> mode) {
  // Kept past the totals, since `refused` needs the names and sizes to say what was too big.
  Files files;
  uint64_t bytes = 0;
  for (const auto& item : items)
    if (item.kind == skip::Kind::file) files.emplace_back(item.name, item.size), bytes += item.size;
  // `pack` began the phase with a total of 0; the real one is known only now.
  reporter.set_total(bytes);
  archive::Manifest manifest{.v = 1,
                             .kind = archive::Kind::folder,
                             .project = std::move(project),
                             .origin = origin(root, options.mac_name),
                             .made_at = now(),
                             .files = files.size(),
                             .bytes = bytes,
                             .skipped = folders_of(skipped),
                             .handoff = options.handoff,
                             .mode = mode};
  auto started = start(options.max_sealed);
  if (!started) return std::unexpected(started.error());
  auto& writer = *started->writer;
  // The manifest goes in ahead of the files, so its counts had to be complete before the first one
  // is read.
  if (auto m = writer.manifest(manifest); !m) return std::unexpected(refused(m.error(), files));
  Folders folders;
  for (const auto& item : items) {
    auto name = "files/" + item.name;
    archive::Written<void> added;
    if (item.kind == skip::Kind::file) {
      added = write_item(writer, name, item, folders, reporter);
    } else if (item.kind == skip::Kind::dir) {
      struct stat st {};
      // A folder that vanished since the walk is still written, with mode 0755 and time 0, so the
      // rest of the archive goes on.
      const bool seen = ::stat(item.path.c_str(), &st) == 0;
      added = writer.dir(name, seen ? archive::mode_of(st) : 0755, seen ? archive::mtime_of(st) : 0);
    } else {
      added = writer.link(name, item.link.value_or(fs::path()));
    }
    if (!added) return std::unexpected(refused(added.error(), files));
  }
  // `writer` refers into `started`, so it must not be used after this move.
  return finish(std::move(*started), std::move(manifest), std::move(skipped), root, files, reporter);
}

}  // namespace transfer::pack
