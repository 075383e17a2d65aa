// The words of the app side's enumerations: each enum class names its cases
// and their JSON texts once, in declaration order, by declaring
// `constexpr auto json_enum(const E*)` beside it (base/json/decode.h).
// rawValue, fromRawValue, allCases and the decoder all read that one table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/json/decode.h"

namespace VornShared {

template <json::IsEnum E>
constexpr std::string_view rawValue(E value) {
  return json::word(value);
}

// The case whose text is exactly `text` (case-sensitive), else none.
template <json::IsEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  return json::from_word<E>(text);
}

template <json::IsEnum E>
constexpr auto allCases() {
  constexpr auto words = json_enum(static_cast<const E*>(nullptr)).list;
  std::array<E, words.size()> cases{};
  for (std::size_t i = 0; i < words.size(); ++i) cases[i] = words[i].second;
  return cases;
}

}  // namespace VornShared
