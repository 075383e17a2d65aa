/*
 * Packs what differs between a project and its SendBase into a change-set archive, and seals and
 * uploads such archives. pack_changes opens a size-limited writer in a scratch folder and lets the
 * base's kind choose: pack_folder writes changed files, pack_git a bundle with a commit of the
 * working tree made in a borrowed repository. Both fill in the manifest before writing it, since
 * the receiving side checks the archive against it. The same snapshot and walk also serve
 * fingerprint and SendBase::now.
 */
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/json/read.h"
#include "transfer/changes/changes.h"
#include "transfer/git/git.h"
#include "transfer/internal/sha256.h"

namespace transfer::changes {

namespace {

// A file that can't be read gives 0, the same as an empty one; metadata is the variant that
// reports the error.
uint64_t size_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

Result<struct stat> metadata(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(Refused::io(path, {errno, std::system_category()}));
  return st;
}

// A writer stops either because the size limit is reached or because of a refusal it carries. The
// limit named in the message is the sealed size from the options, not the smaller plain size the
// writer works with.
Refused stopped(const archive::Stopped& stop, uint64_t max_sealed) {
  return stop.full() ? Refused::too_big(max_sealed, {}) : *stop.refused;
}

// A commit of the working tree, made in a borrowed scratch repository.
struct Snapshot {
  // Empty in a repository without commits; the snapshot's commit then has no parent.
  std::optional<std::string> head;
  std::string tree;
  std::vector<skip::Skipped> skipped;
};

// Used for packing and for fingerprint alike, so both judge the working tree by the same skip
// rules. The skips are found first because building the tree needs them.
Result<Snapshot> snapshot(const git::Repo& repo, git::Borrowed& borrowed) {
  Snapshot out{git::commit(repo.root, "HEAD")};
  auto skips = untracked_skips(repo.root);
  if (!skips) return std::unexpected(skips.error());
  out.skipped = std::move(skips->second);
  auto tree = borrowed.working_tree(out.head, out.skipped);
  if (!tree) return std::unexpected(tree.error());
  out.tree = std::move(*tree);
  return out;
}

Done pack_git(const fs::path& folder, const SendBase& base, const ChangeOptions& options, pack::Started& started,
              archive::Manifest& manifest, fs::path& root, Reporter& reporter) {
  auto repo = git::Repo::find(folder);
  if (!repo) return std::unexpected(Refused::of(Refused::Code::not_a_repo));
  auto borrowed = git::Borrowed::create(*repo);
  if (!borrowed) return std::unexpected(borrowed.error());
  auto snap = snapshot(*repo, *borrowed);
  if (!snap) return std::unexpected(snap.error());
  // An empty name gives "Work on this Mac, as Vorn Cloud keeps it for a move".
  auto message = "Work on " + (options.mac_name.empty() ? std::string("this Mac") : options.mac_name) +
                 ", as Vorn Cloud keeps it for a move\n\nVorn-Cloud: sent";
  auto commit = borrowed->commit(snap->tree, snap->head, message);
  if (!commit) return std::unexpected(commit.error());
  // apply_git looks for the commit under this ref's name, as fetched into refs/vorn/away/, so the
  // two must change together.
  if (auto set = borrowed->set_ref("refs/vorn/change", *commit); !set) return set;
  if (snap->head)
    if (auto set = borrowed->set_ref("refs/vorn/head", *snap->head); !set) return set;
  std::optional<std::string> without;
  // The base commit is left out of the bundle only if this repository still has it. After a
  // history rewrite and cleanup it may be gone, and the bundle is then made without leaving
  // anything out.
  if (base.commit && git::has_commit(repo->root, *base.commit)) without = base.commit;
  auto bundle = started.scratch / "repo.bundle";
  if (auto made = borrowed->bundle_without(bundle, without); !made) return made;

  // Qualified because the parameter named manifest hides the function.
  manifest = changes::manifest(archive::Kind::git, repo->root, options, base);
  // apply_git refuses the bundle unless the commit it fetched has exactly this id.
  manifest.sent = *commit;
  manifest.bytes = size_of(bundle);
  for (const auto& s : snap->skipped) manifest.skipped.push_back(s.path);
  reporter.set_total(manifest.bytes);
  auto& writer = *started.writer;
  if (auto m = writer.manifest(manifest); !m) return std::unexpected(stopped(m.error(), options.max_sealed));
  if (auto b = writer.file("repo.bundle", bundle, reporter); !b)
    return std::unexpected(stopped(b.error(), options.max_sealed));
  // The packed result reports the repository's root, which can differ from the folder given.
  root = repo->root;
  return {};
}

Done pack_folder(const fs::path& folder, const SendBase& base, const ChangeOptions& options, pack::Started& started,
                 archive::Manifest& manifest, Reporter& reporter) {
  auto changed = pack::changed_since(folder, base.files, false);
  if (!changed) return std::unexpected(changed.error());
  manifest = changes::manifest(archive::Kind::folder, folder, options, base);
  // These figures are set before the manifest is written, as apply_folder uses them as its
  // allowance for incoming file entries.
  manifest.files = changed->files.size();
  manifest.bytes = changed->bytes;
  for (const auto& s : changed->skipped) manifest.skipped.push_back(s.path);
  reporter.set_total(manifest.bytes);
  if (auto w = pack::write_changed(*started.writer, manifest, *changed, reporter); !w)
    return std::unexpected(stopped(w.error(), options.max_sealed));
  return {};
}

}  // namespace

nlohmann::ordered_json to_json(const SendBase& base) {
  nlohmann::ordered_json out;
  out["kind"] = archive::to_json(base.kind);
  // A missing commit is written as null, and the files as an array even when empty, so all three
  // keys are present in the output.
  out["commit"] = base.commit ? nlohmann::ordered_json(*base.commit) : nlohmann::ordered_json();
  auto& files = out["files"] = nlohmann::ordered_json::array();
  for (const auto& f : base.files) files.push_back(unpack::to_json(f));
  return out;
}

inline auto json_record(const SendBase*) {
  return json::record("SendBase", json::required("kind", &SendBase::kind), json::field("commit", &SendBase::commit),
                      json::field("files", &SendBase::files));
}

std::optional<SendBase> parse_base(std::string_view text) {
  auto value = json::parse(text, json::Duplicates::refuse);
  // With the null removed, the key counts as missing and the list stays empty.
  if (!value || !value->is_object()) return std::nullopt;
  // A git base's files were once written as null.
  if (auto files = value->find("files"); files != value->end() && files->is_null()) value->erase(files);
  auto base = json::decode<SendBase>(*value);
  if (!base) return std::nullopt;
  return std::move(*base);
}

Result<SendBase> SendBase::now(const fs::path& folder) {
  // A git base is just the HEAD commit, so no files are hashed. Without any commit it is empty,
  // and pack_git then leaves nothing out of the bundle.
  if (auto repo = git::Repo::find(folder)) return SendBase{archive::Kind::git, git::commit(repo->root, "HEAD"), {}};
  auto files = folder_files(folder);
  if (!files) return std::unexpected(files.error());
  return SendBase{archive::Kind::folder, std::nullopt, std::move(*files)};
}

ChangeOptions ChangeOptions::make(std::string slot, uint64_t n, std::string project, std::string mac_name) {
  // The values follow the order of the struct's fields, not of the parameters: project and
  // mac_name come before n. The limit is 2^30 = 1073741824 bytes.
  return {std::move(slot), std::move(project), std::move(mac_name), n, uint64_t{1} << 30};
}

// Reads every listed file in full for its SHA-256, so the cost grows with the folder's size. One
// unreadable file fails the whole list, as a partial one would make the rest look new or deleted
// later.
Result<std::vector<unpack::FileRecord>> folder_files(const fs::path& folder) {
  std::vector<unpack::FileRecord> out;
  for (const auto& found : skip::walk(folder, false).found) {
    if (found.kind != skip::Kind::file) continue;
    auto st = metadata(found.path);
    if (!st) return std::unexpected(st.error());
    auto digest = unpack::sha256_of(found.path);
    if (!digest) return std::unexpected(digest.error());
    out.push_back({found.rel, static_cast<uint64_t>(st->st_size), archive::mtime_of(*st), std::move(*digest)});
  }
  return out;
}

Result<std::pair<std::vector<std::string>, std::vector<skip::Skipped>>> untracked_skips(const fs::path& root) {
  // Lists untracked files that the ignore rules don't cover. The -z form ends names with a NUL, so
  // names with newlines or quotes come through unchanged.
  auto paths = git::paths(git::with(git::git(root), {"ls-files", "-z", "--others", "--exclude-standard"}));
  if (!paths) return std::unexpected(paths.error());
  return skip::untracked(root, *paths, false);
}

Result<std::string> fingerprint(const fs::path& folder) {
  if (auto repo = git::Repo::find(folder)) {
    auto borrowed = git::Borrowed::create(*repo);
    if (!borrowed) return std::unexpected(borrowed.error());
    auto snap = snapshot(*repo, *borrowed);
    if (!snap) return std::unexpected(snap.error());
    // HEAD is part of the value, so a new commit changes it even when the tree stays the same; "-"
    // stands for a repository without commits.
    return snap->head.value_or("-") + ":" + snap->tree;
  }
  std::vector<std::string> lines;
  for (const auto& found : skip::walk(folder, false).found) {
    if (found.kind != skip::Kind::file) continue;
    auto st = metadata(found.path);
    if (!st) return std::unexpected(st.error());
    std::string line = found.rel;
    // A NUL can't occur in a path, so it keeps the parts apart: "a1" with size 2 and "a" with size
    // 12 give different lines. Size and modification time stand in for the contents, which aren't
    // read.
    line += '\0';
    line += std::to_string(st->st_size);
    line += '\0';
    line += std::to_string(archive::mtime_of(*st));
    lines.push_back(std::move(line));
  }
  // Sorted so that the digest doesn't depend on the order in which the walk finds files.
  std::sort(lines.begin(), lines.end());
  internal::Sha256 digest;
  for (const auto& line : lines) digest.add(line + "\n");
  return "files:" + digest.hex();
}

// Fills in what both kinds share. The callers add sent, files, bytes and skipped as far as they
// apply, before the manifest is written.
archive::Manifest manifest(archive::Kind kind, const fs::path& folder, const ChangeOptions& options,
                           const SendBase& base) {
  auto at = now();
  archive::Manifest m{.v = 1,
                      .kind = kind,
                      .project = options.project,
                      .origin = archive::Origin{options.mac_name, tilde(folder)},
                      .made_at = at};
  if (base.commit) m.base = archive::Base{*base.commit, std::nullopt};
  m.changes = archive::ChangesRef{options.slot, options.n, at};
  return m;
}

Result<pack::Packed> pack_changes(const fs::path& folder, const SendBase& base, const ChangeOptions& options,
                                  Reporter& reporter) {
  // The total isn't known until the differences are found, so it starts at 0 and the pack
  // functions set it.
  if (auto began = reporter.begin(Phase::packing, 0); !began) return std::unexpected(began.error());
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::unexpected(Refused::no_such_folder(text_of(folder)));
  auto scratch = Scratch::temporary("changes");
  if (!scratch) return std::unexpected(scratch.error());
  // The limit applies to the sealed file, so the writer gets the largest plain size that still
  // fits once sealed.
  auto started = pack::start_in(std::move(*scratch), seal::largest_plain(options.max_sealed));
  if (!started) return std::unexpected(started.error());
  archive::Manifest m;
  fs::path root = folder;
  auto packed = base.kind == archive::Kind::folder ? pack_folder(folder, base, options, *started, m, reporter)
                                                   : pack_git(folder, base, options, *started, m, root, reporter);
  if (!packed) return std::unexpected(packed.error());
  // Finishing can still run into the limit, so its error goes through stopped as well.
  auto size = started->writer->finish();
  if (!size) return std::unexpected(stopped(size.error(), options.max_sealed));
  started->writer.reset();
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());
  // The scratch folder moves into the result together with the archive's path, so the caller holds
  // both.
  return pack::Packed{
      std::move(started->scratch), std::move(started->archive), std::move(m), {}, root, *size, std::nullopt};
}

