// The readers of git's and gh's output: status entries, log lines, a
// remote's address, the pull-request list, the address gh printed and the
// words of a failed push, each given the whole input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "git/project.h"
#include "git/pull.h"
#include "git/remote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)commit::porcelain(text);
  (void)commit::pull::commit_lines(text);
  (void)commit::pull::parse_github(text);
  (void)commit::pull::open_url(text);
  (void)commit::pull::address_in(text);
  (void)commit::pull::push_code(text);
  (void)commit::pull::encode_path(text);
  return 0;
}
