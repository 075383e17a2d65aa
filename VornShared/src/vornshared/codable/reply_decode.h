// How the app reads what the service sends: base's one record decoder
// (base/json/decode.h, where records and enums are declared) under the
// replies' rules. Failures name the place in member names
// ("entries[2].question.confidence is missing", "waitedMs" for
// "waited_ms"), a key given null counts as absent, and records and enum
// words come only as an object and a string.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>

#include "base/json/decode.h"
#include "vornshared/codable/enum_words.h"

namespace VornShared {

using Json = nlohmann::json;
using DecodeError = json::Failure;

inline constexpr json::Rules replyRules{.texts = json::Texts::members, .null_is_absent = true, .other_shapes = false};

// Decodes a whole value: a reply's result, an element, a record.
template <class T>
std::expected<T, DecodeError> decode(const Json& value) {
  return json::decode<T>(value, replyRules);
}

}  // namespace VornShared
