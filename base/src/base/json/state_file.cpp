#include "base/json/state_file.h"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace json {

namespace fs = std::filesystem;

std::expected<std::optional<std::string>, std::string> state_text(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("it can't be opened");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("it can't be read");
  return text;
}

void set_aside(const fs::path& path, std::string_view part, std::string_view why) {
  fs::path aside = path;
  aside += ".unreadable";
  std::error_code ec;
  fs::rename(path, aside, ec);
  fmt::print(stderr, "{}: {} couldn't be read ({}); {}, and it starts empty\n", part, path.string(), why,
             ec ? "it stays where it is" : "it is kept as " + aside.string());
}

}  // namespace json
