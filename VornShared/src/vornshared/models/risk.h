// The rating and the plain-words explanation the service attaches to a
// question; decoded from its replies and written again, with the same keys,
// when a question is offered to a paired phone.
#pragma once

#include "vornshared/codable/reply_decode.h"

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

constexpr auto json_enum(const Risk::Level*) {
  return json::words<Risk::Level>(
      {{"low", Risk::Level::low}, {"check", Risk::Level::check}, {"risky", Risk::Level::risky}});
}
constexpr auto json_enum(const Risk::Source*) {
  return json::words<Risk::Source>({{"rules", Risk::Source::rules}, {"model", Risk::Source::model}});
}

inline auto json_record(const Risk*) {
  return json::record("Risk", json::required("level", &Risk::level), json::required("reason", &Risk::reason),
                      json::required("source", &Risk::source));
}

inline auto json_record(const Explanation*) {
  return json::record("Explanation", json::required("en", &Explanation::en), json::required("fr", &Explanation::fr),
                      json::required("source", &Explanation::source));
}

inline auto json_record(const Explanation::Words*) {
  return json::record("Words", json::required("what", &Explanation::Words::what),
                      json::field("why", &Explanation::Words::why));
}

}  // namespace VornShared
