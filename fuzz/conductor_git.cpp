// Git's output as the conductor reads it: the change list of
// `diff --name-status -z` and the failure text of a finished command.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conductor/git.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)conductor::git::read_changes(bytes);
  auto half = bytes.size() / 2;
  (void)conductor::git::said({false, std::string(bytes.substr(0, half)), std::string(bytes.substr(half))});
  return 0;
}