Result<std::string> upload_object(service::Service& service, const seal::Keys& keys, std::string_view slot,
                                  std::string_view kind, const fs::path& archive, Reporter& reporter) {
  auto st = metadata(archive);
  if (!st) return std::unexpected(st.error());
  // The service wants the sealed size when the object is created, and sealing needs the id that
  // creation returns. The length is therefore worked out from the plain size before there is a
  // sealed file.
  auto sealed_size = seal::sealed_length(static_cast<uint64_t>(st->st_size));
  auto slots = service.create_object(slot, kind, sealed_size);
  if (!slots) return std::unexpected(slots.error());
  auto scratch = Scratch::temporary("object");
  if (!scratch) return std::unexpected(scratch.error());
  auto sealed = *scratch / "sealed";
  if (auto made = seal::seal_file(archive, sealed, slots->transfer_id, false, keys, reporter); !made)
    return std::unexpected(made.error());
  // Asks for a new object of the same slot, kind and size when upload_with calls it. The slot and
  // kind are copied, but the service and size are held by reference, so it must not outlive this
  // call.
  auto fresh = [&, slot = std::string(slot), kind = std::string(kind)] {
    return service.create_object(slot, kind, sealed_size);
  };
  if (auto up = service.upload_with(*slots, sealed, reporter, fresh); !up) return std::unexpected(up.error());
  // The object is reported done only after the upload succeeded, and the id is returned only once
  // the service has accepted that.
  if (auto done = service.object_done(slots->transfer_id); !done) return std::unexpected(done.error());
  return slots->transfer_id;
}

}  // namespace transfer::changes
