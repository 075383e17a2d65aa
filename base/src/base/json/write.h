// JSON text as the service writes it: compact wire lines with keys in byte
// order, and pretty files in record order. Invalid UTF-8 in strings is
// replaced by U+FFFD rather than failing the write.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace json {

// One line: no spaces, no line breaks; nlohmann::json keeps keys sorted.
std::string wire(const nlohmann::json& value);

// One line in record order, for files kept compact.
std::string compact(const nlohmann::ordered_json& value);

// Two-space indent, "key": value, no line feed after the last brace.
std::string pretty(const nlohmann::ordered_json& value);

// A value that may be absent, written as null when it is.
template <class J = nlohmann::json, class T>
J or_null(const std::optional<T>& value) {
  return value ? J(*value) : J(nullptr);
}

}  // namespace json
