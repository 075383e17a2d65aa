/*
 * Rebuilds a git project from the bundle inside an archive. `unpack_git` has `copy_bundle` put the
 * bundle in the scratch folder, fetches it into a new repository, compares the sent commit with
 * the manifest, and checks it out on a branch of its own. The checks come before the checkout
 * because that is the step that writes the working tree. Git commands run in lists through
 * `run_all`, which stops at the first failure, so each may rely on those before it.
 */
#include <sys/stat.h>

#include <vector>

#include "transfer/git/git.h"
#include "transfer/unpack/unpack.h"

namespace transfer::unpack {

namespace {

Refused lacks(const fs::path& archive, std::string_view what) {
  return Refused::io_failed(text_of(archive), "it has no " + std::string(what));
}

// The first free "vorn/sent-" branch for the transfer.
std::string received_branch(const fs::path& project, std::string_view transfer_id) {
  // An id starting "3f9a12bc" gives "vorn/sent-3f9a12bc", then the same with "-2", "-3" and so on
  // while the name is taken. A shorter id is used whole.
  auto stem = "vorn/sent-" + std::string(transfer_id.substr(0, 8));
  auto name = stem;
  for (int n = 2; git::has_ref(project, "refs/heads/" + name); ++n) name = stem + "-" + std::to_string(n);
  return name;
}

Done run_all(const fs::path& folder, const std::vector<std::vector<std::string>>& commands) {
  for (const auto& args : commands) {
    auto command = git::git(folder);
    command.args.insert(command.args.end(), args.begin(), args.end());
    if (auto done = git::run(command); !done) return std::unexpected(done.error());
  }
  return {};
}

// The sent commit's tree, before it is checked out, against the working
// tree's files and bytes the manifest declares.
Done held_to(const fs::path& archive, const archive::Manifest& manifest, const fs::path& project,
             std::string_view commit) {
  auto fits = git::tree_within(project, commit, manifest.files, manifest.bytes);
  if (!fits) return std::unexpected(fits.error());
  if (!*fits) return std::unexpected(archive::more_than_declared(archive));
  return {};
}

}  // namespace

Result<archive::Manifest> copy_bundle(const fs::path& archive, const fs::path& bundle,
                                      std::optional<uint64_t> bundle_bytes, Reporter* reporter) {
  // One file is allowed, which is what refuses a second bundle. With no declared size the limit is
  // the largest number, so only the count binds.
  archive::Declared declared(archive, 1, bundle_bytes.value_or(UINT64_MAX));
  return archive::read(archive, [&](archive::Entry& entry) -> Done {
    if (entry.name == "repo.bundle") {
      if (auto held = declared.take(entry.size); !held) return held;
      auto out = Output::create(bundle);
      if (!out) return std::unexpected(out.error());
      std::vector<char> block(256 * 1024);
      for (;;) {
        auto n = entry.data->read(block.data(), block.size());
        if (!n) return std::unexpected(Refused::io_failed(text_of(bundle), n.error()));
        if (*n == 0) break;
        if (auto w = out->write({block.data(), *n}); !w) return w;
      }
      if (auto f = out->flush(); !f) return f;
    }
    // Entries passed over are reported too, so progress covers the whole archive and not just the
    // bundle.
    return reporter ? reporter->add(entry.size) : Done{};
  });
}

Result<std::string> unpack_git(const fs::path& archive, std::string_view transfer_id, const archive::Manifest& manifest,
                               const fs::path& incoming, const fs::path& project, Reporter& reporter) {
  auto bundle = incoming / "repo.bundle";
  // The bundle's size isn't declared here: the manifest counts the working
  // tree, which the checkout below is held to.
  if (auto copied = copy_bundle(archive, bundle, std::nullopt, &reporter); !copied)
    return std::unexpected(copied.error());
  if (!manifest.sent) return std::unexpected(lacks(archive, "sent commit"));
  struct stat st {};
  // `copy_bundle` succeeds on an archive that holds no bundle, so its absence shows only by the
  // file not being there.
  if (::stat(bundle.c_str(), &st) != 0) return std::unexpected(lacks(archive, "bundle"));

  // The base's branch comes before the manifest's own. When neither is given, or the name isn't
  // one git accepts, the repository starts on "main".
  std::optional<std::string> wanted = manifest.base && manifest.base->branch ? manifest.base->branch : manifest.branch;
  std::string first = wanted && git::branch_name_ok(project, *wanted) ? *wanted : "main";
  // The fetch writes straight into "refs/heads/", including the branch HEAD names; git refuses
  // that in a repository with a working tree unless told `--update-head-ok`. The sent commit
  // arrives under "refs/vorn/", apart from the branches.
  if (auto made = run_all(project, {{"init", "-q", "-b", first},
                                    {"bundle", "verify", "-q", bundle.native()},
                                    {"fetch", "-q", "--update-head-ok", "--no-auto-gc", "--no-tags", bundle.native(),
                                     "refs/heads/*:refs/heads/*", "refs/vorn/*:refs/vorn/*"}});
      !made)
    return std::unexpected(made.error());
  auto sent = git::commit(project, "refs/vorn/sent");
  if (!sent || *sent != *manifest.sent) return std::unexpected(lacks(archive, "commit it says it sent"));

  // Measured on the commit's tree, so a project larger than declared is refused before its files
  // are written out.
  if (auto held = held_to(archive, manifest, project, *sent); !held) return std::unexpected(held.error());

  // The name is chosen after the fetch, so that branches brought by the bundle count as taken.
  auto branch = received_branch(project, transfer_id);
  // HEAD must name the new branch before the hard reset, which fills the index and working tree
  // from it. The helper ref goes last; by then the branch keeps the commit reachable.
  if (auto done = run_all(project, {{"update-ref", "refs/heads/" + branch, *sent},
                                    {"symbolic-ref", "HEAD", "refs/heads/" + branch},
                                    {"reset", "-q", "--hard"},
                                    {"update-ref", "-d", "refs/vorn/sent"}});
      !done)
    return std::unexpected(done.error());
  return branch;
}

}  // namespace transfer::unpack
