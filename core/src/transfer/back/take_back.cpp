/*
 * Takes a brought-back archive into the person's project as a new branch or a new folder, and also
 * names task branches and writes the summary for continuing a task. take_back reads the manifest,
 * then sends the archive to take_branch or take_folder, which opens it again for the content. Both
 * stage in a scratch folder and create the visible branch or folder near the end, so a refusal
 * while reading or checking leaves neither behind. Names are found by counting up from the plain
 * one until one is free.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "base/utf8/utf8.h"
#include "spend/days.h"
#include "transfer/back/back.h"
#include "transfer/git/git.h"

namespace transfer::back {

namespace {

// Counts the plain name too, so the last one tried ends in "-99".
constexpr int most_branches = 99;

Refused no_branch() { return Refused::git_failed("the bundle hasn't got the task's branch"); }

// Full object ids only: 40 hex digits for SHA-1 or 64 for SHA-256, in lower case as git prints
// them. A shortened id or a ref name fails.
bool commit_id(std::string_view text) {
  return (text.size() == 40 || text.size() == 64) &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The tip "refs/heads/<branch>" names in the bundle's heads, when that
// branch is a proper branch name.
Result<std::string> tip_of(const fs::path& root, const fs::path& bundle, const archive::Manifest& manifest) {
  // Checked before the name goes into a ref or onto git's command line. take_branch relies on this
  // check too, since it dereferences manifest.branch once a tip is found.
  if (!manifest.branch || !git::branch_name_ok(root, *manifest.branch)) return std::unexpected(no_branch());
  auto heads = git::line(git::with(git::git(root), {"bundle", "list-heads", bundle.native()}));
  if (!heads) return std::unexpected(heads.error());
  auto wanted = "refs/heads/" + *manifest.branch;
  std::string_view rest = *heads;
  // Each line is "<id> <ref>". The last may lack its newline, in which case the rest is used up
  // whole and the loop ends. Lines without a space are passed over.
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    auto space = line.find(' ');
    if (space == std::string_view::npos) continue;
    if (utf8::trim(line.substr(space + 1)) == wanted && commit_id(line.substr(0, space)))
      return std::string(line.substr(0, space));
  }
  return std::unexpected(no_branch());
}

// The first `most` characters of valid UTF-8 text.
std::string_view first_chars(std::string_view text, size_t most) {
  size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character, so only the others are counted. For "aéb" and
  // most = 2, "a" and the first byte of "é" bring the count to 2, and "b" then cuts at byte 3,
  // leaving "aé" whole.
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == most) return text.substr(0, i);
  return text;
}

}  // namespace

CollectOptions CollectOptions::defaults() {
  return {"From Vorn Cloud", spend::local_day(static_cast<std::int64_t>(std::time(nullptr)))};
}

nlohmann::ordered_json to_json(const Collected& c) {
  nlohmann::ordered_json out;
  out["kind"] = archive::to_json(c.kind);
  out["branch"] = c.branch ? nlohmann::ordered_json(*c.branch) : nlohmann::ordered_json();
  out["folder"] = c.folder ? nlohmann::ordered_json(*c.folder) : nlohmann::ordered_json();
  out["files"] = c.files;
  out["summary"] = c.summary;
  auto& changes = out["changes"] = nlohmann::ordered_json::array();
  for (const auto& change : c.changes) {
    nlohmann::ordered_json one;
    snapshot::tree::to_json(one, change);
    changes.push_back(std::move(one));
  }
  out["deleted"] = c.deleted;
  out["skipped"] = c.skipped;
  return out;
}

// Any kind but folder goes to take_branch. The reporter is finished only after success; a refusal
// is returned as it is.
Result<Collected> take_back(const fs::path& archive, const fs::path& folder, const CollectOptions& options,
                            Reporter& reporter) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(Refused::no_such_folder(text_of(folder)));
  auto manifest = archive::manifest_of(archive);
  if (!manifest) return std::unexpected(manifest.error());
  if (auto began = reporter.begin(Phase::unpacking, manifest->bytes); !began) return std::unexpected(began.error());
  auto taken = manifest->kind == archive::Kind::folder ? take_folder(archive, folder, options, *manifest, reporter)
                                                       : take_branch(archive, folder, *manifest, reporter);
  if (!taken) return taken;
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());
  return taken;
}

Result<Collected> take_branch(const fs::path& archive, const fs::path& folder, const archive::Manifest& manifest,
                              Reporter& reporter) {
  auto repo = git::Repo::find(folder);
  if (!repo) return std::unexpected(Refused::of(Refused::Code::not_a_repo));
  const auto& root = repo->root;
  auto scratch = Scratch::temporary("back");
  if (!scratch) return std::unexpected(scratch.error());
  auto bundle = *scratch / "repo.bundle";
  if (auto copied = unpack::copy_bundle(archive, bundle, manifest.bytes, &reporter); !copied)
    return std::unexpected(copied.error());
  struct stat st {};
  // A copy that succeeded doesn't yet prove a bundle was there, so the file itself is looked for.
  if (::stat(bundle.c_str(), &st) != 0)
    return std::unexpected(Refused::io_failed(text_of(archive), "it has no bundle"));
  // verify also fails when this repository lacks the commits the bundle builds on, as when the
  // project isn't the one the task came from.
  if (auto verified = git::run(git::with(git::git(root), {"bundle", "verify", "-q", bundle.native()})); !verified)
    return std::unexpected(verified.error());
  auto tip = tip_of(root, bundle, manifest);
  if (!tip) return std::unexpected(tip.error());
  // The refspec has no destination and FETCH_HEAD isn't written, so the fetch adds objects and no
  // name for them; create_branch gives them one later. Automatic gc stays off while nothing refers
  // to them. fsckObjects makes git check the objects, and the listed exceptions let through flaws
  // that old histories often carry.
  auto fetch =
      git::with(git::git(root),
                {"-c", "fetch.fsckObjects=true", "-c", "fetch.fsck.missingSpaceBeforeDate=ignore", "-c",
                 "fetch.fsck.badTimezone=ignore", "-c", "fetch.fsck.zeroPaddedFilemode=ignore", "-c",
                 "fetch.fsck.missingEmail=ignore", "fetch", "-q", "--no-tags", "--no-write-fetch-head", "--no-auto-gc",
                 "--no-recurse-submodules", "--end-of-options", bundle.native(), "refs/heads/" + *manifest.branch});
  if (auto fetched = git::run(fetch); !fetched) return std::unexpected(fetched.error());

  // The base is the first of these this repository has: the commit the manifest says was sent, the
  // newest marked commit on the tip's history, then the manifest's base. Failing all three, the
  // empty tree makes each file of the tip look added. This must follow the fetch, because the
  // search starts at the tip and the sent commit may arrive with the bundle.
  std::string base(empty_tree);
  if (manifest.sent && git::has_commit(root, *manifest.sent))
    base = *manifest.sent;
  else if (auto marked = sent_commit(root, *tip))
    base = *marked;
  else if (manifest.base && git::has_commit(root, manifest.base->commit))
    base = manifest.base->commit;
  auto changes = changes_between(root, base, *tip);
  if (!changes) return std::unexpected(changes.error());

  Collected out{.kind = archive::Kind::git, .files = changes->size(), .summary = manifest.recap.value_or("")};
  // When nothing changed no branch is made: branch stays empty, and the summary is the recap
  // alone.
  if (!changes->empty()) {
    auto stat = git::line(git::with(git::git(root), {"diff", "--stat=100", "--no-color", "--no-renames", base, *tip}));
    if (!stat) return std::unexpected(stat.error());
    if (!out.summary.empty()) out.summary += "\n\n";
    out.summary += *stat;
    // The prefix is cut off because create_branch puts it back: "vorn/cloud-fix-menu" gives the
    // label "fix-menu". A branch of another name is labelled from the task's title instead.
    constexpr std::string_view family = "vorn/cloud-";
    auto label = manifest.branch->starts_with(family)
                     ? manifest.branch->substr(family.size())
                     : slug(manifest.task && manifest.task->title ? *manifest.task->title : "", 40, "task");
    auto branch = create_branch(root, label, *tip);
    if (!branch) return std::unexpected(branch.error());
    out.branch = std::move(*branch);
  }
  out.changes = std::move(*changes);
  return out;
}

Result<Collected> take_folder(const fs::path& archive, const fs::path& folder, const CollectOptions& options,
                              const archive::Manifest& manifest, Reporter& reporter) {
  // Staged inside the project folder, so the files are complete before they move to their final
  // place beside it.
  auto scratch = Scratch::within(folder, "incoming");
  if (!scratch) return std::unexpected(scratch.error());
  unpack::Extract extract{scratch->path(), false};
  std::vector<std::string> written, links, deleted;
  archive::Declared declared(archive, manifest.files, manifest.bytes);
  auto read = archive::read(archive, [&](archive::Entry& entry) -> Done {
    constexpr std::string_view prefix = "files/";
    if (entry.name == "deleted.txt") {
      if (auto lines = unpack::read_deleted(entry, text_of(archive), deleted); !lines) return lines;
    } else if (entry.name.starts_with(prefix)) {
      auto rest = entry.name.substr(prefix.size());
      // Links are never created here; their paths are only listed, and come back as skipped.
      if (entry.kind == archive::EntryKind::link) {
        links.push_back(rest);
      } else {
        // Counted before the write, so a file beyond the declared count or bytes isn't extracted.
        // With 3 files and 100 bytes declared, a fourth file or a 101st byte ends the read.
        // Folders don't count.
        if (entry.kind == archive::EntryKind::file)
          if (auto held = declared.take(entry.size); !held) return held;
        auto file = extract.write(rest, entry);
        if (!file) return std::unexpected(file.error());
        if (*file) written.push_back((*file)->path);
      }
    }
    // Reached for each accepted entry, including those with names not handled above, whose
    // contents are ignored.
    return reporter.add(entry.size);
  });
  if (!read) return std::unexpected(read.error());
  Collected out{.kind = archive::Kind::folder, .files = written.size(), .summary = manifest.recap.value_or("")};
  // An archive that holds only deletions makes no folder; the deleted paths are reported and
  // nothing is removed from the project.
  if (!written.empty()) {
    // A second take on the same day finds the name in use and gets the same name with " (2)" after
    // it.
    auto made = claim_folder(folder, options.label + " \u2013 " + options.day,
                             [](const std::string& name, int n) { return name + " (" + std::to_string(n) + ")"; });
    if (!made) return std::unexpected(made.error());
    if (auto moved = move_into(scratch->path(), *made); !moved) return std::unexpected(moved.error());
    out.folder = text_of(*made);
    if (!out.summary.empty()) out.summary += "\n\n";
    for (size_t i = 0; i < written.size(); ++i) out.summary += (i ? "\n" : "") + written[i];
  }
  // All are "added", even where the project has a file at the same path, because they land in a
  // new folder and replace nothing.
  for (const auto& path : written) out.changes.push_back({path, ChangeKind::added});
  out.deleted = std::move(deleted);
  out.skipped = std::move(links);
  return out;
}

// The caller must already have the commit's objects in the repository. A failed update-ref moves
// on to the next number, just as a taken name does.
Result<std::string> create_branch(const fs::path& folder, std::string_view label, std::string_view commit) {
  auto stem = "vorn/cloud-" + slug(label, 40, "task");
  for (int n = 1; n <= most_branches; ++n) {
    auto name = n == 1 ? stem : stem + "-" + std::to_string(n);
    if (!git::branch_name_ok(folder, name) || git::has_ref(folder, "refs/heads/" + name)) continue;
    // update-ref writes the ref alone: HEAD, the index and the working files stay as they were,
    // which checkout would not ensure.
    auto made = git::run(git::with(git::git(folder),
                                   {"update-ref", "-m", "Vorn Cloud: brought back", "refs/heads/" + name, commit, ""}));
    if (made) return name;
  }
  return std::unexpected(Refused::git_failed("every vorn/cloud- name for this task is taken"));
}

Result<std::string> task_branch(const fs::path& workspace, std::string_view project, std::string_view title) {
  auto folder = workspace / std::string(project);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(Refused::of(Refused::Code::no_such_project));
  if (!git::Repo::find(folder)) return std::unexpected(Refused::of(Refused::Code::not_a_repo));
  auto name = free_branch(slug(title, 40, "task"), folder);
  // Switches to the new branch at the current commit, so the working files don't change.
  if (auto done = git::run(git::with(git::git(folder), {"checkout", "-q", "-b", name})); !done)
    return std::unexpected(done.error());
  return name;
}

std::string continue_summary(std::string_view request, std::string_view last_message, const fs::path& folder) {
  auto text = "Task: " + std::string(utf8::trim(request));
  auto message = utf8::lossy(utf8::trim(last_message));
  if (!message.empty()) {
    text += "\n\nThe agent's last message:\n";
    // Cut by characters, not bytes, so the text never ends inside one. The ellipsis appears only
    // if something was dropped: 1,500 characters pass whole, 1,501 lose the last.
    auto kept = first_chars(message, 1500);
    text += kept;
    if (kept.size() < message.size()) text += "\u2026";
  }
  if (auto repo = git::Repo::find(folder)) {
    auto status = git::run(git::with(git::git(repo->root), {"status", "--short", "--untracked-files=normal"}));
    std::string shown = status ? utf8::lossy(*status) : "";
    while (!shown.empty() && std::isspace(static_cast<unsigned char>(shown.back()))) shown.pop_back();
    text += "\n\ngit status --short:\n" + (shown.empty() ? std::string("(clean)") : shown);
  }
  return text;
}

}  // namespace transfer::back

namespace transfer {

Result<fs::path> claim_folder(const fs::path& parent, const std::string& name,
                              const std::function<std::string(const std::string&, int)>& variant) {
  // mkdir both tests and claims the name in one step, so two callers can't get the same folder.
  // Only EEXIST leads to the next number; an error such as a missing parent would fail for every
  // name and is returned at once.
  for (int n = 1; n <= 9999; ++n) {
    auto path = parent / (n == 1 ? name : variant(name, n));
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST) return std::unexpected(Refused::io(path, {errno, std::system_category()}));
  }
  return std::unexpected(Refused::io_failed(text_of(parent / name), "every name is taken"));
}

}  // namespace transfer
