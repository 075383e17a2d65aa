// An agent that seems stuck, an agent that will rarely ask because of its
// permission mode, and the short texts the person is shown for both.
#pragma once

#include "vornshared/codable/date.h"
#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <optional>
#include <string>

namespace VornShared {

struct Entry;

struct Stuck {
  enum class Why { sameError, noProgress, longRun };

  Why why = Why::sameError;
  std::optional<std::int64_t> count;  // repeats of the same error
  std::optional<Date> since;          // no progress since then
  bool operator==(const Stuck&) const = default;
};

enum class AsksRarely { auto_, bypass, acceptEdits };  // auto_: the word "auto"

constexpr auto json_enum(const Stuck::Why*) {
  return json::words<Stuck::Why>({{"same_error", Stuck::Why::sameError},
                                  {"no_progress", Stuck::Why::noProgress},
                                  {"long_run", Stuck::Why::longRun}});
}
constexpr auto json_enum(const AsksRarely*) {
  return json::words<AsksRarely>(
      {{"auto", AsksRarely::auto_}, {"bypass", AsksRarely::bypass}, {"accept_edits", AsksRarely::acceptEdits}});
}

inline auto json_record(const Stuck*) {
  return json::record("Stuck", json::required("why", &Stuck::why), json::field("count", &Stuck::count),
                      json::field<std::string>("since", &Stuck::since, dateFromText));
}

namespace StuckWords {

// The stuck line in English (it is not translated).
std::string english(const Stuck& stuck, Date at);
// The stuck line of a working agent that doesn't need the person; else none.
std::optional<std::string> line(const Entry& entry, Date at);
// The mode's short name and its one-sentence explanation, in the person's language.
std::string tag(AsksRarely mode);
std::string note(AsksRarely mode);

}  // namespace StuckWords
}  // namespace VornShared
