// File helpers of the snapshot module.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace snapshot::internal {

// An open descriptor, closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// The whole file, or none when it can't be read, isn't a regular file
// (a link included) or is over 256 MiB.
std::optional<std::string> read_file(const std::filesystem::path& path);
// The entries of a folder, in the order listed; none when it can't be listed.
std::vector<std::filesystem::path> entries(const std::filesystem::path& folder);
// The canonical path, or none.
std::optional<std::filesystem::path> canonical(const std::filesystem::path& path);
// Whether the path is a folder, links not followed.
bool is_folder(const std::filesystem::path& path);

}  // namespace snapshot::internal
