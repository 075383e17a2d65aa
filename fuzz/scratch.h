// What the targets that read files share: a private folder for the run
// under TMPDIR, removed when the run exits normally (scripts/fuzz.sh points
// TMPDIR into its own scratch for runs ended by time), a file written whole
// from bytes, and an input cut at NUL bytes into a fixed number of parts.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fuzz_support {

inline const std::filesystem::path& scratch() {
  static const std::filesystem::path made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return made;
}

inline void put(const std::filesystem::path& at, std::string_view bytes) {
  std::ofstream(at, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The input's NUL-separated parts, padded with empty ones (or cut) to `count`.
inline std::vector<std::string_view> parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<std::string_view> out;
  for (std::string_view rest(reinterpret_cast<const char*>(data), size);;) {
    const auto nul = rest.find('\0');
    out.push_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  out.resize(count);
  return out;
}

}  // namespace fuzz_support
