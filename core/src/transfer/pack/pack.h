// Packing what the person chose into one transfer archive in a scratch
// folder: one folder inside a git repository travels as a git bundle with
// a commit of its working tree; one folder outside any repository file by
// file; anything else as loose items under a made-up project name. The
// archive is capped so that its sealed file stays within `max_sealed`.
// Each file is read again through the opened folder it was found in, one
// component at a time following no link, and must still have the size it
// was listed with. Runs on the caller's thread; each pack has its own scratch folder.
//
//   auto packed = pack::pack({"/Users/me/site"}, {.mac_name = "Studio", .day = "2026-05-01",
//                                                 .max_sealed = 1 << 30}, reporter);
//   seal(packed->archive);   // then drop `packed`, which removes its scratch folder
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process/process.h"
#include "transfer/archive/manifest.h"
#include "transfer/archive/writer.h"
#include "transfer/git/git.h"
#include "transfer/skip/skip.h"
#include "transfer/transfer.h"
#include "transfer/unpack/unpack.h"

namespace transfer::pack {

struct PackOptions {
  std::string mac_name;
  std::string day;  // loose items are named "Files " and this
  std::optional<std::string> name;
  std::optional<archive::Handoff> handoff;
  uint64_t max_sealed = uint64_t{1} << 30;
  bool keep_rebuildable = false;
};

struct Item {
  std::string name;  // inside the pack, "/"-joined; the entry is "files/" + name
  fs::path path;
  std::optional<fs::path> link;
  uint64_t size = 0;
  skip::Kind kind = skip::Kind::file;
  // A file is read again through the folder it was found in, `rel` below it.
  fs::path folder;
  std::string rel;
};

struct Packed {
  Scratch scratch;
  fs::path archive;
  archive::Manifest manifest;
  std::vector<skip::Skipped> skipped;
  fs::path root;
  uint64_t size = 0;
  std::optional<std::string> branch;
};

// (name, bytes) of each packed file, for the "too_big" refusal.
using Files = std::vector<std::pair<std::string, uint64_t>>;

struct Started {
  Scratch scratch;
  fs::path archive;
  std::unique_ptr<archive::Writer> writer;
};

Result<Packed> pack(const std::vector<fs::path>& paths, const PackOptions& options, Reporter& reporter);
// The project name `pack` gives these paths, known before packing starts:
// the asked name, else the repository's or the folder's, else the loose
// items' made-up name.
std::string project_name(const std::vector<fs::path>& paths, const PackOptions& options);
// A scratch folder "send" with "archive.tar.gz" and its capped writer.
Result<Started> start(uint64_t max_sealed);
// "archive.tar.gz" in the given scratch folder, its writer capped at `cap`.
Result<Started> start_in(Scratch scratch, uint64_t cap);

// A folder against the files recorded of it: the files that differ, in
// walk order, and the recorded paths that are gone, in byte order.
struct Changed {
  std::vector<Item> files;
  std::vector<std::string> deleted;
  std::vector<skip::Skipped> skipped;
  uint64_t bytes = 0;
};
Result<Changed> changed_since(const fs::path& folder, const std::vector<unpack::FileRecord>& recorded,
                              bool keep_rebuildable);
// Writes the manifest, each changed file under "files/" and, when files
// are gone, "deleted.txt"; the writer's stop when it stops.
// The folders that items were found in, each opened once for reading the
// items again below it.
class Folders {
 public:
  // The opened folder, or -1 with errno.
  int open(const fs::path& folder);

 private:
  std::map<fs::path, process::Fd> opened_;
};
// The file item's entry, read through the folder it was found in.
archive::Written<void> write_item(archive::Writer& writer, std::string_view name, const Item& item, Folders& folders,
                                  Reporter& reporter);
archive::Written<void> write_changed(archive::Writer& writer, const archive::Manifest& manifest, const Changed& changed,
                                     Reporter& reporter);
// Ends the archive and the reporter's phase once every entry is written.
Result<Packed> finish(Started started, archive::Manifest manifest, std::vector<skip::Skipped> skipped, fs::path root,
                      const Files& files, Reporter& reporter);
Result<Packed> pack_folder(const fs::path& folder, const PackOptions& options, Reporter& reporter);
Result<Packed> pack_git(const fs::path& folder, const git::Repo& repo, const PackOptions& options, Reporter& reporter);
Result<std::vector<Item>> folder_items(const fs::path& folder, std::string_view prefix, bool keep_rebuildable,
                                       std::vector<skip::Skipped>& skipped);
// `mode`: the root folder's own permission bits when it is the project.
Result<Packed> pack_items(const fs::path& root, std::string project, const std::vector<Item>& items,
                          std::vector<skip::Skipped> skipped, const PackOptions& options, Reporter& reporter,
                          std::optional<uint32_t> mode);
std::string name_of(const PackOptions& options, const fs::path& path);
// A folder's permission bits as they travel; none when it can't be read.
std::optional<uint32_t> folder_mode(const fs::path& folder);
std::string loose_name(const PackOptions& options);
archive::Origin origin(const fs::path& path, std::string_view mac_name);
std::vector<std::string> folders_of(const std::vector<skip::Skipped>& skipped);
Refused refused(const archive::Stopped& stopped, const Files& files);

}  // namespace transfer::pack
