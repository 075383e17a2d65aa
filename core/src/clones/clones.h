// File clones: one entry copied so that it shares its data with the source
// where the file system can (ioctl FICLONE on Btrfs, XFS, bcachefs), else a
// plain copy of the bytes. Either way the copy keeps the source's mode and
// times, and a link is copied as a link, never followed. `private_size`
// says honestly what a copy costs: the bytes not shared with any clone.
//
// No state, no lock; safe from any thread.
//
//   if (auto done = clones::file(from, to); !done) log(done.error().message());
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

namespace clones {

// Copies the entry `from` (a regular file or a symbolic link, looked at
// without following it) to `to`, which must not exist yet. A path holding a
// NUL byte fails as invalid input (EINVAL).
std::expected<void, std::error_code> file(const std::filesystem::path& from, const std::filesystem::path& to);

// The same, with the target named relative to an open folder: `name` is
// one plain component created in `dir` without following links.
std::expected<void, std::error_code> file_at(const std::filesystem::path& from, int dir, const std::string& name);

// The bytes that belong to the file at `path` alone (links not followed):
// extents shared with a clone don't count. Where the file system can't
// tell, every allocated byte counts, which is what a plain copy costs.
// 0 when the file can't be looked at.
std::uint64_t private_size(const std::filesystem::path& path);

}  // namespace clones
