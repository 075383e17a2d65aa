/*
 * Builds the failure texts for the decoder templates in decode.h, which find what is wrong with a
 * JSON value and call here for the words. `Rules::texts` picks the wording: `keys` gives a text
 * with an empty path, while `members` gives a shorter text and fills the path. That path grows
 * from the inside out: a failure starts at the value that caused it, and `place` puts one segment
 * in front at each enclosing level. Nothing here keeps state between calls.
 */
#include "base/json/decode.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace json {
namespace {

// Strings are shown quoted, with the escapes a reader expects.
std::string shown(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Floating point always shows a decimal point or an exponent.
std::string floating(double d) {
  std::string s = fmt::format("{}", d);
  // The `n` in the set catches "nan" and "inf", which must not get a ".0"; "1e+20" is left alone
  // by its `e`, and "3" becomes "3.0".
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string unexpected(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<int64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", floating(v.get<double>()));
    case nlohmann::json::value_t::string:
      return "string " + shown(v.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    // Reached by the library's two remaining types, binary and discarded.
    default:
      return "bytes";
  }
}

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected(v), expected);
}

std::string unknown_variant(std::string_view word, const std::vector<std::string_view>& words) {
  std::string list;
  if (words.empty()) return fmt::format("unknown variant `{}`, there are no variants", word);
  if (words.size() == 1) {
    list = fmt::format("`{}`", words[0]);
  } else if (words.size() == 2) {
    list = fmt::format("`{}` or `{}`", words[0], words[1]);
  } else {
    list = "one of ";
    for (size_t i = 0; i < words.size(); ++i) list += fmt::format("{}`{}`", i ? ", " : "", words[i]);
  }
  return fmt::format("unknown variant `{}`, expected {}", word, list);
}

std::string Failure::description() const { return path.empty() ? what : path + " " + what; }

// Underscores at either end are kept and only the middle is joined: "_a_b_" splits into "_", "a_b"
// and "_", and comes out as "_aB_". An empty or all-underscore key is returned unchanged.
std::string camel_from_snake(std::string_view key) {
  auto first = key.find_first_not_of('_');
  if (first == std::string_view::npos) return std::string(key);
  auto last = key.find_last_not_of('_');
  std::string_view middle = key.substr(first, last - first + 1);
  if (middle.find('_') == std::string_view::npos) return std::string(key);

  std::string out(key.substr(0, first));
  bool first_word = true;
  size_t at = 0;
  while (at < middle.size()) {
    auto end = middle.find('_', at);
    if (end == std::string_view::npos) end = middle.size();
    std::string_view part = middle.substr(at, end - at);
    for (size_t i = 0; i < part.size(); ++i) {
      char c = part[i];
      bool upper = i == 0 && !first_word;
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // The rest of each word is lowered, so "max_URL" gives "maxUrl"; a key that returned early
      // above keeps its capitals.
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      out += c;
    }
    if (!part.empty()) first_word = false;
    // Steps over the underscore, or past the end after the last word, which ends the loop. A
    // doubled underscore gives an empty part that adds nothing: "a__b" becomes "aB".
    at = end + 1;
  }
  out += key.substr(last + 1);
  return out;
}

namespace detail {
namespace {

// "a number" or, where a number was expected, the number itself.
std::string found(const nlohmann::json& v, std::string_view expected) {
  // `expected` is matched by its wording, so the phrases in decode.h ("a whole number...", "a
  // number") must keep these beginnings or the number itself is no longer shown.
  if (v.is_number()) return expected.starts_with("a whole") || expected == "a number" ? v.dump() : "a number";
  if (v.is_string()) return "a string";
  if (v.is_boolean()) return "a boolean";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return "null";
}

}  // namespace

Failure mismatch(const nlohmann::json& v, Expect expected, const Rules& rules) {
  if (rules.texts == Texts::keys) return {"", invalid_type(v, expected.keys)};
  return {"", fmt::format("expects {}, found {}", expected.members, found(v, expected.members))};
}

Failure out_of_range(const nlohmann::json& v, Expect expected, const Rules& rules) {
  if (rules.texts == Texts::keys)
    return {"", fmt::format("invalid value: {}, expected {}", unexpected(v), expected.keys)};
  // The members wording has no separate range text: -1 for an unsigned member reads "expects a
  // whole number of at least 0, found -1".
  return mismatch(v, expected, rules);
}

Failure missing(std::string_view key, const Rules& rules) {
  if (rules.texts == Texts::keys) return {"", fmt::format("missing field `{}`", key)};
  // The path is set here because `from_object` returns a missing key without calling `place` for
  // it; enclosing levels still add theirs.
  return {camel_from_snake(key), "is missing"};
}

Failure unknown_word(std::string_view word, const std::vector<std::string_view>& words, const Rules& rules) {
  if (rules.texts == Texts::keys) return {"", unknown_variant(word, words)};
  return {"", fmt::format("\"{}\" is not one of {}", word, fmt::join(words, ", "))};
}

Failure wrong_length(size_t got, std::string_view record, size_t fields) {
  return {"", fmt::format("invalid length {}, expected struct {} with {} elements", got, record, fields)};
}

Failure too_long(size_t got) { return {"", fmt::format("invalid length {}, expected fewer elements in array", got)}; }

void place(Failure& failure, const std::string& segment, const Rules& rules) {
  if (rules.texts == Texts::keys) return;
  // No dot goes before an index or at the innermost end: "confidence" under "question", "[2]" and
  // "entries" grows to "question.confidence", "[2].question.confidence", then
  // "entries[2].question.confidence".
  bool joined = failure.path.empty() || failure.path.front() == '[';
  failure.path = segment + (joined ? "" : ".") + failure.path;
}

}  // namespace detail
}  // namespace json
