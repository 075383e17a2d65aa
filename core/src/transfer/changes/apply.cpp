/*
 * Brings a project's copy up to date from a change-set archive, and fetches and opens such
 * archives from the service. apply reads the manifest and the project's record, then hands over to
 * apply_folder or apply_git according to the manifest's kind. Both change the record only in
 * memory; apply stamps it with the change-set number and saves it once the work has succeeded. A
 * folder copy must still match its record before anything is written, while a git copy has its own
 * work set aside on a branch and then moves to a fresh one.
 */
#include "base/utf8/utf8.h"
#include "transfer/changes/changes.h"
#include "transfer/git/git.h"

namespace transfer::changes {

namespace {

Refused said(const fs::path& archive, std::string_view why) {
  return Refused::io_failed(text_of(archive), std::string(why));
}

// Commits whatever the copy holds of its own (untracked files included),
// skipping what packing would.
Done keep_uncommitted(const fs::path& folder, const fs::path& scratch) {
  // The same skip rules as in packing pick what stays out of the commit. Skipped files remain
  // untracked in the folder, and the later hard reset doesn't delete untracked files.
  auto untracked = git::paths(git::with(git::git(folder), {"ls-files", "-z", "--others", "--exclude-standard"}));
  if (!untracked) return std::unexpected(untracked.error());
  auto skipped = skip::untracked(folder, *untracked, false).second;
  if (auto added = git::add_all(git::git(folder), skipped, scratch); !added) return added;
  // Only when something is staged: with everything skipped there is
  // nothing to commit, and that is no failure.
  if (git::ok(git::with(git::git(folder), {"diff", "--cached", "--quiet"}))) return {};
  // The commit runs unattended, so hooks and signing are turned off: either could stop it or wait
  // for an answer.
  auto done = git::run(git::with(git::git_as_vorn(folder), {"commit", "-q", "--no-verify", "--no-gpg-sign", "-m",
                                                            "Vorn Cloud: work kept before a move"}));
  if (!done) return std::unexpected(done.error());
  return {};
}

// Puts the change commit on a fresh "vorn/away-" branch, keeping the
// copy's own work aside first; the refs fetched go on every exit.
Result<Applied> land(const fs::path& folder, const fs::path& scratch, const std::string& change, std::string_view tag,
                     unpack::ProjectRecord& record) {
  // At most eight characters of the tag go into branch names: "a1b2c3d4e5" gives "a1b2c3d4", and a
  // shorter tag is used whole.
  auto short_tag = std::string(tag.substr(0, 8));
  auto status = git::line(git::with(git::git(folder), {"status", "--porcelain", "--untracked-files=all"}));
  if (!status) return std::unexpected(status.error());
  auto head = git::commit(folder, "HEAD");
  // Own work means a dirty tree, or a HEAD that has moved from the commit last landed here. A
  // clean copy without commits has none.
  bool own_work = !status->empty() || (head && record.sent_commit != head);
  if (!status->empty())
    if (auto kept = keep_uncommitted(folder, scratch); !kept) return std::unexpected(kept.error());
  Applied out;
  if (own_work) {
    // With HEAD on a branch, that branch already holds the work, including the commit just made,
    // so its name is enough. A detached HEAD has no name to report, so a "vorn/kept-" branch is
    // made at it.
    auto branch = git::line(git::with(git::git(folder), {"symbolic-ref", "-q", "--short", "HEAD"}));
    if (branch && !branch->empty()) {
      out.kept = *branch;
    } else {
      auto kept = free(folder, "vorn/kept-" + short_tag);
      if (auto done = git::run(git::with(git::git(folder), {"update-ref", "refs/heads/" + kept, "HEAD"})); !done)
        return std::unexpected(done.error());
      out.kept = kept;
    }
  }
  auto away = free(folder, "vorn/away-" + short_tag);
  // The order matters. HEAD is pointed at the new branch before the reset, so the branch that was
  // checked out keeps its commits, and the reset only brings index and files to the change commit.
  for (auto args : {std::vector<std::string>{"update-ref", "refs/heads/" + away, change},
                    std::vector<std::string>{"symbolic-ref", "HEAD", "refs/heads/" + away},
                    std::vector<std::string>{"reset", "-q", "--hard"}}) {
    auto command = git::git(folder);
    command.args.insert(command.args.end(), args.begin(), args.end());
    if (auto done = git::run(command); !done) return std::unexpected(done.error());
  }
  // The next land compares HEAD with this commit, so work done on the away branch from here on
  // counts as the copy's own.
  record.sent_commit = change;
  record.sent_branch = away;
  out.branch = away;
  return out;
}

}  // namespace

Result<fs::path> open_object(service::Service& service, const seal::Keys& keys, const service::Slots& slots,
                             const fs::path& folder, Reporter& reporter) {
  // The id becomes part of two file names below, so it is checked before any path is built from
  // it.
  if (!service::transfer_id_ok(slots.transfer_id)) return std::unexpected(Refused::network("not a transfer id"));
  auto sealed = folder / (slots.transfer_id + ".sealed");
  if (auto got = service.download(slots, sealed, reporter); !got) {
    std::error_code ignored;
    fs::remove(sealed, ignored);
    return std::unexpected(got.error());
  }
  auto opened = folder / (slots.transfer_id + ".open");
  // The archive is opened under the transfer id that upload_object sealed it with. The sealed file
  // is removed whether or not this succeeds.
  auto done = seal::open_file(sealed, opened, slots.transfer_id, false, keys, reporter);
  std::error_code ignored;
  fs::remove(sealed, ignored);
  if (!done) return std::unexpected(done.error());
  return opened;
}

Result<Applied> apply(const unpack::Machine& machine, std::string_view project, const fs::path& archive,
                      std::string_view tag, Reporter& reporter) {
  auto manifest = archive::manifest_of(archive);
  if (!manifest) return std::unexpected(manifest.error());
  if (!manifest->changes) return std::unexpected(said(archive, "it isn't a change set"));
  auto folder = machine.workspace / std::string(project);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(Refused::of(Refused::Code::no_such_project));
  auto record = machine.record(project);
  if (!record) return std::unexpected(Refused::of(Refused::Code::no_such_project));
  auto n = manifest->changes->n;
  // A number already reached is a success that touches nothing: with the record at 5, change sets
  // 4 and 5 both return the recorded branch and n = 5.
  if (record->changes_n >= n) return Applied{record->sent_branch, std::nullopt, record->changes_n};
  if (auto began = reporter.begin(Phase::unpacking, manifest->bytes); !began) return std::unexpected(began.error());
  auto applied = manifest->kind == archive::Kind::folder ? apply_folder(folder, archive, *manifest, *record, reporter)
                                                         : apply_git(folder, archive, *manifest, tag, *record);
  if (!applied) return applied;
  // Set only after the work succeeded, so a failed change set leaves the saved number alone and
  // can be applied again.
  record->changes_n = n;
  if (auto saved = machine.save_record(*record); !saved) return std::unexpected(saved.error());
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());
  applied->n = n;
  return applied;
}

