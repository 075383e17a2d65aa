// Two file versions, split at the first zero byte pair, through the line
// diff and the shaping of its hunks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "snapshot/diff/diff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto cut = bytes.find(std::string("\0\0", 2));
  std::string old = bytes.substr(0, cut);
  std::string now = cut == std::string::npos ? std::string() : bytes.substr(cut + 2);
  auto diff = snapshot::diff::between("f", old, now, false);
  nlohmann::json shown = diff;
  (void)shown.dump();
  return 0;
}
