/*
 * Packs a project's work into a capped archive in a scratch folder, either as a git bundle or as
 * the changed files of a plain folder. pack_back picks the kind, fills in the shared part of the
 * manifest and starts the writer; pack_git or pack_folder then completes the manifest, writes it
 * and adds the content. The manifest is the archive's first entry and carries counts and sizes, so
 * those must be settled before anything is written. sent_commit, free_branch and changes_between
 * are the git helpers that the taking side uses as well.
 */
#include <sys/stat.h>

#include "transfer/back/back.h"
#include "transfer/git/git.h"

namespace transfer::back {

namespace {

// The bring-back archive's cap: 1 GiB of archive.
constexpr uint64_t cap = uint64_t{1} << 30;

// Dereferencing is allowed because full() is true exactly when refused is empty.
Refused stopped(const archive::Stopped& stop) { return stop.full() ? Refused::too_big(cap, {}) : *stop.refused; }

uint64_t size_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

Done pack_git(const fs::path& folder, std::string_view project, const std::optional<unpack::ProjectRecord>& record,
              const BackOptions& options, archive::Manifest& manifest, pack::Started& started,
              std::optional<std::string>& packed_branch, std::vector<skip::Skipped>& skipped, Reporter& reporter) {
  auto repo = git::Repo::find(folder);
  if (!repo) return std::unexpected(Refused::of(Refused::Code::not_a_repo));
  auto branch = repo->branch();
  // A task branch already checked out is kept, so packing twice goes on with the same branch. On
  // another branch, or with none, a new one starts at the current commit and the uncommitted work
  // comes along.
  if (!branch || !branch->starts_with("vorn/cloud-")) {
    branch = free_branch(slug(options.title ? *options.title : std::string(project), 40, "task"), folder);
    if (auto done = git::run(git::with(git::git(folder), {"checkout", "-q", "-b", *branch})); !done)
      return std::unexpected(done.error());
  }
  auto untracked = git::paths(git::with(git::git(folder), {"ls-files", "-z", "--others", "--exclude-standard"}));
  if (!untracked) return std::unexpected(untracked.error());
  // The skipped paths are settled before staging, since add_all needs them to leave those files
  // out of the commit.
  skipped = skip::untracked(folder, *untracked, options.keep_rebuildable).second;
  if (auto added = git::add_all(git::git(folder), skipped, started.scratch.path()); !added) return added;
  // diff --quiet succeeds only when nothing is staged, so this avoids an empty commit, which git
  // would refuse. --no-verify and --no-gpg-sign keep the project's hooks and signing settings from
  // stopping the commit.
  if (!git::ok(git::with(git::git(folder), {"diff", "--cached", "--quiet"})))
    if (auto done = git::run(git::with(git::git_as_vorn(folder), {"commit", "-q", "--no-verify", "--no-gpg-sign", "-m",
                                                                  "Vorn Cloud: work in progress"}));
        !done)
      return std::unexpected(done.error());

  std::optional<std::string> base;
  // A recorded commit counts only if the repository still has it; otherwise the branch's history
  // is searched for the marked one.
  if (record && record->sent_commit && git::has_commit(folder, *record->sent_commit))
    base = record->sent_commit;
  else
    base = sent_commit(folder, *branch);
  // The bundle leaves out the base's parent, not the base, so the sent commit itself travels. With
  // history A, B (sent), C, it holds B and C, and the receiver needs to have A. A base without a
  // parent, or no base, puts the branch's whole history in.
  auto parent = base ? git::commit(folder, *base + "^") : std::nullopt;
  auto bundle = started.scratch / "repo.bundle";
  auto create = git::with(git::git(folder), {"bundle", "create", "-q", bundle.native(), "refs/heads/" + *branch});
  if (!options.full_history && parent) create.args.push_back("^" + *parent);
  if (auto done = git::run(create); !done) return std::unexpected(done.error());

  // Counts the files that differ between base and branch tip. Without a base the comparison is
  // with the empty tree, so each file on the branch counts.
  auto changed = git::paths(git::with(git::git(folder), {"diff", "--name-only", "-z", "--no-renames",
                                                         base ? *base : std::string(empty_tree), *branch}));
  if (!changed) return std::unexpected(changed.error());
  manifest.sent = base;
  manifest.files = changed->size();
  manifest.bytes = size_of(bundle);
  manifest.branch = *branch;
  // .DS_Store files are left out of the manifest's list but stay in skipped, which goes to the
  // caller.
  for (const auto& s : skipped)
    if (s.reason != skip::Reason::ds_store) manifest.skipped.push_back(s.path);
  reporter.set_total(manifest.bytes);
  packed_branch = branch;
  auto& writer = *started.writer;
  if (auto m = writer.manifest(manifest); !m) return std::unexpected(stopped(m.error()));
  if (auto b = writer.file("repo.bundle", bundle, reporter); !b) return std::unexpected(stopped(b.error()));
  return {};
}

Done pack_folder(const fs::path& folder, const std::optional<unpack::ProjectRecord>& record, const BackOptions& options,
                 archive::Manifest& manifest, pack::Started& started, std::vector<skip::Skipped>& skipped,
                 Reporter& reporter) {
  // Without a record there is an empty list of received files to compare with.
  auto changed =
      pack::changed_since(folder, record ? record->files : std::vector<unpack::FileRecord>{}, options.keep_rebuildable);
  if (!changed) return std::unexpected(changed.error());
  manifest.files = changed->files.size();
  manifest.bytes = changed->bytes;
  for (const auto& s : changed->skipped) manifest.skipped.push_back(s.path);
  skipped = changed->skipped;
  reporter.set_total(manifest.bytes);
  if (auto w = pack::write_changed(*started.writer, manifest, *changed, reporter); !w)
    return std::unexpected(stopped(w.error()));
  return {};
}

}  // namespace

Result<pack::Packed> pack_back(const unpack::Machine& machine, std::string_view project, const BackOptions& options,
                               Reporter& reporter) {
  // The total starts at 0 because the size is unknown until the bundle or the list of changes
  // exists; both packers set it before adding content.
  if (auto began = reporter.begin(Phase::packing, 0); !began) return std::unexpected(began.error());
  auto folder = machine.workspace / std::string(project);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(Refused::of(Refused::Code::no_such_project));
  auto record = machine.record(project);
  // The record decides the kind when there is one, even if the folder has since become a
  // repository or stopped being one.
  auto kind = record ? record->kind : git::Repo::find(folder) ? archive::Kind::git : archive::Kind::folder;

  archive::Manifest manifest{.v = 1, .kind = kind, .project = std::string(project), .made_at = now()};
  if (record) {
    manifest.origin = record->origin;
    manifest.base = record->base;
    manifest.subdir = record->subdir;
    // For git, pack_git sets this field itself, to the base it really used.
    if (kind == archive::Kind::folder) manifest.sent = record->sent_commit;
  }
  manifest.task = archive::TaskRef{options.id, options.title, options.agent};
  manifest.recap = options.recap;

  auto scratch = Scratch::within(machine.data / "incoming", "back");
  if (!scratch) return std::unexpected(scratch.error());
  auto started = pack::start_in(std::move(*scratch), cap);
  if (!started) return std::unexpected(started.error());
  std::optional<std::string> branch;
  std::vector<skip::Skipped> skipped;
  auto packed = kind == archive::Kind::git
                    ? pack_git(folder, project, record, options, manifest, *started, branch, skipped, reporter)
                    : pack_folder(folder, record, options, manifest, *started, skipped, reporter);
  if (!packed) return std::unexpected(packed.error());
  auto size = started->writer->finish();
  if (!size) return std::unexpected(stopped(size.error()));
  // Destroying the writer closes the archive file before its path is handed on. It must follow
  // finish, which writes the end of the stream and gives the size.
  started->writer.reset();
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());
  return pack::Packed{std::move(started->scratch),
                      std::move(started->archive),
                      std::move(manifest),
                      std::move(skipped),
                      folder,
                      *size,
                      std::move(branch)};
}

