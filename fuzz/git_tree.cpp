// A sent commit's tree listing as git prints it for a received bundle
// ("ls-tree -r -l -z"): the paths and sizes are the sender's. The first
// two bytes set the limits and the size of the pieces the listing comes
// in; any bytes are counted or refused, never a crash.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transfer/git/git.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t most = data[0];
  const std::size_t piece = std::size_t{data[1]} + 1;
  std::string_view listing(reinterpret_cast<const char*>(data + 2), size - 2);
  transfer::git::TreeCount count(most, most << 8);
  while (!listing.empty()) {
    const auto part = listing.substr(0, std::min(piece, listing.size()));
    listing.remove_prefix(part.size());
    if (!count.add(part)) break;
  }
  (void)count.done();
  return 0;
}
