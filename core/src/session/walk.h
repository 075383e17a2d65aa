// Looking things up in JSON that other programs wrote: every step is
// checked, so a missing or mistyped member is simply absent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace session::walk {

// The member at the end of the path of keys, or null when any step is
// missing or not an object.
inline const nlohmann::json* at(const nlohmann::json& value, std::initializer_list<std::string_view> path) {
  const nlohmann::json* here = &value;
  for (std::string_view key : path) {
    if (!here->is_object()) return nullptr;
    auto it = here->find(key);
    if (it == here->end()) return nullptr;
    here = &*it;
  }
  return here;
}

inline const std::string* string_at(const nlohmann::json& value, std::initializer_list<std::string_view> path) {
  const nlohmann::json* found = at(value, path);
  return found && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The string, or the empty text.
inline std::string text_at(const nlohmann::json& value, std::initializer_list<std::string_view> path) {
  const std::string* found = string_at(value, path);
  return found ? *found : std::string();
}

inline std::optional<std::string> optional_at(const nlohmann::json& value,
                                              std::initializer_list<std::string_view> path) {
  const std::string* found = string_at(value, path);
  return found ? std::optional<std::string>(*found) : std::nullopt;
}

// A non-negative integer.
inline std::optional<std::uint64_t> unsigned_at(const nlohmann::json& value,
                                                std::initializer_list<std::string_view> path) {
  const nlohmann::json* found = at(value, path);
  if (!found) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  return std::nullopt;
}

inline bool is_true(const nlohmann::json& value, std::initializer_list<std::string_view> path) {
  const nlohmann::json* found = at(value, path);
  return found && found->is_boolean() && found->get<bool>();
}

// The "question" of the first entry of "questions": what an ask-the-person
// tool asks, in Grok's, Mistral Vibe's and OpenCode's inputs alike.
inline std::string first_question(const nlohmann::json& input) {
  const nlohmann::json* questions = at(input, {"questions"});
  if (!questions || !questions->is_array() || questions->empty()) return {};
  return text_at(questions->front(), {"question"});
}

}  // namespace session::walk
