// The rating and the plain-words explanation the service attaches to a
// question; decoded from its replies and written again, with the same keys,
// when a question is offered to a paired phone.
#pragma once

#include "client/json_decode.h"

#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct Risk {
  // Ordered as listed: low < check < risky.
  enum class Level { low, check, risky };
  enum class Source { rules, model };

  Level level = Level::low;
  std::string reason;
  Source source = Source::rules;

  bool operator==(const Risk&) const = default;
};

// The words shown for a level, in the person's language.
std::string words(Risk::Level level);

struct Explanation {
  using Source = Risk::Source;

  struct Words {
    std::string what;
    std::optional<std::string> why;
    bool operator==(const Words&) const = default;
  };

  Words en;
  Words fr;
  Source source = Source::rules;

  // French or English by the first identifier of `preferred` that begins
  // with "fr" or "en" (case-sensitive); English when none does.
  const Words& words(const std::vector<std::string>& preferred) const;

  bool operator==(const Explanation&) const = default;
};

template <>
struct EnumWords<Risk::Level> {
  static constexpr std::array words{std::pair{Risk::Level::low, "low"}, std::pair{Risk::Level::check, "check"},
                                    std::pair{Risk::Level::risky, "risky"}};
};
template <>
struct EnumWords<Risk::Source> {
  static constexpr std::array words{std::pair{Risk::Source::rules, "rules"}, std::pair{Risk::Source::model, "model"}};
};

inline auto jsonRecord(const Risk*) {
  return record(required("level", &Risk::level), required("reason", &Risk::reason), required("source", &Risk::source));
}

inline auto jsonRecord(const Explanation*) {
  return record(required("en", &Explanation::en), required("fr", &Explanation::fr),
                required("source", &Explanation::source));
}

inline auto jsonRecord(const Explanation::Words*) {
  return record(required("what", &Explanation::Words::what), optional("why", &Explanation::Words::why));
}

Json encode(const Risk& risk);
Json encode(const Explanation& explanation);
Json encode(const Explanation::Words& words);

}  // namespace VornShared
