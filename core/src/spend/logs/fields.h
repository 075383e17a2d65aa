// Reading the agents' JSON records without throwing: members of objects
// only, every other shape counting as missing.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spend::logs {

// The member `key` of `object`, or null when `object` isn't an object or has no such key.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);
// The member when it is an object.
const nlohmann::json* object_at(const nlohmann::json& object, std::string_view key);
std::optional<std::string> text_of(const nlohmann::json& object, std::string_view key);
// A whole number that fits 64 bits signed.
std::optional<std::int64_t> whole_of(const nlohmann::json& object, std::string_view key);

// Sums that stop at the largest count, differences that stop at 0.
std::uint64_t plus(std::uint64_t a, std::uint64_t b);
std::uint64_t minus(std::uint64_t a, std::uint64_t b);

}  // namespace spend::logs
