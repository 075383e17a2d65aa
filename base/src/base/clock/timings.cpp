/*
 * Prints the time from construction to each mark, if the variable was present when the constructor
 * looked.
 */
#include "base/clock/timings.h"

#include <fmt/format.h>

namespace clocks {

Timings::Timings(std::string label, clocks::Clock& clock, const env::Env& env)
    : label_(std::move(label)), clock_(clock), start_(clock.now()), on_(env.get("VORN_TIMINGS").has_value()) {}

void Timings::mark(std::string_view step) {
  if (!on_) return;
  // Cut, not rounded: 1.9 ms prints as 1.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
  fmt::print(stderr, "vorn timing: {} {} at {} ms\n", label_, step, ms);
}

}  // namespace clocks
