// The service's own state files as they may be found on disk after a
// crash or a hand edit: spend.json and away.json.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "away/away.h"
#include "scratch.h"
#include "spend/spend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto spend_file = fuzz_support::scratch() / "spend.json";
  const auto away_file = fuzz_support::scratch() / "away.json";
  fuzz_support::put(spend_file, bytes);
  fuzz_support::put(away_file, bytes);
  auto ledger = spend::Ledger::open(spend_file);
  (void)ledger.text();
  auto log = away::Log::open(away_file);
  (void)log.text();
  (void)log.summary(0, UINT64_MAX, {}, {});
  return 0;
}
