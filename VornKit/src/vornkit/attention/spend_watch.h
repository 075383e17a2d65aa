// When the app reads today's token spend again (at most every 30 seconds,
// on the monotonic clock so a wall clock set back never stops the reads)
// and which limit warnings were already given today, remembered in the
// preferences under "spend.told" so a restart doesn't repeat them.
#pragma once

#include "vornkit/helpers/clock.h"
#include "vornshared/models/spend.h"
#include "vornshared/runtime/user_defaults.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace VornKit {

// Not comparable: two watches over stores of the same domain in different
// folders are different watches, so every set of the model's field tells.
class SpendWatch {
 public:
  static constexpr Duration every = std::chrono::seconds(30);
  static constexpr std::string_view toldKey = "spend.told";

  explicit SpendWatch(VornShared::UserDefaults defaults) : defaults(std::move(defaults)) {}

  // True when a read is due now; it then counts as the last read.
  bool due(Instant now);
  // The next `due` answers true.
  void soon() { readAt.reset(); }
  // The level to warn about for this reply, if any.
  std::optional<VornShared::SpendLimit::Level> newly(const VornShared::SpendToday& today) const;
  // Remembers the warning; entries of other days go.
  void told(VornShared::SpendLimit::Level level, const std::string& day);

  std::optional<Instant> readAt;
  VornShared::UserDefaults defaults;
};

// The daily limits offered to the person, in tokens.
namespace SpendLimits {
inline constexpr std::array<std::uint64_t, 7> offered{10'000'000,  25'000'000,  50'000'000,   100'000'000,
                                                      250'000'000, 500'000'000, 1'000'000'000};
}  // namespace SpendLimits

}  // namespace VornKit
