/*
 * Reads a state file whole, wording each failure as a clause that set_aside() can print in its
 * message.
 */
#include "base/json/state_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>

#include "base/files/files.h"

namespace json {

namespace fs = std::filesystem;

std::expected<std::optional<std::string>, std::string> state_text(const fs::path& path) {
  std::error_code ec;
  // Looks at the link itself, so a dangling link isn't taken for a missing file.
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  auto text = files::read(path, kMostStateBytes, files::Links::follow);
  if (text) return std::move(*text);
  // errno still holds what files::read left, so nothing that may change it can come between.
  switch (errno) {
    case EINVAL:
      return std::unexpected("it isn't a plain file");
    case EFBIG:
      return std::unexpected(fmt::format("it holds more than {} MiB", kMostStateBytes >> 20));
    case ETIMEDOUT:
      return std::unexpected("it took too long to read");
    default:
      return std::unexpected("it can't be read");
  }
}

void set_aside(const fs::path& path, std::string_view part, std::string_view why) {
  fs::path aside = path;
  aside += ".unreadable";
  std::error_code ec;
  // On POSIX this replaces an earlier file of that name, so only the latest is kept.
  fs::rename(path, aside, ec);
  fmt::print(stderr, "{}: {} couldn't be read ({}); {}, and it starts empty\n", part, path.string(), why,
             ec ? "it stays where it is" : "it is kept as " + aside.string());
}

}  // namespace json
