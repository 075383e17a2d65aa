// The receiving side: the received-project records of a machine, writing
// archive entries into a folder (`Extract`), and unpacking a received
// archive into a project folder of the workspace. A project is assembled
// in a scratch folder and shows up under its name through one rename; its
// record is written after the folder.
//
// Every write of an entry goes through the opened folder one component at
// a time and follows no link, the folder itself included, so an archive
// (or a link planted in the folder or put in its place) can't make us
// write outside it; a ".git" component is refused in
// any case. Runs on the caller's thread; no lock of ours.
//
//   transfer::unpack::Machine machine{workspace, data};
//   auto unpacked = transfer::unpack::unpack(archive, id, std::nullopt, machine, busy, reporter);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/decode.h"
#include "transfer/archive/archive.h"
#include "transfer/transfer.h"

namespace transfer::unpack {

struct FileRecord {
  std::string path;  // relative, "/"-joined
  uint64_t size = 0;
  uint64_t mtime = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
  bool operator==(const FileRecord&) const = default;
};

struct ProjectRecord {
  uint32_t v = 1;
  std::string name;
  archive::Kind kind = archive::Kind::folder;
  std::optional<archive::Origin> origin;
  std::optional<archive::Base> base;
  archive::SentRef sent;
  uint64_t received_at = 0;
  std::optional<std::string> sent_commit;
  std::optional<std::string> sent_branch;
  std::optional<std::string> subdir;
  std::vector<std::string> skipped;
  std::vector<FileRecord> files;
  uint64_t changes_n = 0;
  bool operator==(const ProjectRecord&) const = default;
};

inline auto json_record(const FileRecord*) {
  return json::record("FileRecord", json::required("path", &FileRecord::path),
                      json::required("size", &FileRecord::size), json::required("mtime", &FileRecord::mtime),
                      json::required("sha256", &FileRecord::sha256));
}
inline auto json_record(const ProjectRecord*) {
  return json::record(
      "ProjectRecord", json::required("v", &ProjectRecord::v), json::required("name", &ProjectRecord::name),
      json::required("kind", &ProjectRecord::kind), json::field("origin", &ProjectRecord::origin),
      json::field("base", &ProjectRecord::base), json::required("sent", &ProjectRecord::sent),
      json::required("received_at", &ProjectRecord::received_at),
      json::field("sent_commit", &ProjectRecord::sent_commit), json::field("sent_branch", &ProjectRecord::sent_branch),
      json::field("subdir", &ProjectRecord::subdir), json::field("skipped", &ProjectRecord::skipped),
      json::field("files", &ProjectRecord::files), json::field("changes_n", &ProjectRecord::changes_n));
}

nlohmann::ordered_json to_json(const FileRecord& file);
nlohmann::ordered_json to_json(const ProjectRecord& record);
// The written form: pretty-printed, no line feed after the last brace.
std::string written(const ProjectRecord& record);
// The read form; none when the text isn't a record.
std::optional<ProjectRecord> parse_record(std::string_view text);

// The receiving machine's two folders.
struct Machine {
  fs::path workspace;  // the project folders
  fs::path data;       // "projects/<name>.json" are the records

  fs::path record_path(std::string_view name) const;
  // None when missing, unreadable or not a record.
  std::optional<ProjectRecord> record(std::string_view name) const;
  // Replaces the record of its name in one step.
  Done save_record(const ProjectRecord& record) const;
};

// The file's SHA-256 in 64 lower-case hexadecimal digits.
Result<std::string> sha256_of(const fs::path& path);
std::map<std::string, FileRecord> by_path(const std::vector<FileRecord>& files);

// Where and how entries are written.
struct Extract {
  fs::path root;
  bool links = true;  // false: link entries are passed over

  // Writes one entry under `name` (relative to `root`): a file gives its
  // record; a folder or a link (made or passed over) gives none.
  Result<std::optional<FileRecord>> write(std::string_view name, archive::Entry& entry);
  // Removes the regular file at `name`, reached without following a link;
  // false when there is none (a folder, a link, nothing).
  Result<bool> remove_file(std::string_view name) const;
  // Removes each link made that now leads outside `root`: a link made
  // later can lead an earlier one's target out through it.
  void drop_links_outside();

  std::vector<std::string> made_links;  // every link written, by its cleaned name
};

// Appends the lines of a "deleted.txt" entry that aren't empty (a carriage
// return before the line feed dropped); refusals name `named`.
Done read_deleted(archive::Entry& entry, const std::string& named, std::vector<std::string>& into);

struct Unpacked {
  std::string name;
  fs::path path;
  archive::Manifest manifest;
  std::optional<std::string> sent_branch;
  archive::Kind kind = archive::Kind::folder;
  bool replaced = false;
};

// Whether an agent works in the project folder of that name now.
using Busy = std::function<bool(std::string_view name)>;

Result<Unpacked> unpack(const fs::path& archive, std::string_view transfer_id,
                        const std::optional<std::string>& asked_name, const Machine& machine, const Busy& busy,
                        Reporter& reporter);
// A git project's bundle made into a repository in `project`, checked out
// on a fresh "vorn/sent-" branch; the branch's name.
Result<std::string> unpack_git(const fs::path& archive, std::string_view transfer_id, const archive::Manifest& manifest,
                               const fs::path& incoming, const fs::path& project, Reporter& reporter);
// Copies the archive's one "repo.bundle" out into `bundle`, passing over
// every other entry; each entry's size goes to `reporter` when one is
// given. A second bundle, or one larger than `bundle_bytes` where the
// manifest declares the bundle's size, is refused.
Result<archive::Manifest> copy_bundle(const fs::path& archive, const fs::path& bundle,
                                      std::optional<uint64_t> bundle_bytes, Reporter* reporter);

}  // namespace transfer::unpack
