/*
 * Builds the wording of decode failures: a mismatch starts with no path, and each enclosing list,
 * map or record prefixes its own segment as the error returns outward, with record keys first
 * turned into member names.
 */
#include "client/json_decode.h"

namespace VornShared {

std::string DecodeError::description() const { return path.empty() ? what : path + " " + what; }

std::string camelFromSnake(std::string_view key) {
  auto first = key.find_first_not_of('_');
  // A key of underscores alone, or an empty one, has no word to convert.
  if (first == std::string_view::npos) return std::string(key);
  auto last = key.find_last_not_of('_');
  std::string_view middle = key.substr(first, last - first + 1);
  if (middle.find('_') == std::string_view::npos) return std::string(key);

  std::string out(key.substr(0, first));
  bool firstWord = true;
  std::size_t at = 0;
  while (at < middle.size()) {
    auto end = middle.find('_', at);
    if (end == std::string_view::npos) end = middle.size();
    std::string_view word = middle.substr(at, end - at);
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = word[i];
      bool upper = i == 0 && !firstWord;
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // Capitals after a word's first letter are lowered, so "a_URL" gives "aUrl".
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      out += c;
    }
    if (!word.empty()) firstWord = false;
    // Doubled underscores yield an empty word that adds nothing: "a__b" gives "aB".
    at = end + 1;
  }
  out += key.substr(last + 1);
  return out;
}

namespace detail {

std::optional<DecodeError> mismatch(const Json& value, std::string_view expected) {
  std::string found = value.is_number()    ? "a number"
                      : value.is_string()  ? "a string"
                      : value.is_boolean() ? "a boolean"
                      : value.is_array()   ? "a list"
                      : value.is_object()  ? "an object"
                                           : "null";
  // A number can fail by range or fraction, so its value is shown: "expects a whole number, found
  // 1.5".
  if (value.is_number() && (expected.starts_with("a whole") || expected == "a number")) found = value.dump();
  return DecodeError{"", "expects " + std::string(expected) + ", found " + found};
}

void prefix(DecodeError& error, std::string_view segment) {
  // An index attaches without a dot: "entries" before "[2].id" gives "entries[2].id".
  bool joined = error.path.empty() || error.path.front() == '[';
  error.path = std::string(segment) + (joined ? "" : ".") + error.path;
}

}  // namespace detail
}  // namespace VornShared
