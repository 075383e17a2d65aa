// One model call as an agent's log records it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace spend {

struct Call {
  std::optional<std::string> model;  // none: listed as "unknown", unpriced
  std::int64_t at = 0;               // seconds since 1970-01-01 UTC
  std::uint64_t input = 0;           // fresh prompt tokens, neither read from nor written to the cache
  std::uint64_t output = 0;          // completion tokens, reasoning included
  std::uint64_t cache_read = 0;
  std::uint64_t cache_write = 0;     // every lifetime together
  std::uint64_t cache_write_1h = 0;  // the part written with a one-hour lifetime
  std::uint64_t prompt = 0;          // the whole prompt, as price thresholds count it
  bool fast = false;                 // the provider's fast mode: unpriced

  bool operator==(const Call&) const = default;
};

}  // namespace spend
