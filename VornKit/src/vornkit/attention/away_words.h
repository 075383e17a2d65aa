// The words that greet the person after an absence: the title with its
// length, the lead and spoken sentences, who ran, one line per finished
// agent and a short list of changed files. Each text is looked up under its
// English key; the joined counts and the joined file names are not.
#pragma once

#include "vornkit/attention/away_summary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornKit::AwayWords {

// "12 min", "2 h", "2 h 5 min", "1 d", "1 d 3 h"; under a minute counts as one.
std::string duration(std::int64_t seconds);
std::string title(const AwaySummary& summary);
std::optional<std::string> ran(const std::vector<std::string>& ran, const std::vector<std::string>& stillWorking);
// The counts that aren't 0, joined by " · "; "Your agents worked" when all are.
std::string counts(std::int64_t waiting, std::int64_t finished, std::int64_t files);
// None when nothing finished.
std::optional<std::string> lead(const AwaySummary& summary);
std::string spoken(const AwaySummary& summary, std::int64_t waiting);
std::string line(const AwaySummary::Finished& finished);
std::optional<std::string> files(const std::vector<AwaySummary::File>& files, std::int64_t changed);

// `counts` with its " · " turned into ", ", for sentences.
std::string countsInSentence(std::int64_t waiting, std::int64_t finished, std::int64_t files);

}  // namespace VornKit::AwayWords
