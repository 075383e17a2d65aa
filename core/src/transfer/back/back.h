// Bringing a task's work back. On the cloud machine `pack_back` packs what
// the agent did: for git, a bundle of the task's "vorn/cloud-" branch from
// the commit the Mac last sent (uncommitted work committed first); for a
// folder, the files that differ from what was received and the list of
// those deleted. On the Mac `take_back` takes it without touching the
// person's files: a new "vorn/cloud-" branch that nothing checks out, or a
// new dated folder inside the project. Runs on the caller's thread.
//
//   auto packed = back::pack_back(machine, "site", {.title = "Fix the menu"}, reporter);     // cloud
//   auto collected = back::take_back(archive, "/Users/me/site", back::CollectOptions::defaults(), reporter);  // Mac
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/tree/tree.h"
#include "transfer/pack/pack.h"
#include "transfer/transfer.h"
#include "transfer/unpack/unpack.h"

namespace transfer::back {

// Git's empty tree: the base when nothing better is known.
inline constexpr std::string_view empty_tree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

struct BackOptions {
  std::optional<std::string> id;
  std::optional<std::string> title;
  std::optional<std::string> agent;
  std::optional<std::string> recap;
  bool full_history = false;
  bool keep_rebuildable = false;
};

using snapshot::tree::Change;
using snapshot::tree::ChangeKind;

struct CollectOptions {
  std::string label = "From Vorn Cloud";
  std::string day;  // year-month-day, local
  // The default label with today's local day.
  static CollectOptions defaults();
};

struct Collected {
  archive::Kind kind = archive::Kind::folder;
  std::optional<std::string> branch;
  std::optional<std::string> folder;
  uint64_t files = 0;
  std::string summary;
  std::vector<Change> changes;
  std::vector<std::string> deleted;
  std::vector<std::string> skipped;
};
nlohmann::ordered_json to_json(const Collected& collected);

Result<pack::Packed> pack_back(const unpack::Machine& machine, std::string_view project, const BackOptions& options,
                               Reporter& reporter);
// The newest commit on the revision's first-parent line carrying sent work.
std::optional<std::string> sent_commit(const fs::path& folder, std::string_view revision);
// "vorn/cloud-" and the name part, made free with "-2", "-3"...
std::string free_branch(std::string_view part, const fs::path& folder);
Result<std::vector<Change>> changes_between(const fs::path& folder, std::string_view from, std::string_view to);
std::string continue_summary(std::string_view request, std::string_view last_message, const fs::path& folder);

Result<Collected> take_back(const fs::path& archive, const fs::path& folder, const CollectOptions& options,
                            Reporter& reporter);
Result<Collected> take_branch(const fs::path& archive, const fs::path& folder, const archive::Manifest& manifest,
                              Reporter& reporter);
Result<Collected> take_folder(const fs::path& archive, const fs::path& folder, const CollectOptions& options,
                              const archive::Manifest& manifest, Reporter& reporter);
Result<std::string> create_branch(const fs::path& folder, std::string_view label, std::string_view commit);
// Gives a received task its own "vorn/cloud-" branch, checked out.
Result<std::string> task_branch(const fs::path& workspace, std::string_view project, std::string_view title);

}  // namespace transfer::back

namespace transfer {

// Creates the first free folder of `name`, variant(name, 2), ... 9999.
Result<fs::path> claim_folder(const fs::path& parent, const std::string& name,
                              const std::function<std::string(const std::string&, int)>& variant);

}  // namespace transfer
