// Reading the loose JSON values the room is sent: a missing key or a value
// of another type reads as absent, never as a failure.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cloud::room::read {

// The value at `key` of an object, null when `value` isn't one or lacks it.
const nlohmann::json& at(const nlohmann::json& value, std::string_view key);
std::optional<std::string> text(const nlohmann::json& value, std::string_view key);
// The text at `key`, empty when absent or not text.
std::string text_or(const nlohmann::json& value, std::string_view key);
// A whole number in the signed 64-bit range; fractions and other values are none.
std::optional<int64_t> integer(const nlohmann::json& value);
std::optional<int64_t> integer(const nlohmann::json& value, std::string_view key);
bool is_true(const nlohmann::json& value, std::string_view key);
// The first `count` Unicode scalar values of `text`; the last `count`.
std::string first_chars(std::string_view text, size_t count);
std::string last_chars(std::string_view text, size_t count);
size_t chars(std::string_view text);
// Each character of `text` with its bytes (a broken byte reads as U+FFFD).
std::vector<std::pair<char32_t, std::string_view>> scalars(std::string_view text);

}  // namespace cloud::room::read
