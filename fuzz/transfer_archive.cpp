// A received transfer archive: the zstd stream, the tar headers, the pax
// records, the manifest and the entry checks, with a step that reads every
// entry's content.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "scratch.h"
#include "transfer/archive/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path = fuzz_support::scratch() / "in.tar.zst";
  fuzz_support::put(path, std::string_view(reinterpret_cast<const char*>(data), size));
  char buffer[4096];
  (void)transfer::archive::read(path, [&](transfer::archive::Entry& entry) -> transfer::Done {
    for (;;) {
      auto n = entry.data->read(buffer, sizeof buffer);
      if (!n) return std::unexpected(transfer::Refused::io_failed(entry.name, n.error()));
      if (*n == 0) return {};
    }
  });
  (void)transfer::archive::manifest_of(path);
  return 0;
}