// True only when nothing differs from the recorded files and none of them is gone.
Result<bool> folder_unchanged(const fs::path& folder, const unpack::ProjectRecord& record) {
  auto changed = pack::changed_since(folder, record.files, false);
  if (!changed) return std::unexpected(changed.error());
  return changed->files.empty() && changed->deleted.empty();
}

Result<Applied> apply_folder(const fs::path& folder, const fs::path& archive, const archive::Manifest& manifest,
                             unpack::ProjectRecord& record, Reporter& reporter) {
  // Checked before the first write, because files edited here would otherwise be overwritten with
  // no branch to keep them on.
  auto unchanged = folder_unchanged(folder, record);
  if (!unchanged) return std::unexpected(unchanged.error());
  if (!*unchanged) return std::unexpected(Refused::of(Refused::Code::changed_on_cloud));
  auto index = unpack::by_path(record.files);
  unpack::Extract extract{folder, true};
  std::vector<std::string> deleted;
  // The manifest's file count and byte total are the allowance for the entries; each file entry is
  // charged before it is written, and a refusal ends the read.
  archive::Declared declared(archive, manifest.files, manifest.bytes);
  auto read = archive::read(archive, [&](archive::Entry& entry) -> Done {
    constexpr std::string_view prefix = "files/";
    // Names are only collected here. They are acted on after the whole archive is read, wherever
    // the list stands in it.
    if (entry.name == "deleted.txt") return unpack::read_deleted(entry, "deleted.txt", deleted);
    if (!entry.name.starts_with(prefix)) return {};
    if (entry.kind == archive::EntryKind::file)
      if (auto held = declared.take(entry.size); !held) return held;
    // The prefix is cut off, so "files/src/a.txt" lands at "src/a.txt". An entry whose remaining
    // name isn't plain fails the whole apply, whereas such a line in the deleted list is passed
    // over.
    auto rest = archive::clean_name(std::string_view(entry.name).substr(prefix.size()));
    if (!rest) return std::unexpected(Refused::io_failed(entry.name.substr(prefix.size()), "not a plain name"));
    if (auto removed = extract.remove_file(*rest); !removed) return std::unexpected(removed.error());
    auto file = extract.write(*rest, entry);
    if (!file) return std::unexpected(file.error());
    if (*file) index[(*file)->path] = std::move(**file);
    return reporter.add(entry.size);
  });
  if (!read) return std::unexpected(read.error());
  extract.drop_links_outside();
  for (const auto& line : deleted) {
    auto path = archive::clean_name(line);
    if (!path) continue;
    if (auto removed = extract.remove_file(*path); !removed) return std::unexpected(removed.error());
    index.erase(*path);
  }
  // The record is rebuilt from the merged index. With a, b and c recorded, an archive that brings
  // b and deletes c leaves a as it was and b with its new entry.
  record.files.clear();
  for (auto& [path, file] : index) record.files.push_back(std::move(file));
  return Applied{};
}

