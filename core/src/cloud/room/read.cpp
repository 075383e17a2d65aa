/*
 * Reads JSON and UTF-8 text without throwing on a wrong shape. The JSON readers go through at(),
 * which turns a missing key or a non-object into JSON null; the typed readers then give nullopt,
 * empty text or false.
 */
#include "cloud/room/internal/read.h"

#include <limits>

#include "text/text.h"

namespace cloud::room::read {

using Json = nlohmann::json;

// The result points into value, which must outlive it; the shared null lasts for the whole run.
const Json& at(const Json& value, std::string_view key) {
  static const Json null;
  if (!value.is_object()) return null;
  auto it = value.find(key);
  return it == value.end() ? null : *it;
}

std::optional<std::string> text(const Json& value, std::string_view key) {
  const auto& v = at(value, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::string text_or(const Json& value, std::string_view key) { return text(value, key).value_or(""); }

std::optional<int64_t> integer(const Json& value) {
  // Must come first, as is_number_integer is also true for unsigned numbers. 9223372036854775808
  // is refused here instead of wrapping negative.
  if (value.is_number_unsigned()) {
    auto n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

std::optional<int64_t> integer(const Json& value, std::string_view key) { return integer(at(value, key)); }

bool is_true(const Json& value, std::string_view key) {
  const auto& v = at(value, key);
  return v.is_boolean() && v.get<bool>();
}

size_t chars(std::string_view text) { return text::chars(text); }

std::string first_chars(std::string_view text, size_t count) { return std::string(text::first_chars(text, count)); }

std::string last_chars(std::string_view text, size_t count) {
  size_t total = text::chars(text);
  if (total <= count) return std::string(text);
  // Skips the bytes of the leading characters: for 5 characters and a count of 2, the first 3.
  return std::string(text.substr(text::first_chars(text, total - count).size()));
}

// The views point into text, so they are valid only as long as it is.
std::vector<std::pair<char32_t, std::string_view>> scalars(std::string_view text) {
  std::vector<std::pair<char32_t, std::string_view>> out;
  for (size_t i = 0; i < text.size();) {
    auto first = text::first(text.substr(i));
    out.emplace_back(first->value, text.substr(i, first->size));
    i += first->size;
  }
  return out;
}

}  // namespace cloud::room::read
