// A snapshot's record taken.json as it may be found on disk: read, and a
// record read once reads back the same from the text it writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "snapshot/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = snapshot::Record::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  const std::string text = record->text();
  auto again = snapshot::Record::parse(text);
  if (!again || again->text() != text) std::abort();
  return 0;
}