Result<Applied> apply_git(const fs::path& folder, const fs::path& archive, const archive::Manifest& manifest,
                          std::string_view tag, unpack::ProjectRecord& record) {
  // Inside .git the scratch folder stays out of git status, so land doesn't mistake the bundle for
  // the copy's own work.
  auto scratch = Scratch::within(folder / ".git", "changes");
  if (!scratch) return std::unexpected(scratch.error());
  auto bundle = *scratch / "repo.bundle";
  if (auto copied = unpack::copy_bundle(archive, bundle, manifest.bytes, nullptr); !copied)
    return std::unexpected(copied.error());
  if (!manifest.sent) return std::unexpected(said(archive, "it has no change commit"));
  // A bundle packed without the base commit needs that commit here; verify fails if it is absent,
  // before any ref is made.
  if (auto verified = git::run(git::with(git::git(folder), {"bundle", "verify", "-q", bundle.native()})); !verified)
    return std::unexpected(verified.error());
  // The refs land one level down: refs/vorn/change in the bundle becomes refs/vorn/away/change
  // here. The plus sign lets a leftover ref be overwritten.
  auto fetched = git::run(git::with(git::git(folder), {"fetch", "-q", "--no-auto-gc", "--no-tags", bundle.native(),
                                                       "+refs/vorn/*:refs/vorn/away/*"}));
  // The outcome is held rather than returned, a failed fetch included, so that the ref cleanup
  // below runs in every case. By then a landed commit is held by its away branch and needs no
  // fetched ref.
  auto landed = [&]() -> Result<Applied> {
    if (!fetched) return std::unexpected(fetched.error());
    auto change = git::commit(folder, "refs/vorn/away/change");
    if (!change || *change != *manifest.sent) return std::unexpected(said(archive, "it hasn't the commit it says"));
    return land(folder, scratch->path(), *change, tag, record);
  }();
  // Every ref the fetch could have made goes, whatever happened.
  auto refs = git::line(git::with(git::git(folder), {"for-each-ref", "--format=%(refname)", "refs/vorn/away/"}));
  if (refs) {
    std::string_view rest = *refs;
    while (!rest.empty()) {
      // One ref is taken per newline; the last piece has none, so find gives npos and the rest is
      // consumed whole.
      auto end = rest.find('\n');
      auto ref = std::string(utf8::trim(rest.substr(0, end)));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (!ref.empty()) (void)git::ok(git::with(git::git(folder), {"update-ref", "-d", ref}));
    }
  }
  return landed;
}

std::string free(const fs::path& folder, std::string_view name) {
  std::string candidate(name);
  // The name is only looked up, not reserved, so callers create the branch straight afterwards.
  for (int i = 2; git::has_ref(folder, "refs/heads/" + candidate); ++i)
    candidate = std::string(name) + "-" + std::to_string(i);
  return candidate;
}

// After this, folder_unchanged compares against the folder as it is now, so earlier edits no
// longer make apply_folder refuse. A missing record or a git project is left alone and counts as
// success.
Done rebase_folder(const unpack::Machine& machine, std::string_view project) {
  auto record = machine.record(project);
  if (!record || record->kind == archive::Kind::git) return {};
  auto files = folder_files(machine.workspace / std::string(project));
  if (!files) return std::unexpected(files.error());
  record->files = std::move(*files);
  return machine.save_record(*record);
}

}  // namespace transfer::changes
