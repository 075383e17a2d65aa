// Where a test finds the build's programs and the checkout's files. Read at
// run time from the running program's own place rather than compiled in,
// so that no compile holds the clone's path and every clone of the tree
// shares the compiler cache.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test_paths {

namespace detail {

// The nearest folder above the running program that holds CMakeCache.txt.
inline std::string find_build() {
  std::error_code failed;
  auto dir = std::filesystem::read_symlink("/proc/self/exe", failed).parent_path();
  for (; !failed && dir.has_relative_path(); dir = dir.parent_path())
    if (std::filesystem::exists(dir / "CMakeCache.txt")) return dir.string();
  throw std::runtime_error("no CMakeCache.txt above the running program");
}

inline std::string cached(const std::string& build, std::string_view key) {
  std::ifstream in(build + "/CMakeCache.txt");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return line.substr(key.size());
  throw std::runtime_error(std::string(key) + " is not in " + build + "/CMakeCache.txt");
}

}  // namespace detail

// The build folder.
inline const std::string& build_dir() {
  static const std::string dir = detail::find_build();
  return dir;
}

// The checkout the build was configured from.
inline const std::string& source_dir() {
  static const std::string dir = detail::cached(build_dir(), "CMAKE_HOME_DIRECTORY:INTERNAL=");
  return dir;
}

}  // namespace test_paths
