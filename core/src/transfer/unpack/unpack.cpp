/*
 * Turns a received archive into a project folder of the workspace. `unpack` reads the manifest,
 * picks a name, builds the project in a scratch folder by extracting files or through
 * `unpack_git`, then moves it under its name and saves its record. The steps run in that order so
 * that a refusal or a failed extraction comes before anything at the target is touched. A project
 * sent again from the same origin takes over its earlier folder; others get a numbered name.
 */
#include "transfer/unpack/unpack.h"

#include <sys/stat.h>

#include <cerrno>

namespace transfer::unpack {

namespace {

constexpr int most_names = 999;

std::error_code last_error() { return {errno, std::system_category()}; }

bool present(const fs::path& path) {
  // `lstat` doesn't follow a link, so a link whose target is gone still counts as taking the name.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

struct Choice {
  std::string name;
  bool replace = false;
};

// The first free name, or the folder of the same project sent again.
Result<Choice> choose(const std::string& base, const archive::Manifest& manifest, const Machine& machine,
                      const Busy& busy) {
  // Tries the base name, then numbered ones: with "app" and "app-2" taken by other projects, the
  // third round gives "app-3". The first name that is either free or held by the same origin ends
  // the search, so a free "app" is chosen even when "app-2" came from this origin.
  for (int n = 1; n <= most_names; ++n) {
    auto name = n == 1 ? base : base + "-" + std::to_string(n);
    if (!present(machine.workspace / name)) {
      // The folder is gone, so a record still under this name describes an earlier project and
      // must not be taken for the new one's. Failing to remove it doesn't stop the choice.
      std::error_code ignored;
      fs::remove(machine.record_path(name), ignored);
      return Choice{name, false};
    }
    // Without an origin on both sides nothing shows that the two are the same project, so the
    // folder is left alone and the next number tried.
    if (!manifest.origin) continue;
    auto record = machine.record(name);
    if (!record || !record->origin || *record->origin != *manifest.origin) continue;
    // A folder an agent works in isn't swapped under it; the whole unpacking is refused instead of
    // moving on to another number.
    if (busy(name)) return std::unexpected(Refused::of(Refused::Code::busy));
    return Choice{name, true};
  }
  return std::unexpected(Refused::io_failed(text_of(machine.workspace / base), "every name is taken"));
}

// With the sent folder's permission bits as its files get theirs, when
// the archive gives them.
Done make_folder(const fs::path& path, std::optional<uint32_t> mode) {
  // The mask drops write permission for group and others, and the owner keeps full access so that
  // entries can be written inside: 0777 gives 0755, and 0500 gives 0700. The process's umask still
  // applies.
  if (::mkdir(path.c_str(), mode ? (*mode & 0755) | 0700 : 0777) != 0)
    return std::unexpected(Refused::io(path, last_error()));
  return {};
}

// The new copy takes the earlier one's place; when that fails, the earlier
// copy goes back where it was before its scratch folder is dropped.
Done replace(const fs::path& fresh, const fs::path& target, const fs::path& workspace) {
  auto replaced = Scratch::within(workspace, "replaced");
  if (!replaced) return std::unexpected(replaced.error());
  auto aside = *replaced / "project";
  std::error_code ec;
  // The earlier copy has to move out first, as a rename can't replace a folder that has files in
  // it.
  fs::rename(target, aside, ec);
  if (ec) return std::unexpected(Refused::io(target, ec));
  fs::rename(fresh, target, ec);
  if (ec) {
    std::error_code back;
    fs::rename(aside, target, back);
    // Reports why the new copy couldn't move in, whether or not the earlier one could be put back;
    // `back` keeps that second result apart from `ec`.
    return std::unexpected(Refused::io(target, ec));
  }
  return {};
}

}  // namespace

Result<Unpacked> unpack(const fs::path& archive, std::string_view transfer_id,
                        const std::optional<std::string>& asked_name, const Machine& machine, const Busy& busy,
                        Reporter& reporter) {
  auto manifest = archive::manifest_of(archive);
  if (!manifest) return std::unexpected(manifest.error());
  auto base = slug(asked_name ? *asked_name : manifest->project, 60, "project");
  auto choice = choose(base, *manifest, machine, busy);
  if (!choice) return std::unexpected(choice.error());
  if (auto began = reporter.begin(Phase::unpacking, manifest->bytes); !began) return std::unexpected(began.error());
  std::error_code ec;
  fs::create_directories(machine.workspace, ec);
  if (ec) return std::unexpected(Refused::io(machine.workspace, ec));
  // The scratch folder is made inside the workspace so that the final rename stays on one file
  // system, where a folder can be moved without copying.
  auto incoming = Scratch::within(machine.workspace, "incoming");
  if (!incoming) return std::unexpected(incoming.error());
  auto project = *incoming / "project";
  if (auto made = make_folder(project, manifest->mode); !made) return std::unexpected(made.error());

  ProjectRecord record{.v = 1,
                       .name = choice->name,
                       .kind = manifest->kind,
                       .origin = manifest->origin,
                       .base = manifest->base,
                       .sent = {std::string(transfer_id), manifest->made_at},
                       .received_at = now(),
                       .sent_commit = manifest->sent,
                       .subdir = manifest->subdir,
                       .skipped = manifest->skipped};
  if (manifest->kind == archive::Kind::folder) {
    Extract extract{project, true};
    archive::Declared declared(archive, manifest->files, manifest->bytes);
    auto read = archive::read(archive, [&](archive::Entry& entry) -> Done {
      constexpr std::string_view prefix = "files/";
      if (!entry.name.starts_with(prefix)) return {};
      // Only files draw on the declared count and bytes, and they do so before being written, so
      // an entry beyond them is refused with nothing of it on disk.
      if (entry.kind == archive::EntryKind::file)
        if (auto held = declared.take(entry.size); !held) return held;
      // The name is cut to what follows the prefix: "files/src/a.c" is written as "src/a.c" under
      // the project. A folder or link yields no record, hence the check below.
      auto file = extract.write(std::string_view(entry.name).substr(prefix.size()), entry);
      if (!file) return std::unexpected(file.error());
      if (*file) record.files.push_back(std::move(**file));
      return reporter.add(entry.size);
    });
    if (!read) return std::unexpected(read.error());
    // Runs after the last entry, when no further link can change where an earlier one leads.
    extract.drop_links_outside();
  } else {
    auto branch = unpack_git(archive, transfer_id, *manifest, incoming->path(), project, reporter);
    if (!branch) return std::unexpected(branch.error());
    // A git project's record carries the branch and leaves `files` empty.
    record.sent_branch = std::move(*branch);
  }
  if (auto finished = reporter.finish(); !finished) return std::unexpected(finished.error());

  auto target = machine.workspace / choice->name;
  if (choice->replace) {
    if (auto moved = replace(project, target, machine.workspace); !moved) return std::unexpected(moved.error());
  } else {
    fs::rename(project, target, ec);
    if (ec) return std::unexpected(Refused::io(target, ec));
  }
  if (auto saved = machine.save_record(record); !saved) return std::unexpected(saved.error());
  return Unpacked{choice->name, target, std::move(*manifest), record.sent_branch, record.kind, choice->replace};
}

}  // namespace transfer::unpack
