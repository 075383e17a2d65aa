// What every reader takes from its records: counts, texts, times, lines.
#include <limits>

#include "base/json/read.h"
#include "spend/logs/fields.h"
#include "spend/logs/logs.h"
#include "base/utf8/utf8.h"

namespace spend::logs {

// Unsigned values are taken first because a count above the signed maximum would not survive the
// signed read below. -3, 2.5 and "7" all give 0.
std::uint64_t count_of(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = member(object, key);
  if (v == nullptr || !v->is_number_integer()) return 0;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  const auto n = v->get<std::int64_t>();
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// Only a line with invalid UTF-8 is rewritten before parsing; a valid one is parsed as it stands.
std::optional<nlohmann::json> parse(std::string_view line) {
  auto parsed = utf8::valid(line) ? json::parse(line, json::Duplicates::last_wins)
                                  : json::parse(utf8::lossy(line), json::Duplicates::last_wins);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The pointer leads into `object` and holds only while that value lives unchanged, so callers keep
// the parsed line for as long as they use its members.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const nlohmann::json* object_at(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = member(object, key);
  return v != nullptr && v->is_object() ? v : nullptr;
}

std::optional<std::string> text_of(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Negative numbers are kept, unlike in count_of. 2^63 gives none, where a plain cast would make it
// negative.
std::optional<std::int64_t> whole_of(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = member(object, key);
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  return v->get<std::int64_t>();
}

// Tests against max - b, which can't wrap, before adding: with a = max - 1 and b = 3 the result is
// max.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace spend::logs
