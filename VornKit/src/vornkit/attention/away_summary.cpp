/*
 * Builds a summary in one call, filling in the file total when the caller gives none.
 */
#include "vornkit/attention/away_summary.h"

#include <numeric>

namespace VornKit {

AwaySummary AwaySummary::made(std::int64_t since, std::int64_t until, bool happened, std::vector<Waiting> waiting,
                              std::vector<Finished> finished, std::vector<std::string> ran,
                              std::vector<std::string> stillWorking, std::optional<std::int64_t> files) {
  // Presence decides, not the value: a given 0 stays 0, while none with finished elements of 2 and
  // 3 changes gives 5.
  auto total = files ? *files
                     : std::accumulate(finished.begin(), finished.end(), std::int64_t{0},
                                       [](std::int64_t sum, const Finished& f) { return sum + f.changed; });
  return {since, until, happened, std::move(waiting), std::move(finished), std::move(ran), std::move(stillWorking),
          total};
}

}  // namespace VornKit
