// The service's own state files as they may be found on disk after a
// crash or a hand edit: spend.json and away.json.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "away/away.h"
#include "spend/spend.h"

namespace {

const std::filesystem::path& dir() {
  static const std::filesystem::path path = [] {
    std::string d = (std::filesystem::temp_directory_path() / "state-fuzz-XXXXXX").string();
    return std::filesystem::path(mkdtemp(d.data()));
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto spend_file = dir() / "spend.json";
  const auto away_file = dir() / "away.json";
  std::ofstream(spend_file, std::ios::binary | std::ios::trunc) << bytes;
  std::ofstream(away_file, std::ios::binary | std::ios::trunc) << bytes;
  auto ledger = spend::Ledger::open(spend_file);
  (void)ledger.text();
  auto log = away::Log::open(away_file);
  (void)log.text();
  (void)log.summary(0, UINT64_MAX, {}, {});
  return 0;
}
