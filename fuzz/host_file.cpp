// host.json as it may be found on disk: any bytes. What loads saves and
// loads again as the same identity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/store/store.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz_support::scratch() / "host.json";
  fuzz_support::put(file, std::string_view(reinterpret_cast<const char*>(data), size));
  auto loaded = cloud::store::HostIdentity::load(file);
  if (!loaded || !*loaded) return 0;
  if (!(*loaded)->save(file)) std::abort();
  auto again = cloud::store::HostIdentity::load(file);
  if (!again || !*again || **again != **loaded) std::abort();
  return 0;
}
