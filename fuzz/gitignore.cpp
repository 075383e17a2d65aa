// A project's .gitignore as the transfer reads it: the patterns of any
// bytes, each matched against a path taken from the input's first line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ignore/ignore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto newline = bytes.find('\n');
  const std::string_view path = bytes.substr(0, newline);
  const std::string_view file = newline == std::string_view::npos ? bytes : bytes.substr(newline + 1);
  for (const auto& pattern : ignore::parse(file)) (void)ignore::glob_match(pattern.glob, path);
  return 0;
}
