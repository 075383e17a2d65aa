/*
 * Turns a summary's numbers and names into display text. Every absence length goes through
 * `duration`, and the sentences reuse the text of `counts` with its separator changed, so the
 * title, lead and spoken forms agree.
 */
#include "vornkit/attention/away_words.h"

#include "base/paths/paths.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

namespace VornKit::AwayWords {

using VornShared::L;

namespace {

std::int64_t count(const auto& list) { return static_cast<std::int64_t>(list.size()); }

std::string lastComponent(const std::string& path) { return std::string(paths::last_component(path).value_or("")); }

// The search resumes after the inserted text, so a replacement that contains `from` isn't replaced
// again.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Whole minutes, rounded down, choose the form: 7500 s are 125 min and give "2 h 5 min"; 97200 s
// are 1620 min and give "1 d 3 h". A negative length also counts as one minute.
std::string duration(std::int64_t seconds) {
  std::int64_t minutes = seconds < 60 ? 1 : seconds / 60;
  if (minutes >= 1440) {
    auto rest = minutes % 1440;
    // From a day on, leftover minutes are dropped: 1470 min read "1 d", and 1530 min read "1 d 1
    // h".
    if (rest < 60) return L("%lld d", {minutes / 1440});
    return L("%lld d %lld h", {minutes / 1440, rest / 60});
  }
  if (minutes < 60) return L("%lld min", {minutes});
  if (minutes % 60 == 0) return L("%lld h", {minutes / 60});
  return L("%lld h %lld min", {minutes / 60, minutes % 60});
}

namespace {

// The absence's length; the service's numbers are outside input, so a
// difference beyond 64 bits saturates.
std::string absence(const AwaySummary& summary) {
  std::int64_t length = 0;
  // An `until` before `since` needs no case of its own, because `duration` turns any negative
  // length into one minute.
  if (__builtin_sub_overflow(summary.until, summary.since, &length))
    length = summary.until > summary.since ? INT64_MAX : INT64_MIN;
  return duration(length);
}

}  // namespace

std::string title(const AwaySummary& summary) { return L("While you were away · %@", {absence(summary)}); }

std::optional<std::string> ran(const std::vector<std::string>& names, const std::vector<std::string>& stillWorking) {
  if (names.empty()) return std::nullopt;
  auto who = VornShared::joined(names, ", ");
  if (stillWorking.empty()) return L("Ran: %@", {who});
  // A single agent still working is named; several are only counted.
  if (stillWorking.size() == 1) return L("Ran: %@ · %@ still working", {who, stillWorking.front()});
  return L("Ran: %@ · %lld still working", {who, count(stillWorking)});
}

// With 0, 1 and 3 this gives "1 finished · 3 files changed". One has its own key because its
// wording differs from the plural.
std::string counts(std::int64_t waiting, std::int64_t finished, std::int64_t files) {
  std::vector<std::string> parts;
  if (waiting != 0) parts.push_back(waiting == 1 ? L("1 waiting for you") : L("%lld waiting for you", {waiting}));
  if (finished != 0) parts.push_back(finished == 1 ? L("1 finished") : L("%lld finished", {finished}));
  if (files != 0) parts.push_back(files == 1 ? L("1 file changed") : L("%lld files changed", {files}));
  if (parts.empty()) return L("Your agents worked");
  return VornShared::joined(parts, " · ");
}

std::string countsInSentence(std::int64_t waiting, std::int64_t finished, std::int64_t files) {
  return replaced(counts(waiting, finished, files), " · ", ", ");
}

std::optional<std::string> lead(const AwaySummary& summary) {
  if (summary.finished.empty()) return std::nullopt;
  // Waiting is passed as 0 to leave it out of the lead. Something has finished here, so the
  // fallback text of `counts` can't appear.
  return L("While you were away: %@.", {countsInSentence(0, count(summary.finished), summary.files)});
}

// The waiting count comes from the caller and may differ from the size of the summary's own list.
std::string spoken(const AwaySummary& summary, std::int64_t waiting) {
  return L("While you were away for %@: %@.",
           {absence(summary), countsInSentence(waiting, count(summary.finished), summary.files)});
}

std::string line(const AwaySummary::Finished& finished) {
  auto said = VornShared::CoreWords::say(finished.line);
  if (finished.turns < 2) return said;
  return L("%@ (%lld turns)", {said, finished.turns});
}

// `changed` is the total and `list` only supplies names: 5 changes with two or more listed files
// give two names "and 3 more".
std::optional<std::string> files(const std::vector<AwaySummary::File>& list, std::int64_t changed) {
  if (changed < 1) return std::nullopt;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.size() && i < 2; ++i) names.push_back(lastComponent(list[i].path));
  if (names.empty()) return changed == 1 ? L("1 file changed") : L("%lld files changed", {changed});
  auto joined = VornShared::joined(names, ", ");
  auto more = changed - count(names);
  // A total no larger than the names shown adds nothing, which also keeps a negative number out of
  // the text.
  if (more < 1) return joined;
  return L("%@ and %lld more", {joined, more});
}

}  // namespace VornKit::AwayWords
