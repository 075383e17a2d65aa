// settings.json as it may be found after a hand edit: any bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "scratch.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz_support::scratch() / "settings.json";
  fuzz_support::put(file, std::string_view(reinterpret_cast<const char*>(data), size));
  (void)settings::Settings::load_from(file);
  return 0;
}
