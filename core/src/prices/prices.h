// The built-in price list of the models the agents use, in US dollars per
// million tokens, and the rule that prices one model call. Compiled in:
// nothing reads or fetches prices at run time, so a report carries the
// list's date (`AS_OF`) for the app to say how current it is.
//
//   auto usd = prices::cost(call.model, call.fast, call.prompt, call.input, call.output,
//                           call.cache_read, call.cache_write, call.cache_write_1h);
//   if (!usd) ...;  // unpriced: no model, fast mode, not listed, or above a threshold
//
// Pure functions over constant data; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace prices {

// Dollars per million tokens.
struct Rates {
  double input = 0;
  double output = 0;
  double cache_read = 0;
  double cache_write = 0;     // the default cache lifetime
  double cache_write_1h = 0;  // the one-hour lifetime
};

struct Price {
  std::string_view model;
  Rates rates;                             // up to the threshold, or always without one
  std::optional<std::uint64_t> threshold;  // prompt tokens per call
  std::optional<Rates> above;              // none: above the threshold is unpriced
};

inline constexpr std::string_view AS_OF = "2026-11-16";

extern const std::array<Price, 33> TABLE;

// The row of `model`: the exact name, else the name without a final "-"
// and eight digits (a dated release); never shortened twice.
const Price* of(std::string_view model);

// The call's dollars, or none when it is unpriced.
std::optional<double> cost(std::optional<std::string_view> model, bool fast, std::uint64_t prompt, std::uint64_t input,
                           std::uint64_t output, std::uint64_t cache_read, std::uint64_t cache_write,
                           std::uint64_t cache_write_1h);

}  // namespace prices
