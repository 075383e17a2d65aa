// A received sealed transfer file, opened with fixed keys: the header, the
// chunk count and every tag check.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/hpke.h"
#include "scratch.h"
#include "transfer/seal/seal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path sealed = fuzz_support::scratch() / "sealed";
  static const std::filesystem::path plain = fuzz_support::scratch() / "sealed.plain";
  fuzz_support::put(sealed, std::string_view(reinterpret_cast<const char*>(data), size));
  transfer::seal::Keys keys;
  keys.own = hpke::derive_private("cloud");
  keys.peer = *hpke::public_of(hpke::derive_private("mac"));
  auto reporter = transfer::Reporter::quiet();
  (void)transfer::seal::open_file(sealed, plain, "t-1", false, keys, reporter);
  return 0;
}
