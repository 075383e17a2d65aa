// Reading other programs' files and environment for the session readers:
// whole files bounded by a size limit, never throwing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/env/env.h"

namespace session::files {

// Files bigger than this are not read whole (a session file or summary
// is a few kilobytes; a transcript is read incrementally instead).
constexpr std::uintmax_t kWholeLimit = 256ull << 20;

// The file's bytes; none when it can't be read or is over the limit.
std::optional<std::string> read(const std::filesystem::path& path, std::uintmax_t limit = kWholeLimit);

// The environment variable when set and not empty.
std::optional<std::string> env(const char* name, const ::env::Env& env = ::env::process());

// Whether the text is 1 to 64 characters of hex digits and "-".
bool hex_id(std::string_view id);

}  // namespace session::files
