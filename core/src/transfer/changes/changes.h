// Change sets: keeping the cloud machine's copy of a marked task's project
// current without sending it whole again. On the Mac, a `SendBase` taken
// when the task is marked is what every change set is packed against; a
// change set is a transfer archive whose manifest carries `changes` and
// which holds only what differs (files and "deleted.txt", or a git bundle
// of a commit of the working tree). It is sealed and stored as an object
// of the transfer service. On the cloud machine `apply` brings the copy
// up to date once per change-set number, keeping the copy's own work aside
// (a folder copy changed on the cloud is refused instead).
// Runs on the caller's thread; nothing of the project's own repository is
// written while packing.
//
//   auto base = changes::SendBase::now(folder);                                     // when marked
//   auto packed = changes::pack_changes(folder, *base, changes::ChangeOptions::make(slot, n, name, mac), r);
//   auto id = changes::upload_object(service, keys, slot, "changes", packed->archive, r);
//   auto applied = changes::apply(machine, project, opened_archive, tag, r);       // cloud
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transfer/pack/pack.h"
#include "transfer/seal/seal.h"
#include "transfer/service/service.h"
#include "transfer/unpack/unpack.h"

namespace transfer::changes {

struct SendBase {
  archive::Kind kind = archive::Kind::folder;
  std::optional<std::string> commit;
  std::vector<unpack::FileRecord> files;

  static Result<SendBase> now(const fs::path& folder);
  bool operator==(const SendBase&) const = default;
};
nlohmann::ordered_json to_json(const SendBase& base);
// "kind" required; "commit" and "files" may be missing or null.
std::optional<SendBase> parse_base(std::string_view text);

struct ChangeOptions {
  std::string slot;
  std::string project;
  std::string mac_name;
  uint64_t n = 0;
  uint64_t max_sealed = uint64_t{1} << 30;

  static ChangeOptions make(std::string slot, uint64_t n, std::string project, std::string mac_name);
};

Result<std::string> fingerprint(const fs::path& folder);
Result<std::vector<unpack::FileRecord>> folder_files(const fs::path& folder);
Result<std::pair<std::vector<std::string>, std::vector<skip::Skipped>>> untracked_skips(const fs::path& root);
Result<pack::Packed> pack_changes(const fs::path& folder, const SendBase& base, const ChangeOptions& options,
                                  Reporter& reporter);
archive::Manifest manifest(archive::Kind kind, const fs::path& folder, const ChangeOptions& options,
                           const SendBase& base);
// Seals the archive for a new object of the slot and stores it; the
// object's identifier.
Result<std::string> upload_object(service::Service& service, const seal::Keys& keys, std::string_view slot,
                                  std::string_view kind, const fs::path& archive, Reporter& reporter);

struct Applied {
  std::optional<std::string> branch;
  std::optional<std::string> kept;
  uint64_t n = 0;
};

// Downloads and opens an object into `folder`; the opened archive's path.
Result<fs::path> open_object(service::Service& service, const seal::Keys& keys, const service::Slots& slots,
                             const fs::path& folder, Reporter& reporter);
Result<Applied> apply(const unpack::Machine& machine, std::string_view project, const fs::path& archive,
                      std::string_view tag, Reporter& reporter);
Result<Applied> apply_folder(const fs::path& folder, const fs::path& archive, const archive::Manifest& manifest,
                             unpack::ProjectRecord& record, Reporter& reporter);
Result<Applied> apply_git(const fs::path& folder, const fs::path& archive, const archive::Manifest& manifest,
                          std::string_view tag, unpack::ProjectRecord& record);
Result<bool> folder_unchanged(const fs::path& folder, const unpack::ProjectRecord& record);
// The name itself, else the name with "-2", "-3"... that no branch uses.
std::string free(const fs::path& folder, std::string_view name);
// A folder project's record takes the folder's present files.
Done rebase_folder(const unpack::Machine& machine, std::string_view project);

}  // namespace transfer::changes
