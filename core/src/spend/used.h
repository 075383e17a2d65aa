// Token use summed over model calls, and its price.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "spend/call.h"

namespace spend {

struct Tokens {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_write = 0;

  std::uint64_t total() const;
  void add(const Tokens& other);
  bool operator==(const Tokens&) const = default;
};

// The use of one log, or of several merged.
struct Used {
  Tokens tokens;                                // every counted call, priced or not
  double usd = 0;                               // the priced calls
  std::uint64_t unpriced = 0;                   // the tokens of calls without a price
  std::map<std::string, std::uint64_t> models;  // tokens by model name
  std::set<std::string> unpriced_models;

  // A call without tokens changes nothing; one without a model counts
  // under "unknown".
  void add(const Call& call);
  void merge(const Used& other);
  bool operator==(const Used&) const = default;
};

}  // namespace spend
