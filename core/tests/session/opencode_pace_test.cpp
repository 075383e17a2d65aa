#include "session/opencode_pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace oc = opencode::session;
using std::chrono::milliseconds;

// The store's stamp numbered `n`: each number another state of the store.
oc::Stamp stamp(std::uint64_t n) { return {.db = {.size = n, .modified_ns = n}, .wal = {}}; }

// Looks at the store, each at a time (ms after the first read, taken at
// stamp 0) with the stamp then seen; gives the times of the looks that
// read it again.
struct Look {
  int at_ms;
  std::uint64_t stamp;
};
std::vector<int> reads(const std::vector<Look>& looks) {
  const clocks::Steady start{};
  oc::Pace pace(stamp(0), start);
  std::vector<int> out;
  for (const Look& look : looks) {
    const auto at = start + milliseconds(look.at_ms);
    if (!pace.due(stamp(look.stamp), at)) continue;
    pace.read(stamp(look.stamp), at);
    out.push_back(look.at_ms);
  }
  return out;
}

// Looks every `every` ms from `from` to `to`, each seeing a new stamp.
std::vector<Look> changing(int from, int to, int every, std::uint64_t first_stamp = 1) {
  std::vector<Look> out;
  for (int at = from; at <= to; at += every) out.push_back({at, first_stamp++});
  return out;
}

TEST(OpenCodePace, ReadsAChangingStoreLessAndLessOftenAndAStillOneAtOnce) {
  struct Case {
    const char* what;
    std::vector<Look> looks;
    std::vector<int> read;
  };
  std::vector<Look> turn_then_still = changing(500, 8000, 500);
  for (int at = 8200; at <= 10000; at += 200) turn_then_still.push_back({at, 999});
  std::vector<Look> still_between_turns = changing(500, 5000, 500);
  for (int at = 5200; at <= 6200; at += 200) still_between_turns.push_back({at, 500});
  for (const Look& look : changing(6400, 11000, 500, 600)) still_between_turns.push_back(look);
  const Case cases[] = {
      {"nothing changed", {{500, 0}, {5000, 0}, {60000, 0}}, {}},
      {"a long turn: the wait doubles up to 12 s", changing(500, 40000, 500), {1500, 4500, 10500, 22500, 34500}},
      {"the turn ends: read once the store held still for 1 s", turn_then_still, {1500, 4500, 9200}},
      {"a question waits: still, yet read no sooner than 1.5 s after the last read",
       {{100, 7}, {1100, 7}, {1300, 7}, {1500, 7}, {2000, 7}},
       {1500}},
      {"read on a still store, the wait starts over", still_between_turns, {1500, 4500, 6200, 7900, 10900}},
      {"looks far apart, the store changed at each",
       {{20000, 1}, {40000, 2}, {41000, 3}, {50000, 4}},
       {20000, 40000, 50000}},
  };
  for (const Case& c : cases) EXPECT_EQ(reads(c.looks), c.read) << c.what;
}

}  // namespace
