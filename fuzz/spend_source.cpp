// A usage log read the way the ledger reads it: from a file, in two parts
// (a growing file), for each line-based agent kind; and the time stamps.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "spend/days.h"
#include "spend/source.h"

namespace {

const std::filesystem::path& file() {
  static const std::filesystem::path path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "spend-fuzz-XXXXXX").string();
    return std::filesystem::path(mkdtemp(dir.data())) / "log.jsonl";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)spend::iso_secs(bytes);
  for (auto kind : {spend::Kind::claude, spend::Kind::codex, spend::Kind::grok}) {
    spend::Source source(kind);
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes.substr(0, size / 2);
    source.refresh(file(), {});
    std::ofstream(file(), std::ios::binary | std::ios::app) << bytes.substr(size / 2);
    source.refresh(file(), {});
    (void)source.used_on("2026-03-01", spend::local_day);
  }
  return 0;
}
