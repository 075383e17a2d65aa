/*
 * Packs a git repository, uncommitted work included, as a manifest and one bundle. Listing the
 * tracked files and the untracked ones that may travel gives the counts and the first progress
 * total. A borrowed repository then makes a tree, a commit of it, the refs and the bundle, each
 * step building on the one before. The manifest goes into the archive ahead of the bundle, and
 * `finish` ends it. A refusal from one of these steps ends the pack at once.
 */
#include <sys/stat.h>

#include "transfer/pack/pack.h"

namespace transfer::pack {

namespace {

constexpr std::string_view shallow = "it's a shallow clone: fetch its whole history first, or send it as a folder";

// Untracked links that lead out of the repository stay behind.
void drop_outside_links(const fs::path& root, std::vector<std::string>& stay, std::vector<skip::Skipped>& skipped) {
  std::erase_if(stay, [&](const std::string& path) {
    std::error_code ec;
    auto full = root / path;
    // `symlink_status` looks at the link itself; `status` would follow it and report its target.
    if (!fs::is_symlink(fs::symlink_status(full, ec))) return false;
    auto target = fs::read_symlink(full, ec);
    // False keeps the path: only a link that was read and leads outside is erased.
    if (ec || skip::link_inside(root, full, target)) return false;
    skipped.push_back({path, skip::Reason::link});
    return true;
  });
}

uint64_t size_of(const fs::path& path) {
  // `lstat` measures a link, not its target. A tracked file deleted from the working tree is still
  // listed and counts as 0.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string message(std::string_view mac_name) {
  return "Uncommitted work, as sent to Vorn Cloud from " + std::string(mac_name.empty() ? "this Mac" : mac_name) +
         "\n\nVorn-Cloud: sent";
}

}  // namespace

Result<Packed> pack_git(const fs::path& folder, const git::Repo& repo, const PackOptions& options, Reporter& reporter) {
  if (repo.is_shallow()) return std::unexpected(Refused::git_failed(std::string(shallow)));
  const auto& root = repo.root;
  auto base = git::commit(root, "HEAD");
  auto branch = repo.branch();
  auto started = start(options.max_sealed);
  if (!started) return std::unexpected(started.error());

  auto tracked = git::paths(git::with(git::git(root), {"ls-files", "-z", "--cached"}));
  if (!tracked) return std::unexpected(tracked.error());
  auto others = git::paths(git::with(git::git(root), {"ls-files", "-z", "--others", "--exclude-standard"}));
  if (!others) return std::unexpected(others.error());
  auto [stay, skipped] = skip::untracked(root, *others, options.keep_rebuildable);
  drop_outside_links(root, stay, skipped);

  Files files;
  uint64_t bytes = 0;
  for (const auto* list : {&*tracked, &stay})
    for (const auto& path : *list) {
      files.emplace_back(path, size_of(root / path));
      bytes += files.back().second;
    }
  reporter.set_total(bytes);

  auto borrowed = git::Borrowed::create(repo);
  if (!borrowed) return std::unexpected(borrowed.error());
  // `stay` isn't passed on, so a path that is to be left out must be in `skipped` by now.
  auto tree = borrowed->working_tree(base, skipped);
  if (!tree) return std::unexpected(tree.error());
  auto sent = borrowed->commit(*tree, base, message(options.mac_name));
  if (!sent) return std::unexpected(sent.error());
  if (base) {
    // The ref names the last commit, not the uncommitted work: refs/heads/main on `main`,
    // refs/vorn/base when there is no branch, as with a detached HEAD.
    auto ref = branch ? "refs/heads/" + *branch : std::string("refs/vorn/base");
    if (auto set = borrowed->set_ref(ref, *base); !set) return std::unexpected(set.error());
  }
  if (auto set = borrowed->set_ref("refs/vorn/sent", *sent); !set) return std::unexpected(set.error());
  auto bundle = started->scratch / "repo.bundle";
  if (auto made = borrowed->bundle(bundle); !made) return std::unexpected(made.error());
  // From here progress counts the bundle's bytes, which the writer reads, instead of the working
  // files'.
  reporter.set_total(size_of(bundle));

  std::error_code ec;
  auto real = fs::weakly_canonical(folder, ec);
  auto subdir = skip::relative(root, ec ? folder : real);
  archive::Manifest manifest{.v = 1,
                             .kind = archive::Kind::git,
                             .project = name_of(options, root),
                             .origin = origin(root, options.mac_name),
                             .sent = *sent,
                             .made_at = now(),
                             .files = files.size(),
                             .bytes = bytes,
                             .skipped = folders_of(skipped),
                             .handoff = options.handoff};
  if (base)
    manifest.base = archive::Base{*base, branch};
  else
    manifest.branch = branch;
  // "." means the chosen folder is the repository's root, which needs no `subdir`.
  if (subdir != ".") manifest.subdir = subdir;
  manifest.mode = folder_mode(root);

  auto& writer = *started->writer;
  if (auto m = writer.manifest(manifest); !m) return std::unexpected(refused(m.error(), files));
  if (auto b = writer.file("repo.bundle", bundle, reporter); !b) return std::unexpected(refused(b.error(), files));
  return finish(std::move(*started), std::move(manifest), std::move(skipped), root, files, reporter);
}

}  // namespace transfer::pack