// The pattern has to match a whole line of the commit message, so a mention inside a sentence
// doesn't count. Both a failed git call and no match give none.
std::optional<std::string> sent_commit(const fs::path& folder, std::string_view revision) {
  auto found = git::line(git::with(git::git(folder), {"log", "--first-parent", "--format=%H", "-n1",
                                                      "--grep=^Vorn-Cloud: sent$", "--end-of-options", revision}));
  if (!found || found->empty()) return std::nullopt;
  return *found;
}

// Tries "vorn/cloud-x", then "vorn/cloud-x-2", "vorn/cloud-x-3" and so on. The name is only looked
// up, not reserved; the caller creates the branch.
std::string free_branch(std::string_view part, const fs::path& folder) {
  auto stem = "vorn/cloud-" + std::string(part);
  auto name = stem;
  for (int n = 2; git::has_ref(folder, "refs/heads/" + name); ++n) name = stem + "-" + std::to_string(n);
  return name;
}

Result<std::vector<Change>> changes_between(const fs::path& folder, std::string_view from, std::string_view to) {
  auto out =
      git::paths(git::with(git::git(folder), {"diff-tree", "-r", "-z", "--no-renames", "--name-status", from, to}));
  if (!out) return std::unexpected(out.error());
  std::vector<Change> changes;
  // With -z the output alternates status and path, as in "A", "a.txt", "M", "b.txt", hence the
  // steps of two. --no-renames is essential: a rename would bring two paths and shift every pair
  // after it. A status other than A or D, a type change included, counts as edited.
  for (size_t i = 0; i + 1 < out->size(); i += 2) {
    const auto& status = (*out)[i];
    auto kind = status.starts_with("A")   ? ChangeKind::added
                : status.starts_with("D") ? ChangeKind::deleted
                                          : ChangeKind::edited;
    changes.push_back({(*out)[i + 1], kind});
  }
  return changes;
}

}  // namespace transfer::back
