/*
 * Finds what differs between a folder and the records made when it was unpacked, and writes that
 * difference as an archive: the manifest, the new or changed files below "files/", then the list
 * of deleted paths if there are any.
 */
#include <set>

#include "transfer/pack/pack.h"

namespace transfer::pack {

Result<Changed> changed_since(const fs::path& folder, const std::vector<unpack::FileRecord>& recorded,
                              bool keep_rebuildable) {
  auto index = unpack::by_path(recorded);
  auto walked = skip::walk(folder, keep_rebuildable);
  Changed out;
  out.skipped = std::move(walked.skipped);
  std::set<std::string> seen;
  for (const auto& found : walked.found) {
    if (found.kind != skip::Kind::file) continue;
    // The walk read each regular file's metadata, without following a link.
    seen.insert(found.rel);
    auto size = found.size;
    auto known = index.find(found.rel);
    // Cheapest test first: another size means changed, the same size and time means unchanged, and
    // only the same size with another time costs a digest. A file merely touched is thus left out.
    if (known != index.end() && known->second.size == size) {
      if (known->second.mtime == found.mtime) continue;
      auto digest = unpack::sha256_of(found.path);
      if (!digest) return std::unexpected(digest.error());
      if (*digest == known->second.sha256) continue;
    }
    out.files.push_back({found.rel, found.path, std::nullopt, size, skip::Kind::file, folder, found.rel});
    out.bytes += size;
  }
  // A recorded path counts as deleted when the walk found no regular file there.
  for (const auto& [path, record] : index)
    if (!seen.contains(path)) out.deleted.push_back(path);
  return out;
}

archive::Written<void> write_changed(archive::Writer& writer, const archive::Manifest& manifest, const Changed& changed,
                                     Reporter& reporter) {
  if (auto m = writer.manifest(manifest); !m) return m;
  // Shared by the whole loop, so files from one folder open it once.
  Folders folders;
  for (const auto& file : changed.files)
    if (auto f = write_item(writer, "files/" + file.name, file, folders, reporter); !f) return f;
  if (changed.deleted.empty()) return {};
  std::string deleted;
  for (const auto& path : changed.deleted) deleted += path + "\n";
  return writer.bytes("deleted.txt", deleted);
}

}  // namespace transfer::pack
