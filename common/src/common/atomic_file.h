// Writing a file so that readers see the old bytes or the new ones, never
// a part: a temporary file beside it, created with the final mode, synced,
// then renamed into place and the folder synced. The temporary files that
// dead writers of a path left are cleared at this process's first write
// of that path.
//
//   if (auto done = atomic_file::write(path, json, 0600); !done) log(done.error().message());
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace atomic_file {

// The parent folder must exist. The file ends up with exactly `mode`.
std::expected<void, std::error_code> write(const std::filesystem::path& path, std::string_view bytes,
                                           mode_t mode = 0600);

// The same through `folder`, an open descriptor of `path`'s parent folder
// that the caller has checked: every step goes through it, never through
// the folder's name again.
std::expected<void, std::error_code> write_in(int folder, const std::filesystem::path& path, std::string_view bytes,
                                              mode_t mode = 0600);

}  // namespace atomic_file
