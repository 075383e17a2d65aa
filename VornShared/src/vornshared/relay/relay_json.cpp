/*
 * Turns JSON between the spelling of record members and that of the wire. Outgoing values pass
 * through encoded, which rebuilds the tree with converted and hands it to written for the bytes; a
 * value whose keys are already the wire's goes to written directly. Incoming values pass through
 * readKeys, which brings mixed spellings to one and can fail. Nothing is kept between calls.
 */
#include "vornshared/relay/relay_json.h"

#include "base/json/decode.h"

#include <cstdint>

namespace VornShared {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
// Digits count as lower case, so "sha256Hash" splits before the "H" into "sha256_hash".
bool isLower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A key as the reader matches it: in member form ("question_id" and
// "QUESTION_ID" → "questionId"), then every capital as "_" and its lower case.
std::string readKey(std::string_view key) {
  std::string member = json::camel_from_snake(key);
  std::string out;
  out.reserve(member.size() + 4);
  // A run of capitals in the member form is split letter by letter, unlike in snakeFromCamel:
  // "aURL" gives "a_u_r_l".
  for (char c : member) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// A word starts at an upper-case letter after a lower-case one or a digit,
// and at the last capital of a run that a lower-case letter follows
// ("URLPath" → "url_path").
std::string snakeFromCamel(std::string_view key) {
  std::string out;
  out.reserve(key.size() + 4);
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (isUpper(c)) {
      // Both tests read the original key, as out is already lower case. In "pairingURL" only "U"
      // gets an underscore.
      bool afterLower = i > 0 && isLower(key[i - 1]);
      bool endsRun = i > 0 && isUpper(key[i - 1]) && i + 1 < key.size() && isLower(key[i + 1]);
      if (afterLower || endsRun) out += '_';
      c = static_cast<char>(c - 'A' + 'a');
    }
    out += c;
  }
  return out;
}

namespace RelayJSON {

nlohmann::json converted(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    // The plain json type keeps its keys in a sorted map, which gives the sorted order; of two
    // keys converting to one name the later stays.
    nlohmann::json out = nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[snakeFromCamel(it.key())] = converted(it.value());
    return out;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& each : value) out.push_back(converted(each));
    return out;
  }
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
      return value.get<std::string>();
    case nlohmann::ordered_json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
      return value.get<std::int64_t>();
    case nlohmann::ordered_json::value_t::number_unsigned:
      return value.get<std::uint64_t>();
    case nlohmann::ordered_json::value_t::number_float:
      return value.get<double>();
    default:
      return nullptr;
  }
}

std::string encoded(const nlohmann::ordered_json& value) { return written(converted(value)); }

std::expected<Json, DecodeError> readKeys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& each : value) {
      auto inner = readKeys(each);
      if (!inner) return inner;
      out.push_back(std::move(*inner));
    }
    return out;
  }
  if (!value.is_object()) return value;
  Json out = Json::object();
  for (const auto& [key, each] : value.items()) {
    std::string read = readKey(key);
    // To the parser "questionId" and "question_id" are different keys, so their clash only shows
    // here.
    if (out.contains(read)) return std::unexpected(DecodeError{"", "duplicate field `" + read + "`"});
    auto inner = readKeys(each);
    if (!inner) return inner;
    out[read] = std::move(*inner);
  }
  return out;
}

std::string written(const nlohmann::json& value) {
  // By default dump throws on text that isn't UTF-8; replace writes U+FFFD instead.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace RelayJSON
}  // namespace VornShared
