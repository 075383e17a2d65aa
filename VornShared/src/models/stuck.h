// An agent that seems stuck, an agent that will rarely ask because of its
// permission mode, and the short texts the person is shown for both.
#pragma once

#include "client/date.h"
#include "client/json_decode.h"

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

template <>
struct EnumWords<Stuck::Why> {
  static constexpr std::array words{std::pair{Stuck::Why::sameError, "same_error"},
                                    std::pair{Stuck::Why::noProgress, "no_progress"},
                                    std::pair{Stuck::Why::longRun, "long_run"}};
};
template <>
struct EnumWords<AsksRarely> {
  static constexpr std::array words{std::pair{AsksRarely::auto_, "auto"}, std::pair{AsksRarely::bypass, "bypass"},
                                    std::pair{AsksRarely::acceptEdits, "accept_edits"}};
};

inline auto jsonRecord(const Stuck*) {
  return record(required("why", &Stuck::why), optional("count", &Stuck::count),
                optional<std::string>("since", &Stuck::since, dateFromText));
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
