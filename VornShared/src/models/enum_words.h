// The words of the app side's enumerations: each enum class names its cases
// and their JSON texts once, in declaration order, by specialising
// EnumWords. rawValue, fromRawValue, allCases and the decoder all read that
// one table.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace VornShared {

// Specialise with `static constexpr std::array words{std::pair{E::a, "a"}, ...};`.
template <class E>
struct EnumWords;

template <class E>
concept Worded = requires {
  EnumWords<E>::words;
};

template <Worded E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [each, word] : EnumWords<E>::words)
    if (each == value) return word;
  return {};
}

// The case whose text is exactly `text` (case-sensitive), else none.
template <Worded E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
  for (const auto& [each, word] : EnumWords<E>::words)
    if (word == text) return each;
  return std::nullopt;
}

template <Worded E>
constexpr auto allCases() {
  constexpr auto& words = EnumWords<E>::words;
  std::array<E, words.size()> cases{};
  for (std::size_t i = 0; i < words.size(); ++i) cases[i] = words[i].first;
  return cases;
}

}  // namespace VornShared
