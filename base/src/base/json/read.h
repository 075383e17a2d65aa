// The strict JSON reader: one value, only white space after it, and error
// texts in the form "expected value at line 1 column 1" that the app and
// the logs already know.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace json {

enum class Duplicates { last_wins, refuse };

// Parses `text` as exactly one JSON value. With Duplicates::refuse a key
// given twice in any object fails with "duplicate field `key` at line L
// column C".
std::expected<nlohmann::json, std::string> parse(std::string_view text, Duplicates duplicates = Duplicates::refuse);

}  // namespace json
