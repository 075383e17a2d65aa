// Away summaries built in the tests, as the service's reply would hold
// them: the files count, when not given, is the finished elements' changes.
#pragma once

#include "vornkit/attention/away_summary.h"

#include <numeric>

namespace VornKitTest {

inline VornKit::AwaySummary awaySummary(std::int64_t since, std::int64_t until, bool happened,
                                        std::vector<VornKit::AwaySummary::Waiting> waiting,
                                        std::vector<VornKit::AwaySummary::Finished> finished,
                                        std::vector<std::string> ran, std::vector<std::string> stillWorking,
                                        std::optional<std::int64_t> files = std::nullopt) {
  auto total = files ? *files
                     : std::accumulate(finished.begin(), finished.end(), std::int64_t{0},
                                       [](std::int64_t sum, const auto& f) { return sum + f.changed; });
  return {since, until, happened, std::move(waiting), std::move(finished), std::move(ran), std::move(stillWorking),
          total};
}

}  // namespace VornKitTest
