// What stays behind when a project is packed: folders any tool can make
// again, repositories' ".git", Finder litter, links that lead out, and
// entries that can't be read. The walk honours ".gitignore" files from the
// walked root down (ignored entries are left out silently); everything
// else left out is recorded as a `Skipped`. Runs on the caller's thread.
//
//   auto walked = skip::walk(folder, /*keep_rebuildable=*/false);
//   for (auto& f : walked.found) add(f.rel, f.path);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "transfer/archive/reader.h"
#include "transfer/transfer.h"

namespace transfer::skip {

enum class Reason { rebuildable, repository, link, ds_store, unreadable };

struct Skipped {
  std::string path;  // relative, "/"-joined
  Reason reason = Reason::rebuildable;
  bool operator==(const Skipped&) const = default;
};

using Kind = archive::EntryKind;

struct Found {
  std::string rel;
  fs::path path;
  uint64_t size = 0;   // regular files only
  uint64_t mtime = 0;  // regular files only: whole seconds, 0 before 1970
  Kind kind = Kind::file;
};

struct Walked {
  std::vector<Found> found;      // walk order: names in byte order, a folder before its contents
  std::vector<Skipped> skipped;  // sorted by path, no repeats
};

Walked walk(const fs::path& root, bool keep_rebuildable);
bool rebuildable(const fs::path& folder);
// Git's untracked paths that stay, in input order, and those left out.
std::pair<std::vector<std::string>, std::vector<Skipped>> untracked(const fs::path& root,
                                                                    const std::vector<std::string>& paths,
                                                                    bool keep_rebuildable);
// Whether `target`, stored in the link at `link`, resolves inside `root`
// (and not to the root itself): walked part by part as the system would,
// through the links on disk it meets; parts not on disk are taken as
// written.
bool link_inside(const fs::path& root, const fs::path& link, const fs::path& target);
// `path` relative to `root` as "/"-joined text; "." for the root itself.
std::string relative(const fs::path& root, const fs::path& path);

}  // namespace transfer::skip
