/*
 * Looks up the members of a JSON object by camelCase name and words the errors of decoding. Fields
 * indexes the keys once, converted by camelFromSnake and sorted, so that find can use a binary
 * search. An error starts with an empty path, and prefix adds segments from the innermost
 * outwards.
 */
#include "json_decode.h"

#include <algorithm>
#include <cctype>

namespace VornShared {

std::string DecodeError::description() const { return path.empty() ? what : path + " " + what; }

std::string camelFromSnake(std::string_view key) {
  auto first = key.find_first_not_of('_');
  if (first == std::string_view::npos) return std::string(key);
  auto last = key.find_last_not_of('_');
  std::string_view middle = key.substr(first, last - first + 1);
  // A key without an inner underscore keeps its capitals: "runId" stays as it is, where the loop
  // below would make it "runid".
  if (middle.find('_') == std::string_view::npos) return std::string(key);

  // Outer underscores are kept and inner ones dropped: "_run_id" becomes "_runId".
  std::string out(key.substr(0, first));
  bool firstWord = true;
  std::size_t at = 0;
  while (at < middle.size()) {
    auto end = middle.find('_', at);
    if (end == std::string_view::npos) end = middle.size();
    std::string_view word = middle.substr(at, end - at);
    for (std::size_t i = 0; i < word.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(word[i]);
      out += static_cast<char>(i == 0 && !firstWord ? std::toupper(c) : std::tolower(c));
    }
    if (!word.empty()) firstWord = false;
    at = end + 1;
  }
  out += key.substr(last + 1);
  return out;
}

Fields::Fields(const Json& object) {
  keys_.reserve(object.size());
  // Only pointers to the values are kept, so the object must outlive this Fields.
  for (const auto& [key, value] : object.items()) keys_.emplace_back(camelFromSnake(key), &value);
  // When two keys convert to one name, such as "run_id" and "runId", the stable sort keeps their
  // order and find returns the first.
  std::stable_sort(keys_.begin(), keys_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

const Json* Fields::find(std::string_view member) const {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), member,
                             [](const auto& entry, std::string_view name) { return entry.first < name; });
  if (it == keys_.end() || it->first != member) return nullptr;
  return it->second;
}

void Fields::fail(std::string_view member, std::string what) {
  // The first failure stays; later ones are dropped.
  if (!failure_) failure_ = DecodeError{std::string(member), std::move(what)};
}

namespace detail {

std::optional<DecodeError> mismatch(const Json& value, std::string_view expected) {
  std::string found = value.is_number() ? "a number" : value.is_string() ? "a string"
                    : value.is_boolean() ? "a boolean" : value.is_array() ? "a list"
                    : value.is_object() ? "an object" : "null";
  // Naming the kind would say little here, so the value itself is shown: "expects a whole number,
  // found 2.5".
  if (value.is_number() && (expected.starts_with("a whole") || expected == "a number"))
    found = value.dump();
  return DecodeError{"", "expects " + std::string(expected) + ", found " + found};
}

void prefix(DecodeError& error, std::string_view segment) {
  // Adding "[2]" and then "parts" to "title" gives "[2].title" and "parts[2].title": no dot goes
  // before a bracket.
  bool joined = error.path.empty() || error.path.front() == '[';
  error.path = std::string(segment) + (joined ? "" : ".") + error.path;
}

}  // namespace detail
}  // namespace VornShared
