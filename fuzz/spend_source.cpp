// A usage log read the way the ledger reads it: from a file, in two parts
// (a growing file), for each line-based agent kind; and the time stamps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch.h"
#include "spend/days.h"
#include "spend/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto file = fuzz_support::scratch() / "log.jsonl";
  (void)spend::iso_secs(bytes);
  for (auto kind : {spend::Kind::claude, spend::Kind::codex, spend::Kind::grok}) {
    spend::Source source(kind);
    fuzz_support::put(file, bytes.substr(0, size / 2));
    source.refresh(file, {});
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes.substr(size / 2);
    source.refresh(file, {});
    (void)source.used_on("2026-03-01", spend::local_day);
  }
  return 0;
}
