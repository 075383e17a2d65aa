#include "base/json/decode.h"

#include <fmt/format.h>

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

namespace detail {

std::string invalid_integer(const nlohmann::json& v, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected(v), expected);
}

std::string wrong_length(size_t got, std::string_view record, size_t fields) {
  return fmt::format("invalid length {}, expected struct {} with {} elements", got, record, fields);
}

std::string too_long(size_t got) { return fmt::format("invalid length {}, expected fewer elements in array", got); }

}  // namespace detail
}  // namespace json
