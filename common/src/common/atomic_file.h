// Writing a file so that readers see the old bytes or the new ones, never
// a part: a temporary file beside it, created with the final mode, synced,
// then renamed into place.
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

}  // namespace atomic_file
