// settings.json as it may be found after a hand edit: any bytes.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings.h"

namespace {

const std::filesystem::path& file() {
  static const std::filesystem::path path = [] {
    std::string d = (std::filesystem::temp_directory_path() / "settings-fuzz-XXXXXX").string();
    return std::filesystem::path(mkdtemp(d.data())) / "settings.json";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << std::string(reinterpret_cast<const char*>(data), size);
  (void)settings::Settings::load_from(file());
  return 0;
}
