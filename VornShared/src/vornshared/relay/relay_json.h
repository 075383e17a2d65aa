// The JSON form of everything the relay carries and of the values kept in
// the secret store: keys in lower case with underscores (a record's
// lower-camel member names are converted), keys sorted, "/" not escaped.
//
//   std::string bytes = RelayJSON::encode(mark);  // any T with encode(const T&) found by lookup
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <nlohmann/json.hpp>

#include <expected>

#include <string>
#include <string_view>

namespace VornShared {

// "lastUsed" → "last_used", "pairingURL" → "pairing_url"; a key in lower
// case stays as it is.
std::string snakeFromCamel(std::string_view key);

namespace RelayJSON {

// `value` with every object key converted, in sorted order.
nlohmann::json converted(const nlohmann::ordered_json& value);
// The bytes of `value` in the relay's form; text that isn't UTF-8 is replaced, so this never fails.
std::string encoded(const nlohmann::ordered_json& value);
// The same for a value whose keys are already the wire's (a record's table names).
std::string written(const nlohmann::json& value);
// `value` with every object key in the form the readers match ("questionId"
// and "question_id" both as "question_id"); two keys that come to the same
// one are refused as a key given twice.
std::expected<nlohmann::json, DecodeError> readKeys(const nlohmann::json& value);

template <class T>
std::string encode(const T& value) {
  return encoded(nlohmann::ordered_json(encode(value)));
}

}  // namespace RelayJSON
}  // namespace VornShared
