// How an inbox entry is described to the app on every listing: whether it
// needs the person, what the agent does or last said, whether it looks
// stuck, what it was last asked, its project and branch, its part of a
// split goal, for an agent outside the pane servers where it runs, and how
// a standing allowance shows on it. The rules are pure; what they read is
// gathered in the background (describing/describing.h).
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "inbox/inbox.h"
#include "parts/kept.h"
#include "parts/parts.h"

namespace describing {

using parts::Facts;
using parts::Parts;

// Adds the description keys to the entry's own JSON object; `waited_ms`
// is how long it has waited by now, `now_ms` the wall clock in ms since
// the epoch.
void describe(const inbox::Entry& entry, const Facts& facts, std::uint64_t waited_ms, std::uint64_t now_ms,
              nlohmann::json& object);

// The entry's JSON object, waited `waited_ms` by now, with the description
// keys and the standing-allowance keys: a covered question is shown as
// work in progress; one that may be allowed carries "can_allow" {"what",
// "words"}; an automatic answer 60 s old or older is no longer shown.
nlohmann::json described(Parts& parts, const inbox::Entry& entry, std::uint64_t waited_ms, const Facts& facts);

// `described` in two steps, so a listing can keep the first while the
// entry and its facts stay as they are: `settled` gives every key, those
// the clock moves as of no time at all, and `timed` gives those as of now.
nlohmann::json settled(const inbox::Entry& entry, const Facts& facts);

struct Timed {
  nlohmann::json quiet_since, stuck;
  std::uint64_t waited_ms = 0;
  bool allowed_gone = false;  // an automatic answer shown its 60 s: "allowed" is left out
};
// The clock as one listing reads it, once for all its entries.
struct Now {
  std::uint64_t wall_ms = 0;  // since the epoch
  clocks::Steady steady;
};
Now now_of(Parts& parts);
Timed timed(const Now& now, const inbox::Entry& entry, std::uint64_t waited_ms, const Facts& facts);

}  // namespace describing
